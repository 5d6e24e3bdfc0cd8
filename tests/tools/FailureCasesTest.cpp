// orvade-zip on entries that must fail: wrong passwords, corrupted data,
// unsupported methods and names that would leave the target folder. Each
// failure is named on stderr, the exit code is 1, nothing is written outside
// the target folder and no temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

std::string Fixture(const std::string& name) { return std::string(ORVADE_FIXTURES_DIR) + "/" + name; }

struct WrongPasswordCase {
  const char* Archive;
  const char* Entry;
};

class WrongPassword : public testing::TestWithParam<WrongPasswordCase> {};

// The target already holds other content and `-o` allows replacing it, so unchanged content
// afterwards shows that the failed entry never reached the step that replaces the file. Without
// `-o`, a plain skip of the existing file would leave the same content and prove nothing.
TEST_P(WrongPassword, FailsTheEntryAndLeavesTheExistingFileAlone) {
  const TempFolder out("out"), temp("tmp");
  const std::string target = out / GetParam().Entry;
  const std::string before = "installed content that must survive\n";
  WriteFile(target, before);

  const RunResult run = RunOrvadeZip(
      {"extract", "-o", "-p", "not-the-password", "-d", out.Path(), Fixture(GetParam().Archive), GetParam().Entry},
      temp.Path());

  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find(std::string(GetParam().Entry) + ": wrong password\n"), std::string::npos) << run.Err;
  // The message must name the entry but not echo the password taken from the command line.
  EXPECT_EQ(run.Err.find("not-the-password"), std::string::npos) << "password printed";
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

// Going by the archive names, each case pairs ZipCrypto with a different compression method, since
// a wrong password has to be noticed whichever decoder follows. The ZipCrypto header has a check
// of only one or two bytes, which a wrong password can pass by chance; fixed archives and a fixed
// password keep the result the same from run to run.
INSTANTIATE_TEST_SUITE_P(
    EveryRoad, WrongPassword,
    testing::Values(WrongPasswordCase{"generated/7zip/7z-zipcrypto-stored.zip", "licenses.txt"},
                    WrongPasswordCase{"generated/7zip/7z-zipcrypto-deflate.zip", "licenses.txt"},
                    WrongPasswordCase{"generated/zipcrypto-legacy/hwzip-shrink-zipcrypto.zip", "licenses.txt"},
                    WrongPasswordCase{"generated/zipcrypto-legacy/Zip.reduce4-zipcrypto.zip", "TEST.JPG"},
                    WrongPasswordCase{"generated/zipcrypto-legacy/hwzip-implode-8k-3trees-zipcrypto.zip",
                                      "k1025.txt"}));

TEST(OrvadeZipPassword, ComesFromTheEnvironmentWhenNotGiven) {
  const TempFolder out("out"), temp("tmp");
  // No `-p` is given, so the password can come only from the variable set for this run. Exit code
  // 0 together with 1024 extracted bytes shows that it was used.
  const RunResult run =
      RunOrvadeZip({"extract", "-d", out.Path(), Fixture("generated/7zip/7z-zipcrypto-deflate.zip"), "k1024.txt"},
                   temp.Path(), "ORVADE_ZIP_PASSWORD=fixture-pw");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(out / "k1024.txt").size(), 1024u);
}

// Writes archive bytes into a fresh folder and extracts them with orvade-zip.
struct CraftedRun {
  TempFolder Parent{"parent"};
  TempFolder Temp{"tmp"};
  // Members are initialized in the order they are declared, so `Parent` has to stay above `Out`,
  // whose path is built from it.
  std::string Out = Parent / "out";
  RunResult Run;

  explicit CraftedRun(const std::vector<testzip::Entry>& entries, std::vector<std::string> extraArgs = {}) {
    fs::create_directory(Out);
    WriteFile(Parent / "crafted.zip", testzip::Build(entries));
    std::vector<std::string> args = {"extract", "-d", Out};
    // Extra arguments go between the target folder and the archive, so `{"-p", "wrong"}` gives
    // `extract -d OUT -p wrong ARCHIVE`.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(Parent / "crafted.zip");
    Run = RunOrvadeZip(args, Temp.Path());
  }
};

