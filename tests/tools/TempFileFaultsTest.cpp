// orvade-zip when the disk fails it or it is killed: a full output folder (or,
// on the copying road of folders that refuse a new file, a full temporary
// folder) fails the entry and leaves the file that stood at its name as it
// was (never a shorter file reported as extracted), and a process killed in
// the middle of an entry leaves the output folder as it was, with no stray
// file there or in the temporary folder.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/extract/TestLegacyEncoders.h"
#include "tests/common/BitWriter.h"
#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

std::string Content(size_t size) {
  std::string text;
  uint32_t x = 12345;
  while (text.size() < size) {
    x = x * 1103515245 + 12345;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

// One run of orvade-zip inside a mount namespace of its own, in which
// `Mounted` is a small tmpfs; the mount ends with the process.
struct SmallFolderRun {
  std::string Mounted;
  std::string Size = "1m";
  std::string Setup;      // shell commands run as root on the fresh mount ($M names it)
  std::string TempDir;    // the program's TMPDIR
  bool AsNobody = false;  // the program runs as user nobody
  std::vector<std::string> Args;
  // What the mount held at the end: "name=first bytes" per file, hidden ones too.
  std::vector<std::string> Left;
};

// False when this machine refuses the mount (not root, no namespaces).
bool RunInSmallFolder(SmallFolderRun& spec, RunResult& result, std::string& refusal) {
  const TempFolder capture("capture"), bin("bin");
  // User nobody gets a copy of the program in a folder it may enter: the
  // build folder may lie below one that only root can enter.
  std::string program = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
  if (spec.AsNobody) {
    fs::permissions(bin.Path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    fs::copy_file(program, bin / "orvade-zip");
    program = bin / "orvade-zip";
  }
  std::string script = "set -e\nM=" + Quote(spec.Mounted) + "\nmount -t tmpfs -o size=" + spec.Size +
                       ",mode=0755 orvade-test \"$M\"\n" + spec.Setup + "\nset +e\n";
  script += spec.AsNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  script += "env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(spec.TempDir) + " " + Quote(program);
  for (const std::string& arg : spec.Args) script.append(" ").append(Quote(arg));
  script += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err") + "\necho $? >" +
            Quote(capture / "rc") +
            "\nfor f in \"$M\"/* \"$M\"/.*; do [ -f \"$f\" ] && echo \"${f##*/}=$(head -c 16 \"$f\")\"; done >" +
            Quote(capture / "left") + "\nexit 0\n";
  WriteFile(capture / "run.sh", script);
  const std::string command = "unshare -m sh " + Quote(capture / "run.sh") + " 2>" + Quote(capture / "probe");
  if (std::system(command.c_str()) != 0 || !fs::exists(capture / "rc")) {
    refusal = ReadFile(capture / "probe");
    return false;
  }
  result.ExitCode = std::stoi(ReadFile(capture / "rc"));
  result.Out = ReadFile(capture / "out");
  result.Err = ReadFile(capture / "err");
  spec.Left.clear();
  std::string left = ReadFile(capture / "left"), line;
  for (char c : left) {
    if (c != '\n') {
      line += c;
    } else {
      spec.Left.push_back(line);
      line.clear();
    }
  }
  return true;
}

testzip::Entry BigEntry(uint16_t method, const std::string& content) {
  if (method == 8) {
#ifdef ORVADE_HAVE_ZLIB
    return testzip::Deflated("big.bin", content);
#endif
  }
  if (method != 0) return testzip::LegacyEntry("big.bin", method, content);
  return testzip::Stored("big.bin", content);
}

bool NamesWriteError(const std::string& err) {
  return err.find("big.bin: Stream write error") != std::string::npos ||
         err.find("big.bin: TabSlidingWindowStream.bsWriteChunk: write failed") != std::string::npos;
}

struct Road {
  const char* Name;
  uint16_t Method;
};

class FullDisk : public testing::TestWithParam<Road> {
protected:
  void SetUp() override {
#ifndef ORVADE_HAVE_ZLIB
    if (GetParam().Method == 8) GTEST_SKIP() << "built without zlib";
#endif
  }
};

// A 2 MiB entry decoded into an output folder that holds 1 MiB, where an old
// big.bin stands: the entry fails and the old file stays whole.
TEST_P(FullDisk, InTheOutputFolderFailsTheEntryAndKeepsTheOldFile) {
  const TempFolder folder("full"), temp("tmp");
  const std::string out = folder / "out";
  fs::create_directory(out);
  WriteFile(folder / "big.zip",
            testzip::Build({BigEntry(GetParam().Method, Content(2 << 20)), testzip::Stored("small.txt", "fits")}));
  SmallFolderRun spec;
  spec.Mounted = out;
  spec.Setup = "printf old > \"$M/big.bin\"";
  spec.TempDir = temp.Path();
  spec.Args = {"extract", "-o", "-d", out, folder / "big.zip"};
  RunResult run;
  std::string refusal;
  if (!RunInSmallFolder(spec, run, refusal)) GTEST_SKIP() << "cannot mount a small tmpfs here: " << refusal;

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_TRUE(NamesWriteError(run.Err)) << run.Err;
  // Only the old file and the next entry, which still fits; nothing stray.
  EXPECT_EQ(spec.Left, (std::vector<std::string>{"big.bin=old", "small.txt=fits"}));
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

// The copying road: a folder where the user may not make files (so no new
// file can be decoded beside the target) but whose files are the user's, and
// a temporary folder that holds 1 MiB.
TEST_P(FullDisk, InTheTemporaryFolderFailsTheEntryAndKeepsTheOldFile) {
  const TempFolder folder("full"), out("out");
  const std::string temp = folder / "tmp";
  fs::create_directory(temp);
  fs::permissions(folder.Path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  fs::permissions(out.Path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  WriteFile(out / "big.bin", "old");
  WriteFile(out / "small.txt", "before");
  fs::permissions(out / "big.bin", fs::perms::others_write, fs::perm_options::add);
  fs::permissions(out / "small.txt", fs::perms::others_write, fs::perm_options::add);
  WriteFile(folder / "big.zip",
            testzip::Build({BigEntry(GetParam().Method, Content(2 << 20)), testzip::Stored("small.txt", "fits")}));
  fs::permissions(folder / "big.zip", fs::perms::others_read, fs::perm_options::add);
  SmallFolderRun spec;
  spec.Mounted = temp;
  spec.Setup = "chmod 1777 \"$M\"";
  spec.TempDir = temp;
  spec.AsNobody = true;
  spec.Args = {"extract", "-o", "-d", out.Path(), folder / "big.zip"};
  RunResult run;
  std::string refusal;
  if (!RunInSmallFolder(spec, run, refusal)) GTEST_SKIP() << "cannot mount a small tmpfs here: " << refusal;

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_TRUE(NamesWriteError(run.Err)) << run.Err;
  EXPECT_EQ(ReadFile(out / "big.bin"), "old");
  EXPECT_EQ(ReadFile(out / "small.txt"), "fits");  // copied onto the writable target
  EXPECT_EQ(ListTree(out.Path()).size(), 2u);
  EXPECT_TRUE(spec.Left.empty());  // nothing left in the temporary folder
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FullDisk,
                         testing::Values(Road{"stored", 0}, Road{"deflate", 8}, Road{"shrink", 1}, Road{"reduce4", 5},
                                         Road{"implode", 6}),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.Name; });

// True when one of the process's open files lies in folder.
bool HoldsFileIn(pid_t pid, const std::string& folder) {
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    if (!linkError && target.rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

TEST(KilledExtraction, LeavesTheOutputFolderAsItWas) {
  // A Deflate64 entry of almost 4 GiB from a few hundred kilobytes: one byte,
  // then 65,000 copies of 65,538 bytes. Even on a busy machine the process is
  // killed long before it is done.
  testcommon::BitWriter bits;
  auto putCode = [&bits](uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bits.Put((code >> i) & 1, 1);
  };
  bits.Put(1, 1);
  bits.Put(1, 2);
  putCode(0x30 + 'k', 8);
  for (int i = 0; i < 65000; ++i) {
    putCode(0xC0 + 285 - 280, 8);
    bits.Put(0xFFFF, 16);
    putCode(0, 5);
  }
  putCode(0, 7);  // end of block
  testzip::Entry entry;
  entry.Name = "long.bin";
  entry.Method = 9;
  entry.Payload = bits.Bytes();
  entry.UnpackedSize = 1 + 65000u * 65538u;

  const TempFolder folder("killed"), temp("tmp");
  const std::string out = folder / "out";
  fs::create_directory(out);
  WriteFile(out + "/long.bin", "the installed file");
  WriteFile(folder / "long.zip", testzip::Build({entry}));

  const std::string program = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
  const std::string tmpdir = "TMPDIR=" + temp.Path();
  const std::string archive = folder / "long.zip";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl("/usr/bin/env", "env", tmpdir.c_str(), program.c_str(), "extract", "-o", "-d", out.c_str(), archive.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    seen = HoldsFileIn(child, out);
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(seen) << "the extraction never opened its file in the output folder";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the extraction ended before it was killed";
  EXPECT_EQ(ListTree(out), std::vector<std::string>{"long.bin"});
  EXPECT_EQ(ReadFile(out + "/long.bin"), "the installed file");
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

}  // namespace

#endif  // _WIN32
