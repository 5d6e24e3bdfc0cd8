// Names and comments come from whoever made the archive. Wherever orvade-zip
// shows them to a person (the listing, test and extract lines, failures,
// warnings, questions, the comment), a control character must arrive
// escaped, never raw: ESC would drive the terminal, CR and LF would forge
// lines. Each row runs one command on archives with such names and checks
// every byte the program wrote, then the escaped forms it must show.
#include <gtest/gtest.h>

#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

// Names kept byte for byte (made on Unix, so no code page conversion).
testzip::Entry Named(const std::string& name, const std::string& content) {
  testzip::Entry entry = testzip::Stored(name, content);
  entry.VersionMadeBy = 0x0314;
  return entry;
}

const char kClear[] = "clear\x1b[2J.txt";           // ESC: clears the screen
const char kTitle[] = "title\x1b]0;owned\x07.txt";  // ESC ... BEL: sets the window title
const char kForged[] = "a.txt\r\n-rw-r--r-- forged.txt";
const char kDelete[] = "del\x7f.txt";
const char kTab[] = "tab\t.txt";
const char kC1Utf8[] =
    "csi\xc2\x9b"
    "2J.txt";  // U+009B, CSI written in UTF-8
const char kC1Byte[] =
    "csi\x9b"
    "2J.txt";  // 0x9B, CSI for 8-bit terminals

std::vector<std::string> HostileNames() { return {kClear, kTitle, kForged, kDelete, kTab, kC1Utf8, kC1Byte}; }