TEST(OrvadeZipCorruptEntry, ReportsFailedCrcCheckAndGoesOn) {
  testzip::Entry stored = testzip::Stored("stored.txt", "stored bytes whose CRC is wrong");
  // One bit of the recorded CRC is flipped and the data is left alone. The tool can only see that
  // the two disagree, which it reports as damaged data.
  stored.Crc ^= 0x00100000;
  // This intact entry comes after a bad one, so finding it extracted proves that a failed entry
  // does not stop the run.
  testzip::Entry shrunkLike = testzip::Stored("good.txt", "this one is fine");
  std::vector<testzip::Entry> entries = {stored, shrunkLike};
#ifdef ORVADE_HAVE_ZLIB
  // The compressed stream itself is valid and unpacks to 5004 bytes; only the comparison with the
  // altered CRC at the end can fail. The entry needs zlib to be built, hence the condition here
  // and around its check below.
  testzip::Entry deflated = testzip::Deflated("deflated.txt", std::string(5000, 'q') + "tail");
  deflated.Crc ^= 1;
  entries.push_back(deflated);
#endif
  const CraftedRun crafted(entries);

  EXPECT_EQ(crafted.Run.ExitCode, 1);
  EXPECT_NE(crafted.Run.Err.find("stored.txt: bad CRC: the data is damaged"), std::string::npos) << crafted.Run.Err;
#ifdef ORVADE_HAVE_ZLIB
  EXPECT_NE(crafted.Run.Err.find("deflated.txt: bad CRC: the data is damaged"), std::string::npos) << crafted.Run.Err;
#endif
  // The good entry must not be mentioned among the errors, even though the run as a whole exits
  // with 1.
  EXPECT_EQ(crafted.Run.Err.find("good.txt"), std::string::npos);
  EXPECT_EQ(ReadFile(crafted.Out + "/good.txt"), "this one is fine");
  EXPECT_TRUE(ListTree(crafted.Temp.Path()).empty());
}

// The per-file lines are not flushed one by one: with stdout and stderr in
// one file, a failure still comes after the lines of the entries before it
// and before the lines of those after it.
TEST(OrvadeZipCorruptEntry, FailureKeepsItsPlaceAmongTheLinesInOneStream) {
  testzip::Entry bad = testzip::Stored("b-bad.txt", "damaged");
  bad.Crc ^= 1;
  const TempFolder parent("parent");
  fs::create_directory(parent / "out");
  WriteFile(parent / "crafted.zip",
            testzip::Build({testzip::Stored("a.txt", "a"), bad, testzip::Stored("c.txt", "c")}));
  const std::string command = Quote(std::string(ORVADE_BIN_DIR) + "/orvade-zip") + " extract -d " +
                              Quote(parent / "out") + " " + Quote(parent / "crafted.zip") + " </dev/null >" +
                              Quote(parent / "both") + " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

  const std::string both = ReadFile(parent / "both");
  const size_t before = both.find("a.txt\n");
  const size_t failure = both.find("b-bad.txt: bad CRC");
  const size_t after = both.find("c.txt\n");
  ASSERT_NE(after, std::string::npos) << both;
  EXPECT_LT(before, failure) << both;
  EXPECT_LT(failure, after) << both;
}

// Folders made for entries that then failed are taken back; those that hold
// an extracted file stay, also where the archive comes back to a folder
// after another one.
TEST(OrvadeZipUnsupportedMethod, FoldersMadeOnlyForFailedEntriesAreRemoved) {
  auto unsupported = [](const std::string& name) {
    testzip::Entry entry = testzip::Stored(name, "payload");
    entry.Method = 14;
    return entry;
  };
  const CraftedRun crafted({unsupported("new/deeper/bad.bin"), testzip::Stored("new/other/good.txt", "good"),
                            unsupported("gone/bad.bin"), testzip::Stored("kept/good.txt", "good"),
                            unsupported("gone/again/bad.bin"), unsupported("kept/sub/bad.bin")});
  EXPECT_EQ(crafted.Run.ExitCode, 1);
  std::vector<std::string> tree = ListTree(crafted.Out);
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, (std::vector<std::string>{"kept", "kept/good.txt", "new", "new/other", "new/other/good.txt"}));
}

