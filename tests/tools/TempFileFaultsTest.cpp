// orvade-zip when its temporary folder fails it: a full disk fails the entry
// (never a shorter file reported as extracted), and a process killed in the
// middle of an entry leaves no temporary file behind.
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

// Runs orvade-zip inside a mount namespace of its own in which tempDir is a
// tmpfs of `size`; the mount ends with the process. False when this machine
// refuses the mount (not root, no namespaces).
bool RunWithSmallTempFolder(const std::vector<std::string>& args, const std::string& tempDir, const std::string& size,
                            RunResult& result, std::string& refusal) {
  const TempFolder capture("capture");
  const std::string mount = "unshare -m sh -c " +
                            Quote("mount -t tmpfs -o size=" + size + " orvade-test \"$0\" && exec \"$@\"") + " " +
                            Quote(tempDir);
  const std::string probe = mount + " true 2>" + Quote(capture / "probe");
  if (std::system(probe.c_str()) != 0) {
    refusal = ReadFile(capture / "probe");
    return false;
  }
  std::string command = mount + " env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(tempDir) + " " +
                        Quote(std::string(ORVADE_BIN_DIR) + "/orvade-zip");
  // Appended in two steps: GCC 12 misreads `" " + std::string&&` here as an overlapping copy.
  for (const std::string& arg : args) command.append(" ").append(Quote(arg));
  command += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err");
  const int status = std::system(command.c_str());
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(capture / "out");
  result.Err = ReadFile(capture / "err");
  return true;
}

struct Road {
  const char* Name;
  uint16_t Method;
};

class FullTempFolder : public testing::TestWithParam<Road> {};

// A 2 MiB entry decoded into a temporary folder that holds 1 MiB.
TEST_P(FullTempFolder, FailsTheEntryInsteadOfWritingAShorterFile) {
  const std::string content = Content(2 << 20);
  testzip::Entry entry = testzip::Stored("big.bin", content);
#ifdef ORVADE_HAVE_ZLIB
  if (GetParam().Method == 8) entry = testzip::Deflated("big.bin", content);
#else
  if (GetParam().Method == 8) GTEST_SKIP() << "built without zlib";
#endif
  if (GetParam().Method != 0 && GetParam().Method != 8)
    entry = testzip::LegacyEntry("big.bin", GetParam().Method, content);
  const TempFolder folder("full"), temp("tmp");
  const std::string out = folder / "out";
  fs::create_directory(out);
  WriteFile(folder / "big.zip", testzip::Build({entry, testzip::Stored("small.txt", "fits")}));

  RunResult run;
  std::string refusal;
  if (!RunWithSmallTempFolder({"extract", "-d", out, folder / "big.zip"}, temp.Path(), "1m", run, refusal))
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << refusal;

  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  const bool named = run.Err.find("big.bin: Stream write error") != std::string::npos ||
                     run.Err.find("big.bin: TabSlidingWindowStream.bsWriteChunk: write failed") != std::string::npos;
  EXPECT_TRUE(named) << run.Err;
  EXPECT_FALSE(fs::exists(out + "/big.bin"));
  EXPECT_EQ(ReadFile(out + "/small.txt"), "fits");  // the next entry still fits
  EXPECT_TRUE(ListTree(temp.Path()).empty());       // nothing landed outside the tmpfs
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FullTempFolder,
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

TEST(KilledExtraction, LeavesNoTemporaryFile) {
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
  WriteFile(folder / "long.zip", testzip::Build({entry}));

  const std::string program = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
  const std::string tmpdir = "TMPDIR=" + temp.Path();
  const std::string archive = folder / "long.zip";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl("/usr/bin/env", "env", tmpdir.c_str(), program.c_str(), "extract", "-d", out.c_str(), archive.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    seen = HoldsFileIn(child, temp.Path());
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(seen) << "the extraction never opened its temporary file";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the extraction ended before it was killed";
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

}  // namespace

#endif  // _WIN32