std::string WithComment(std::string zip, const std::string& comment) {
  const size_t lengthField = zip.size() - 2;
  zip[lengthField] = static_cast<char>(comment.size() & 0xFF);
  zip[lengthField + 1] = static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

struct Scene {
  TempFolder Root{"control"};
  TempFolder Temp{"tmp"};
  Scene() {
    std::vector<testzip::Entry> sound, damaged;
    for (const std::string& name : HostileNames()) {
      sound.push_back(Named(name, "content"));
      testzip::Entry bad = Named(name, "content");
      bad.Crc ^= 1;
      damaged.push_back(bad);
    }
    WriteFile(Root / "names.zip", WithComment(testzip::Build(sound), "first\r\nsecond\x1b[2J\rthird\x07\x9b"));
    WriteFile(Root / "damaged.zip", testzip::Build(damaged));
    WriteFile(Root / "bad\x1b[2J.zip", "not an archive at all, just text");
  }
};

struct Row {
  const char* What;
  std::vector<std::string> Args;
  std::vector<std::string> Shown;  // escaped forms that must appear (stdout + stderr)
  bool Existing = false;           // plant every file first, so that each is reported as kept
};

std::vector<Row> Rows() {
  return {
      {"list",
       {"list", "names.zip"},
       {"clear^[[2J.txt\n", "title^[]0;owned^G.txt\n", "a.txt^M^J-rw-r--r-- forged.txt\n", "del^?.txt\n", "tab^I.txt\n",
        "csiM-^[2J.txt\n", "Comment:\nfirst\nsecond^[[2J\nthird^GM-^[\n"}},
      {"test reports the damaged entries",
       {"test", "damaged.zip"},
       {"clear^[[2J.txt: bad CRC", "a.txt^M^J-rw-r--r-- forged.txt: bad CRC", "csiM-^[2J.txt: bad CRC"}},
      {"extract prints a line per entry",
       {"extract", "-d", "out", "names.zip"},
       {" extracting: out/clear^[[2J.txt\n", " extracting: out/title^[]0;owned^G.txt\n",
        " extracting: out/del^?.txt\n"}},
      {"extract reports the damaged entries",
       {"extract", "-d", "out", "damaged.zip"},
       {"clear^[[2J.txt: bad CRC", "tab^I.txt: bad CRC", "damaged.zip: 7 of 7 entries failed\n"}},
      {"extract reports the files it keeps",
       {"extract", "-d", "out", "names.zip"},
       {"out/clear^[[2J.txt: skipped, the file exists", "out/a.txt^M^J-rw-r--r-- forged.txt: skipped"},
       true},
      {"a name on the command line that matches nothing",
       {"extract", "-d", "out", "names.zip", "x\x1b]0;owned\x07"},
       {"orvade-zip: warning: filename not matched: x^[]0;owned^G\n"}},
      {"an exclusion that matches nothing",
       {"extract", "-d", "out", "-x", "y\x1b[2J", "names.zip"},
       {"orvade-zip: warning: excluded filename not matched: y^[[2J\n"}},
      {"an archive that cannot be opened", {"test", "bad\x1b[2J.zip"}, {"orvade-zip: bad^[[2J.zip: not a ZIP archive"}},
      {"a missing archive", {"list", "gone\r\x1b[2J.zip"}, {"orvade-zip: gone^M^[[2J.zip: File not found\n"}},
      {"an unknown command", {"\x1b[2Jlist"}, {"orvade-zip: unknown command '^[[2Jlist'"}},
      {"an unknown option", {"list", "-\x1b[2J"}, {"unknown option '-^[[2J'"}},
  };
}

class ControlCharacters : public testing::TestWithParam<size_t> {};

TEST_P(ControlCharacters, ReachThePersonEscaped) {
  const std::vector<Row> rows = Rows();
  const Row& row = rows[GetParam()];
  SCOPED_TRACE(row.What);
  Scene scene;
  if (row.Existing) {
    fs::create_directory(scene.Root / "out");
    for (const std::string& name : HostileNames()) WriteFile(scene.Root / ("out/" + name), "old");
  }
  const RunResult run = RunOrvadeZip(row.Args, scene.Temp.Path(), "", scene.Root.Path());
  const std::string written = run.Out + run.Err;
  SCOPED_TRACE("output:\n" + written);

  EXPECT_FALSE(written.empty());
  // Line feeds end the program's own lines; nothing else below 0x20, no DEL
  // and no C1 control, raw or in UTF-8.
  for (size_t i = 0; i < written.size(); ++i) {
    const auto c = static_cast<unsigned char>(written[i]);
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F)))
        << "raw byte 0x" << std::hex << static_cast<int>(c) << " at " << std::dec << i;
  }
  for (const std::string& piece : row.Shown) EXPECT_NE(written.find(piece), std::string::npos) << piece;
  EXPECT_TRUE(ListTree(scene.Temp.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ControlCharacters, testing::Range(size_t{0}, Rows().size()));

// The JSON listing stays exact: every control character as a JSON escape
// that gives the name back byte for byte.
TEST(ControlCharactersInJson, AreJsonEscapes) {
  Scene scene;
  const RunResult run = RunOrvadeZip({"list", "--json", "names.zip"}, scene.Temp.Path(), "", scene.Root.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* piece :
       {"\"comment\": \"first\\u000d\\u000asecond\\u001b[2J\\u000dthird\\u0007\\u009b\"",
        "\"name\": \"clear\\u001b[2J.txt\"", "\"name\": \"title\\u001b]0;owned\\u0007.txt\"",
        "\"name\": \"a.txt\\u000d\\u000a-rw-r--r-- forged.txt\"", "\"name\": \"del\\u007f.txt\"",
        "\"name\": \"tab\\u0009.txt\"", "\"name\": \"csi\\u009b2J.txt\"", "\"name\": \"csi\\u009b2J.txt\""})
    EXPECT_NE(run.Out.find(piece), std::string::npos) << piece << "\n" << run.Out;
}

}  // namespace

// Printable text passes untouched: UTF-8 whose continuation bytes fall in
// 0x80-0x9F (Û is C3 9B) and Latin-1 letters that are no UTF-8 at all.
TEST(PrintableNames, PassAsTheyAre) {
  const TempFolder root("printable"), temp("tmp");
  const std::string utf8 =
      "\xc3\x9b"
      "ber-na\xc3\xafve.txt";
  const std::string latin1 = "caf\xe9.txt";
  WriteFile(root / "names.zip", testzip::Build({Named(utf8, "u"), Named(latin1, "l")}));
  const RunResult run = RunOrvadeZip({"list", "names.zip"}, temp.Path(), "", root.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("  " + utf8 + "\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("  " + latin1 + "\n"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("M-"), std::string::npos) << run.Out;
}