TEST(OrvadeZipUnsupportedMethod, NamesEachEntryAndLeavesNoTemporaryFile) {
  std::vector<testzip::Entry> entries;
  // Only the method number changes; the data stays the plain stored payload. The entry has to be
  // refused because of the number, before its bytes are handed to a decoder.
  for (uint16_t method : {7, 12, 14, 99}) {
    testzip::Entry entry = testzip::Stored("method" + std::to_string(method) + ".bin", "payload");
    entry.Method = method;
    entries.push_back(entry);
  }
  testzip::Entry strong = testzip::Stored("strong.bin", "payload");
  // Bit 0 marks the entry as encrypted and bit 6 (0x40) marks strong encryption. The run does pass
  // a password, yet the message expected below is about the encryption kind, not about a wrong
  // password.
  strong.Flags |= 0x0041;  // encrypted, with the strong encryption header
  entries.push_back(strong);
  testzip::Entry encrypted = testzip::Stored("encrypted12.bin", "payload");
  // This entry has two reasons to fail, an unsupported method and a password other than the one
  // given to the run; the message expected below settles which is reported.
  encrypted.Method = 12;
  testzip::Encrypt(encrypted, "right");
  entries.push_back(encrypted);

  const CraftedRun crafted(entries, {"-p", "wrong"});

  EXPECT_EQ(crafted.Run.ExitCode, 1);
  for (const char* named :
       {"7.bin: unsupported compression method: Tokenized (7)", "12.bin: unsupported compression method: bzip2 (12)",
        "14.bin: unsupported compression method: LZMA (14)", "99.bin: unsupported compression method: AES (99)"}) {
    // The pieces above start at the number, so "7.bin: ..." becomes "method7.bin: ... Tokenized
    // (7)" here. The closing newline makes sure that nothing follows the method in the message.
    const std::string line = "method" + std::string(named) + "\n";
    EXPECT_NE(crafted.Run.Err.find(line), std::string::npos) << crafted.Run.Err;
  }
  EXPECT_NE(crafted.Run.Err.find("strong.bin: unsupported compression method: strong encryption\n"), std::string::npos)
      << crafted.Run.Err;
  // An encrypted entry has its password checked before its method.
  EXPECT_NE(crafted.Run.Err.find("encrypted12.bin: wrong password\n"), std::string::npos) << crafted.Run.Err;
  // All six entries fail, so the target folder must stay empty: no partial file and no empty one.
  EXPECT_TRUE(ListTree(crafted.Out).empty());
  EXPECT_TRUE(ListTree(crafted.Temp.Path()).empty());
}

TEST(OrvadeZipHostileNames, NeverWriteOutsideTheTargetFolder) {
  // The absolute name points into a real, existing folder, so a tool that followed it could write
  // there. That folder is not below `crafted.Parent`, which is why it gets its own check further
  // down.
  const TempFolder probe("abs");
  const std::string absolute = probe / "absolute.txt";
  const CraftedRun crafted({testzip::Stored("../escape1.txt", "1"), testzip::Stored("sub/../../escape2.txt", "2"),
                            testzip::Stored("a/b/../../../escape3.txt", "3"), testzip::Stored(absolute, "4"),
                            testzip::Stored("..\\..\\escape5.txt", "5"), testzip::Stored("inside/fine.txt", "6")});

  EXPECT_EQ(crafted.Run.ExitCode, 1);
  // Only the names with `..` between forward slashes need a message of their own here. The name
  // with backslashes is covered by the listing of the parent folder, which must show nothing
  // outside `out`.
  for (const std::string entry : {"../escape1.txt", "sub/../../escape2.txt", "a/b/../../../escape3.txt"})
    EXPECT_NE(crafted.Run.Err.find(entry + ": "), std::string::npos) << crafted.Run.Err;
  // Only the target folder appears in its parent; the absolute name lands inside it.
  for (const std::string& name : ListTree(crafted.Parent.Path()))
    EXPECT_TRUE(name == "crafted.zip" || name.rfind("out", 0) == 0) << name;
  EXPECT_FALSE(fs::exists(absolute));
  // The absolute name begins with a slash, so joining the two strings gives a path below the
  // target: `/t/parent/out` and `/t/abs/absolute.txt` make `/t/parent/out/t/abs/absolute.txt`.
  EXPECT_EQ(ReadFile(crafted.Out + absolute), "4");
  EXPECT_EQ(ReadFile(crafted.Out + "/inside/fine.txt"), "6");
  EXPECT_TRUE(ListTree(crafted.Temp.Path()).empty());
}

TEST(OrvadeZipMasks, SelectAndExcludeEntries) {
  const TempFolder out("out"), temp("tmp");
  const RunResult run = RunOrvadeZip({"extract", "-d", out.Path(), "-x", "one.txt", "-x", "docs/sub/*.*",
                                      Fixture("generated/infozip/infozip-deflate-9.zip"), "*.txt"},
                                     temp.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(fs::exists(out / "licenses.txt"));
  EXPECT_TRUE(fs::exists(out / "docs/BSD.txt"));
  EXPECT_FALSE(fs::exists(out / "one.txt"));
  EXPECT_FALSE(fs::exists(out / "bash300k.bin"));
  EXPECT_FALSE(fs::exists(out / "docs/sub/MPL-2.0.txt"));
}

TEST(OrvadeZipCommandLine, BadUsageAndUnreadableArchivesExitWithTwo) {
  const TempFolder temp("tmp"), scratch("scratch");
  WriteFile(scratch / "not-a.zip", "this is not an archive at all");
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  // The first five rows fail on the command line alone, with names such as `x.zip` that need not
  // exist. The last two get as far as the archive: one is missing, the other has text in place of
  // ZIP data.
  const Case cases[] = {
      {{}, "Usage"},
      {{"frobnicate"}, "unknown command"},
      {{"list"}, "ARCHIVE missing"},
      {{"extract", "-z", "x.zip"}, "unknown option"},
      {{"test", "-p"}, "needs a PASSWORD"},
      {{"list", scratch / "missing.zip"}, "File not found"},
      {{"extract", "-d", scratch.Path(), scratch / "not-a.zip"}, "not a ZIP archive, or truncated"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunOrvadeZip(c.Args, temp.Path());
    // Code 2 means that the run could not start on its entries, as opposed to 1, which the tests
    // above expect when single entries fail.
    EXPECT_EQ(run.ExitCode, 2) << c.Message;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  }
}

TEST(OrvadeZipList, ShowsEveryEntryAsTextAndAsJson) {
  const TempFolder temp("tmp");
  testzip::Entry quoted = testzip::Stored("say \"hi\".txt", "hello");
  testzip::Entry latin = testzip::Stored("caf\xE9.txt", "x");
  latin.VersionMadeBy = 0x0314;  // Unix: the byte is kept as it is
  testzip::Entry secret = testzip::Stored("secret.bin", std::string(300, 's'));
  testzip::Encrypt(secret, "pw");
  const TempFolder folder("list");
  WriteFile(folder / "l.zip", testzip::Build({quoted, latin, secret}));

  const RunResult text = RunOrvadeZip({"list", folder / "l.zip"}, temp.Path());
  EXPECT_EQ(text.ExitCode, 0);
  EXPECT_NE(text.Out.find("say \"hi\".txt"), std::string::npos) << text.Out;
  // The entries here set no date, so this is the one `testzip` gives them.
  EXPECT_NE(text.Out.find("2001-02-03 04:00:00"), std::string::npos) << text.Out;

  const RunResult json = RunOrvadeZip({"list", "--json", folder / "l.zip"}, temp.Path());
  EXPECT_EQ(json.ExitCode, 0);
  // The size 300 and the packed size 312 belong to `secret.bin`: ZipCrypto puts a header of 12
  // bytes before the data, and a stored entry does not shrink. The quotes in the first name must
  // come out escaped for the JSON to stay readable.
  for (const char* piece :
       {"\"name\": \"say \\\"hi\\\".txt\"", "\"name\": \"caf\\u00e9.txt\"", "\"size\": 300", "\"method\": \"Stored\"",
        "\"encrypted\": true", "\"encrypted\": false", "\"dateTime\": \"2001-02-03 04:00:00\"", "\"packedSize\": 312"})
    EXPECT_NE(json.Out.find(piece), std::string::npos) << piece << "\n" << json.Out;
  char crc[16];
  // Eight digits with leading zeros and the closing NUL take 9 of the 16 bytes. The value is that
  // of "hello", the content of the first entry.
  std::snprintf(crc, sizeof crc, "%08x", testzip::Crc32("hello"));
  EXPECT_NE(json.Out.find(crc), std::string::npos) << json.Out;
}

}  // namespace
