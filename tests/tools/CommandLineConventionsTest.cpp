// orvade-zip follows the conventions unzip users know: each row runs one
// command line in a folder of small archives made here, with relative names
// as a user types them, and gives the exit code, the texts on stderr and
// stdout and the files left behind. The questions about existing files are
// answered through a pseudo-terminal in a table of their own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

// Runs orvade-zip as a child process over small archives and compares its exit code, output and
// resulting files with three tables. Each case picks one row by index, builds a fresh Scene of
// archives, runs the tool inside it with the scene's second folder as TMPDIR, and finally checks
// that this folder is empty. The first table runs without a terminal. The other two go through
// RunOnTerminal, which forks the tool onto a pseudo-terminal, answers its questions as they appear
// and returns what it wrote. Old files have to be planted after the scene is built and before the
// tool starts.
extern char** environ;

namespace {

using namespace tooltest;

// Encrypts the scene's secret entries. Several rows spell the same value out, as in "-ppw" and
// "--password=pw", so a change here has to be made there too.
const char kSecretPassword[] = "pw";

// The archive with an end-record comment appended (the builder writes none).
std::string WithComment(std::string zip, const std::string& comment) {
  // Without a comment the end record closes with its two-byte comment length, so that field is the
  // last two bytes of the archive. A zip that already had a comment would have comment text
  // overwritten here.
  const size_t lengthField = zip.size() - 2;
  // Low byte first, as ZIP stores its numbers: the 30 characters of the first scene comment give
  // 0x1E and then 0x00. Two bytes limit a comment to 65535 characters.
  zip[lengthField] = static_cast<char>(comment.size() & 0xFF);
  zip[lengthField + 1] = static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

// The rows depend on these names, sizes and their order: 5 + 5 + 7 + 5 bytes make the total of 22
// that the list row expects, and the terminal answers are matched to the files in this order.
std::vector<testzip::Entry> FourFiles() {
  return {testzip::Stored("a.txt", "alpha"), testzip::Stored("b.txt", "bravo"),
          testzip::Stored("docs/c.txt", "charlie"), testzip::Stored("docs/d.txt", "delta")};
}

// A folder holding every archive the rows name; the rows run inside it.
struct Scene {
  // The tool's working folder, which lets the rows name archives and outputs relatively.
  TempFolder Root{"conventions"};
  // Handed to the tool as TMPDIR and kept apart from Root, so that leftover temporary files show
  // up as entries in an otherwise empty folder.
  TempFolder Temp{"tmp"};

  // Writes every archive anew for each case, so what one row extracts or plants cannot affect
  // another.
  Scene() {
    // Kept without a comment, because the damaged variants below are cut or patched at positions
    // that assume the end record is the very end of the string.
    const std::string sound = testzip::Build(FourFiles());
    WriteFile(Root / "sound.zip", WithComment(sound, "Made for the test\r\nsecond line"));
    WriteFile(Root / "hostile-comment.zip", WithComment(sound, "clear\x1b[2Jscreen"));
    WriteFile(Root / "empty.zip", "");
    // The end record sits at the end of an archive, so cutting away the second half removes it and
    // leaves a file that still starts like a ZIP.
    WriteFile(Root / "truncated.zip", sound.substr(0, sound.size() / 2));
    WriteFile(Root / "notes.txt", "plain text, no archive in here\n");
    // Offsets that do not count a prefix: the directory is not where the
    // end record says.
    WriteFile(Root / "shifted.zip", std::string(43, 'x') + sound);
    // Lowers both entry counts to 3 while the directory still holds four records; the matching row
    // expects both numbers in the message. The offsets are counted back from the end and hold only
    // because this copy has no comment. Patching the low bytes is enough, since a count of 4 has a
    // zero high byte.
    std::string miscounted = sound;
    miscounted[miscounted.size() - 12] = 3;  // entries on this disk
    miscounted[miscounted.size() - 14] = 3;  // total entries
    WriteFile(Root / "miscounted.zip", miscounted);
    // A folder with an archive's name, so that the tool has to look at what the path is and not at
    // its extension.
    fs::create_directory(Root / "folder.zip");

    // One encrypted entry beside one open entry: a missing or wrong password must fail the first
    // and still extract the second, hence "1 of 2 entries failed".
    testzip::Entry secret = testzip::Stored("secret.txt", "the secret");
    testzip::Encrypt(secret, kSecretPassword);
    WriteFile(Root / "secret.zip", testzip::Build({secret, testzip::Stored("plain.txt", "open")}));

    // Encrypted entries below folders that only they need, and below a
    // folder the archive names as a folder entry.
    testzip::Entry deep = testzip::Stored("deep/er/secret.txt", "deep secret");
    // No folder entry exists for deep/ or deep/er/, so when this entry fails both must be gone
    // again. In contrast, kept/ has its own entry and must stay, while kept/sub must go.
    testzip::Encrypt(deep, kSecretPassword);
    testzip::Entry kept = testzip::Stored("kept/sub/secret.txt", "kept secret");
    testzip::Encrypt(kept, kSecretPassword);
    WriteFile(Root / "nested-secret.zip",
              testzip::Build({deep, testzip::Stored("kept/", ""), kept, testzip::Stored("plain.txt", "open")}));

    // A deflated entry whose first block has the reserved type 3.
    testzip::Entry broken = testzip::Stored("a/b.txt", std::string("\x07\x00\x00\x00", 4));
    // Only the method is changed to Deflate; the data stays the four raw bytes. The first byte,
    // 0x07, is 111 in binary: the lowest bit marks the final block and the next two give type 3,
    // which Deflate reserves, so decoding fails at the first block header.
    broken.Method = 8;
    WriteFile(Root / "corrupt.zip", testzip::Build({broken, testzip::Stored("fine.txt", "fine")}));
  }
};

// Puts "old" in every file the four-file archive would write under out/.
void PlantOldFiles(Scene& scene) {
  // Creates out as well as out/docs. The name list has to match FourFiles, or an entry would be
  // extracted without meeting an old file and the expected questions and skips would no longer add
  // up.
  fs::create_directories(scene.Root / "out/docs");
  for (const char* name : {"a.txt", "b.txt", "docs/c.txt", "docs/d.txt"})
    WriteFile(scene.Root / (std::string("out/") + name), "old");
}

// Runs orvade-zip inside Folder, without a terminal.
RunResult RunIn(const std::string& Folder, const std::vector<std::string>& Args, const std::string& TempDir) {
  // The folder goes in as the last argument; the archive names inside Args are relative to it.
  return RunOrvadeZip(Args, TempDir, "", Folder);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Rows are filled by position, so the field order is part of the table: a row that needs a late
// field writes {} or nullptr for the ones before it. Inserting a field in the middle would shift
// the existing rows.
struct Row {
  const char* What;
  std::vector<std::string> Args;
  // In the table, 0 stands for complete success, 1 for entries that failed, were skipped or were
  // not matched, and 2 for an archive that could not be opened or a command line that was refused.
  // A 0 also demands an empty stderr.
  int ExitCode;
  std::vector<std::string> Err = {};     // pieces stderr must hold
  std::vector<std::string> Out = {};     // pieces stdout must hold
  std::vector<std::string> NotErr = {};  // pieces stderr must not hold
  // Runs after the scene's archives are written and before the tool starts; nullptr leaves the
  // scene as built.
  std::function<void(Scene&)> Prepare = nullptr;
  Files Written = {};  // files under the scene's folder and their content
  // Tested for mere existence, so a name here may be a file or a folder, such as "out" for
  // commands that must fail before creating it.
  std::vector<std::string> Absent = {};
  std::vector<std::string> NotOut = {};   // pieces stdout must not hold
  std::vector<std::string> Folders = {};  // folders that must exist
};

// Holds the whole line including its line feed, so a text added after the hint would break the
// match. It starts with the entry's name and thus fits only secret.txt at the top level of an
// archive.
const char kPasswordRequired[] = "secret.txt: password required (give it with -p PASSWORD or in ORVADE_ZIP_PASSWORD)\n";
// Starts at the colon because the rows put the tool's and the archive's names in front. A cut
// archive and a plain text file share it: both lack an end record.
const char kNoEndRecord[] = ": not a ZIP archive, or truncated: end of central directory not found\n";

// Called once to count the cases and again inside each case, so it has to return the same rows in
// the same order every time. The expected texts are pieces searched for in the output, and a piece
// that starts or ends with a line feed also pins down where a line begins or ends.
std::vector<Row> Rows() {
  return {
      // The archive argument.
      {"a folder given as the archive",
       {"list", "folder.zip"},
       2,
       {"orvade-zip: folder.zip: is a folder, not an archive\n"},
       {},
       {"File not found"}},
      {"a folder given to extract, which makes no -d folder",
       {"extract", "-d", "out", "folder.zip"},
       2,
       {"orvade-zip: folder.zip: is a folder, not an archive\n"},
       {},
       {"File not found"},
       nullptr,
       {},
       {"out"}},
      {"a missing archive makes no -d folder",
       {"extract", "-d", "new/sub", "missing.zip"},
       2,
       {"orvade-zip: missing.zip: File not found\n"},
       {},
       {},
       nullptr,
       {},
       {"new"}},
      {"the -d folder is made once the archive opened",
       {"extract", "-d", "new/sub", "sound.zip"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"new/sub/a.txt", "alpha"}, {"new/sub/docs/d.txt", "delta"}}},
      {"an empty file", {"list", "empty.zip"}, 2, {"orvade-zip: empty.zip: empty file, not an archive\n"}},
      {"an empty file given to extract",
       {"extract", "-d", "out", "empty.zip"},
       2,
       {"orvade-zip: empty.zip: empty file, not an archive\n"},
       {},
       {},
       nullptr,
       {},
       {"out"}},
      {"a truncated archive", {"test", "truncated.zip"}, 2, {std::string("orvade-zip: truncated.zip") + kNoEndRecord}},
      {"a file that is no archive", {"list", "notes.txt"}, 2, {std::string("orvade-zip: notes.txt") + kNoEndRecord}},
      {"a directory that is not where the end record says",
       {"list", "shifted.zip"},
       2,
       {"orvade-zip: shifted.zip: damaged archive: no central directory record where the end "
        "record points (Invalid file - not a PKZip file)\n"}},
      {"a damaged directory the engine already explains",
       {"list", "miscounted.zip"},
       2,
       {"orvade-zip: miscounted.zip: Invalid file - not a PKZip file: the end record counts 3 "
        "entries, the central directory holds 4\n"},
       {},
       {"damaged archive:"}},

      // Names and masks that match nothing.
      {"a name that matches no entry",
       {"extract", "-d", "out", "sound.zip", "a.txt", "nothing.txt"},
       1,
       {"orvade-zip: warning: filename not matched: nothing.txt\n"},
       {},
       {"a.txt"},
       nullptr,
       {{"out/a.txt", "alpha"}},
       {"out/b.txt"}},
      {"a mask that matches no entry",
       {"extract", "-d", "out", "sound.zip", "*.doc"},
       1,
       {"orvade-zip: warning: filename not matched: *.doc\n"},
       {},
       {},
       nullptr,
       {},
       {"out/a.txt"}},
      {"a name whose only entry is excluded",
       {"extract", "-d", "out", "sound.zip", "a.txt", "b.txt", "-x", "b.txt"},
       1,
       {"orvade-zip: warning: filename not matched: b.txt\n"},
       {},
       {"a.txt", "excluded"},
       nullptr,
       {{"out/a.txt", "alpha"}},
       {"out/b.txt"}},
      {"an exclusion that matches no entry",
       {"extract", "-d", "out", "-x", "zzz*", "sound.zip"},
       1,
       {"orvade-zip: warning: excluded filename not matched: zzz*\n"},
       {},
       {},
       nullptr,
       {{"out/a.txt", "alpha"}, {"out/docs/c.txt", "charlie"}}},
      {"names and masks that all match",
       {"extract", "-d", "out", "sound.zip", "docs/*", "a.txt", "-x", "*d.txt"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"out/a.txt", "alpha"}, {"out/docs/c.txt", "charlie"}},
       {"out/b.txt", "out/docs/d.txt"}},

      // Passwords.
      {"an encrypted entry, no password and no terminal",
       {"extract", "-d", "out", "secret.zip"},
       1,
       {kPasswordRequired},
       {" extracting: out/plain.txt\n", "secret.zip: 1 of 2 entries failed\n"},
       {"invalid password", "plain.txt"},
       nullptr,
       {{"out/plain.txt", "open"}},
       {"out/secret.txt"}},
      {"an encrypted entry tested without a password",
       {"test", "secret.zip"},
       1,
       {kPasswordRequired},
       {"secret.zip: 1 of 2 entries failed\n"},
       {"invalid password"}},
      {"an encrypted entry with a wrong password",
       {"extract", "-p", "wrong", "-d", "out", "secret.zip"},
       1,
       {"secret.txt: wrong password\n"},
       {},
       {"password required"},
       nullptr,
       {{"out/plain.txt", "open"}},
       {"out/secret.txt"}},
      {"an encrypted entry with the password",
       {"extract", "-p", kSecretPassword, "-d", "out", "secret.zip"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"out/secret.txt", "the secret"}, {"out/plain.txt", "open"}}},

      {"-P PASSWORD, as unzip spells it",
       {"extract", "-P", kSecretPassword, "-d", "out", "secret.zip"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"out/secret.txt", "the secret"}}},
      {"the password joined to -p",
       {"extract", "-ppw", "-d", "out", "secret.zip"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"out/secret.txt", "the secret"}}},
      {"the password joined to -P", {"test", "-Ppw", "secret.zip"}, 0, {}, {"secret.zip: 2 entries OK\n"}},
      {"--password PASSWORD", {"test", "--password", "pw", "secret.zip"}, 0, {}, {"secret.zip: 2 entries OK\n"}},
      {"--password=PASSWORD", {"test", "--password=pw", "secret.zip"}, 0, {}, {"secret.zip: 2 entries OK\n"}},
      {"-P without its value", {"test", "secret.zip", "-P"}, 2, {"orvade-zip: test: -P needs a PASSWORD"}},

      // What extract says about each entry.
      {"a line per entry put in place, as unzip prints them",
       {"extract", "-d", "out", "sound.zip"},
       0,
       {},
       {"Archive:  sound.zip\n extracting: out/a.txt\n extracting: out/b.txt\n extracting: out/docs/c.txt\n"
        " extracting: out/docs/d.txt\n"},
       {},
       nullptr,
       {{"out/docs/d.txt", "delta"}},
       {},
       {"failed"}},
      {"-q prints no line per entry",
       {"extract", "-q", "-d", "out", "sound.zip"},
       0,
       {},
       {},
       {},
       nullptr,
       {{"out/a.txt", "alpha"}},
       {},
       {"Archive:", "extracting:"}},
      {"folders made only for entries that failed go again; folder entries stay",
       {"extract", "-d", "out", "nested-secret.zip"},
       1,
       {"deep/er/secret.txt: password required", "kept/sub/secret.txt: password required"},
       {" extracting: out/plain.txt\n", "nested-secret.zip: 2 of 4 entries failed\n"},
       {},
       nullptr,
       {{"out/plain.txt", "open"}},
       {"out/deep", "out/kept/sub"},
       {"secret.txt\n"},
       {"out", "out/kept"}},
      {"a failure of every entry leaves the -d folder alone, as unzip does",
       {"extract", "-p", "wrong", "-d", "new", "secret.zip", "secret.txt"},
       1,
       {"secret.txt: wrong password\n"},
       {"secret.zip: 1 of 1 entries failed\n"},
       {},
       nullptr,
       {},
       {"new/secret.txt"},
       {},
       {"new"}},

      // The engine's texts: its own words, and with -v the engine's text.
      {"corrupted compressed data in the tool's words",
       {"extract", "-d", "out", "corrupt.zip"},
       1,
       {"a/b.txt: corrupted compressed data (inflate error)\n"},
       {" extracting: out/fine.txt\n", "corrupt.zip: 1 of 2 entries failed\n"},
       {"Internal cause", "Quillora", "["},
       nullptr,
       {{"out/fine.txt", "fine"}},
       {"out/a"}},
      {"-v adds the engine's text and its cause",
       {"test", "-v", "corrupt.zip"},
       1,
       {"a/b.txt: corrupted compressed data (inflate error) [engine: Quillora inflate error, possibly a corrupted "
        "compressed stream. (Internal cause: "},
       {"corrupt.zip: 1 of 2 entries failed\n"}},
      {"an archive that cannot be opened, with -v",
       {"test", "-v", "notes.txt"},
       2,
       {"orvade-zip: notes.txt: not a ZIP archive, or truncated: end of central directory not found [engine: "
        "Unhandled Archive Type]\n"}},

      // unzip's habits on the command line.
      {"-l lists as list does", {"-l", "sound.zip"}, 0, {}, {"  docs/d.txt\n", "4 files\n"}},
      {"-t tests as test does", {"-t", "sound.zip"}, 0, {}, {"sound.zip: 4 entries OK\n"}},
      {"an unknown command is one line",
       {"frobnicate", "sound.zip"},
       2,
       {"orvade-zip: unknown command 'frobnicate' (commands: list, test, extract, inflate, sign, verify; see "
        "orvade-zip --help)\n"},
       {},
       {"Usage"}},
      {"unzip's options before the archive name the extract command",
       {"-o", "-d", "out", "sound.zip"},
       2,
       {"orvade-zip: unknown command '-o'; to extract, try: orvade-zip extract -o -d out sound.zip\n"},
       {},
       {"Usage"},
       nullptr,
       {},
       {"out"}},
      {"the archive alone names the extract command",
       {"sound.zip"},
       2,
       {"orvade-zip: unknown command 'sound.zip'; to extract, try: orvade-zip extract sound.zip\n"}},
      {"standard input as the archive is refused in one line",
       {"list", "-"},
       2,
       {"orvade-zip: list: ARCHIVE must be a file"},
       {},
       {"File not found"}},
      {"extract from standard input is refused before any folder is made",
       {"extract", "-d", "out", "-"},
       2,
       {"orvade-zip: extract: ARCHIVE must be a file"},
       {},
       {},
       nullptr,
       {},
       {"out"}},
      {"--json carries the comment",
       {"list", "--json", "sound.zip"},
       0,
       {},
       {"{\"comment\": \"Made for the test\\u000d\\u000asecond line\", \"entries\": [\n  {\"name\": \"a.txt\"",
        "\n]}\n"}},

      // Existing files.
      {"existing files without -o and without a terminal are kept and reported",
       {"extract", "-d", "out", "sound.zip"},
       1,
       {"out/a.txt: skipped, the file exists (use -o to overwrite)\n",
        "out/docs/d.txt: skipped, the file exists (use -o to overwrite)\n"},
       {},
       {},
       PlantOldFiles,
       {{"out/a.txt", "old"}, {"out/b.txt", "old"}, {"out/docs/c.txt", "old"}, {"out/docs/d.txt", "old"}}},
      {"only the existing file is skipped",
       {"extract", "-d", "out/", "sound.zip"},
       1,
       {"out/b.txt: skipped, the file exists (use -o to overwrite)\n"},
       {},
       {"a.txt", "c.txt"},
       [](Scene& scene) {
         // Creates only out, not out/docs, so the tool still has to make the docs folder itself
         // while it skips the one file that exists.
         fs::create_directory(scene.Root / "out");
         WriteFile(scene.Root / "out/b.txt", "old");
       },
       {{"out/a.txt", "alpha"}, {"out/b.txt", "old"}, {"out/docs/c.txt", "charlie"}}},
      {"-o overwrites existing files without asking",
       {"extract", "-o", "-d", "out", "sound.zip"},
       0,
       {},
       {},
       {},
       PlantOldFiles,
       {{"out/a.txt", "alpha"}, {"out/b.txt", "bravo"}, {"out/docs/c.txt", "charlie"}, {"out/docs/d.txt", "delta"}}},

      // Help and version.
      {"--help after extract",
       {"extract", "--help"},
       0,
       {},
       {"Usage: orvade-zip extract [-o]", "-o            overwrite existing files without asking", "[y]es, [n]o, [A]ll",
        "[N]one", "kept and reported as skipped"}},
      {"--help after list, among other arguments",
       {"list", "sound.zip", "--help"},
       0,
       {},
       {"Usage: orvade-zip list [--json] ARCHIVE\n"}},
      {"-h after test", {"test", "-h"}, 0, {}, {"Usage: orvade-zip test [-v] [-p PASSWORD] ARCHIVE\n"}},
      {"--help after inflate", {"inflate", "--help"}, 0, {}, {"Usage: orvade-zip inflate [--deflate64]"}},
      {"--help alone",
       {"--help"},
       0,
       {},
       {"Usage: orvade-zip COMMAND", "existing files are kept and reported as skipped"}},
      {"--version", {"--version"}, 0, {}, {"orvade-zip, archive engine 3.05\n"}},

      // list.
      {"list shows the comment and the totals",
       {"list", "sound.zip"},
       0,
       {},
       {"Comment:\nMade for the test\nsecond line\n\n      Size",
        "  docs/d.txt\n---------- ----------\n        22         22  4 files\n"}},
      {"list shows a comment's control characters escaped",
       {"list", "hostile-comment.zip"},
       0,
       {},
       {"Comment:\nclear^[[2Jscreen\n"}},
  };
}

// The parameter is an index into Rows() and not a Row, so a case's name carries just a number; the
// trace set in the test turns it back into the row's description.
class CommandLineConventions : public testing::TestWithParam<size_t> {};

TEST_P(CommandLineConventions, ExitCodeMessagesAndFiles) {
  // The vector must live as long as the reference taken from it below, so it is held in a local
  // instead of indexing the returned temporary.
  const std::vector<Row> rows = Rows();
  const Row& row = rows[GetParam()];
  SCOPED_TRACE(row.What);
  // Built before Prepare runs, since Prepare writes into the scene's root folder.
  Scene scene;
  if (row.Prepare) row.Prepare(scene);

  const RunResult run = RunIn(scene.Root.Path(), row.Args, scene.Temp.Path());
  // Attaches the complete output to every failure below, because the checks themselves name only
  // the piece they looked for.
  SCOPED_TRACE("stderr:\n" + run.Err + "\nstdout:\n" + run.Out);

  // These checks are EXPECT and not ASSERT, so one wrong exit code does not hide what happened to
  // the texts and files.
  EXPECT_EQ(run.ExitCode, row.ExitCode);
  for (const std::string& piece : row.Err) EXPECT_NE(run.Err.find(piece), std::string::npos) << piece;
  for (const std::string& piece : row.Out) EXPECT_NE(run.Out.find(piece), std::string::npos) << piece;
  for (const std::string& piece : row.NotErr) EXPECT_EQ(run.Err.find(piece), std::string::npos) << piece;
  // Success is quiet; paths in messages are the ones typed, never expanded.
  if (row.ExitCode == 0) {
    // Makes warnings and success exclude each other: a row whose stderr holds a warning has to
    // expect a nonzero exit code.
    EXPECT_EQ(run.Err, "");
  }
  // The rows pass relative names only, so the scene's full path in a message could come only from
  // the tool expanding one.
  EXPECT_EQ(run.Err.find(scene.Root.Path()), std::string::npos);
  // Compares whole contents, so a file that was truncated or only partly replaced fails as well as
  // one left untouched.
  for (const auto& [name, content] : row.Written) EXPECT_EQ(ReadFile(scene.Root / name), content) << name;
  for (const std::string& name : row.Absent) EXPECT_FALSE(fs::exists(scene.Root / name)) << name;
  for (const std::string& piece : row.NotOut) EXPECT_EQ(run.Out.find(piece), std::string::npos) << piece;
  for (const std::string& name : row.Folders) EXPECT_TRUE(fs::is_directory(scene.Root / name)) << name;
  // Holds for the failing rows too: a wrong password or corrupt data must not leave a temporary
  // file behind.
  EXPECT_TRUE(ListTree(scene.Temp.Path()).empty());
}

// Range stops before its end value, so the indexes run from 0 to the last row and a new row
// becomes a case by itself. Both bounds have to be of the same type, hence size_t{0}.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineConventions, testing::Range(size_t{0}, Rows().size()));

// ---- Existing files on a terminal -------------------------------------------

struct TerminalRun {
  // Stays -1 when no pseudo-terminal could be opened, and is also -1 when the program was ended by
  // a signal.
  int ExitCode = -1;
  std::string Output;  // everything the program wrote to the terminal
  // Counts the prompts seen in Output, including one that was left unanswered.
  int Questions = 0;
  bool TimedOut = false;
};

// The fixed end of the prompt, after the file name. Waiting for all of it means that an answer is
// sent only once the question is completely written.
const char kQuestionEnd[] = "? [y]es, [n]o, [A]ll, [N]one: ";

// Advances by one character after each match, so overlapping matches count separately: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Runs orvade-zip inside Folder on a pseudo-terminal and gives Answers[i] to
// the i-th question ("\x04" ends the input). More questions than answers
// end the run: the table says how many it expects. With OutputFile, standard
// output and error go to that file instead (input stays the terminal).
TerminalRun RunOnTerminal(const std::string& Folder, const std::vector<std::string>& Args,
                          const std::vector<std::string>& Answers, const std::string& TempDir,
                          const std::string& OutputFile = "") {
  // All strings and pointer arrays are prepared before the fork, which leaves the child with
  // little more than system calls to make before execve.
  const std::string program = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
  // Owns the characters that argv points into, so it must not grow once the pointers are taken: a
  // reallocation could move the strings. The same holds for envStore and envp.
  std::vector<std::string> argStore = {program};
  argStore.insert(argStore.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStore) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child gets the test's environment with two changes: TMPDIR points to the scene's folder,
  // and ORVADE_ZIP_PASSWORD is dropped so that a value set on the machine cannot influence the
  // run.
  std::vector<std::string> envStore = {"TMPDIR=" + TempDir};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (text.rfind("TMPDIR=", 0) != 0 && text.rfind("ORVADE_ZIP_PASSWORD=", 0) != 0) envStore.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : envStore) envp.push_back(entry.data());
  envp.push_back(nullptr);

  TerminalRun run;
  int master = -1;
  // Gives the child the terminal as its input, output and error and the parent the other end in
  // master. The null arguments ask for the default terminal settings and size.
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  // Returns with exit code -1, no output and no timeout, the combination by which the tests
  // recognise that they have to skip.
  if (child < 0) return run;
  if (child == 0) {
    // Replaces only descriptors 1 and 2, so the tool sees a terminal on its input but a file on
    // its output. This comes before chdir, so a relative OutputFile would be resolved against the
    // test's own working folder.
    if (!OutputFile.empty()) {
      const int file = open(OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0 || dup2(file, 1) < 0 || dup2(file, 2) < 0) _exit(126);
    }
    if (chdir(Folder.c_str()) == 0) execve(program.c_str(), argv.data(), envp.data());
    // Reached when chdir or execve failed. _exit leaves at once, without running the exit handlers
    // or flushing the buffers that the child copied from the test process.
    _exit(127);
  }
  // Number of answers already sent, which is also the index of the next one.
  size_t answered = 0;
  // A hang guard only: a run takes milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.TimedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd ready{master, POLLIN, 0};
    // Wakes up at least every 200 ms, so the deadline is checked even while the program is silent.
    // An interrupted poll takes the same path and is tried again.
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO: the program closed the terminal
    run.Output.append(buffer, static_cast<size_t>(got));
    // Counts over everything received so far and not just this buffer, because a prompt may arrive
    // split over two reads.
    const auto questions = static_cast<size_t>(CountOf(run.Output, kQuestionEnd));
    while (answered < questions && answered < Answers.size()) {
      // "\x04" is Ctrl-D: sent on an empty line and without a line feed, it makes the terminal
      // report the end of input. The other answers need the line feed, since the terminal hands
      // over input line by line.
      const std::string line = Answers[answered] == "\x04" ? "\x04" : Answers[answered] + "\n";
      if (write(master, line.data(), line.size()) < 0) break;
      ++answered;
    }
    // An unexpected question would otherwise wait until the deadline. In the None row, which has
    // one answer, a second question ends the run here with exit code -1 and two questions counted
    // instead of one.
    if (questions > Answers.size()) {
      kill(child, SIGKILL);
      break;
    }
  }
  int status = 0;
  // Collects the child in each case, also after a kill, so no finished process stays behind.
  waitpid(child, &status, 0);
  // Comes after the wait: closing this end earlier would hang up the terminal, and the resulting
  // SIGHUP could end the child and spoil its exit code.
  close(master);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Questions = CountOf(run.Output, kQuestionEnd);
  return run;
}

// The row gives only what differs between cases: the test itself adds the extract command, the -d
// out folder and sound.zip, and plants old files for all four entries.
struct TerminalRow {
  const char* What;
  std::vector<std::string> ExtraArgs;
  std::vector<std::string> Answers;
  // Counts prompts, not files. In the row with "maybe", four files take five questions because the
  // unknown answer makes the second file be asked about again.
  int Questions;
  Files Written;  // under out/
  std::vector<std::string> Output = {};
};

// Answers are used up in archive order. In the first row "y" replaces a.txt, "n" keeps b.txt, and
// "A" replaces docs/c.txt and then docs/d.txt without a fourth question.
std::vector<TerminalRow> TerminalRows() {
  return {
      {"yes, no, then All for this and the rest",
       {},
       {"y", "n", "A"},
       3,
       {{"a.txt", "alpha"}, {"b.txt", "old"}, {"docs/c.txt", "charlie"}, {"docs/d.txt", "delta"}},
       {"replace out/a.txt? [y]es, [n]o, [A]ll, [N]one: ", "replace out/docs/c.txt? [y]es, [n]o, [A]ll, [N]one: "}},
      {"None keeps every existing file",
       {},
       {"N"},
       1,
       {{"a.txt", "old"}, {"b.txt", "old"}, {"docs/c.txt", "old"}, {"docs/d.txt", "old"}}},
      {"words, and an unknown answer asked again",
       {},
       {"no", "maybe", "yes", "n", "y"},
       5,
       {{"a.txt", "old"}, {"b.txt", "bravo"}, {"docs/c.txt", "old"}, {"docs/d.txt", "delta"}},
       {"error: invalid response [maybe]"}},
      {"the end of input keeps this and every later file",
       {},
       {"y", "\x04"},
       2,
       {{"a.txt", "alpha"}, {"b.txt", "old"}, {"docs/c.txt", "old"}, {"docs/d.txt", "old"}},
       {"end of input"}},
      {"-o asks nothing",
       {"-o"},
       {},
       0,
       {{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"docs/c.txt", "charlie"}, {"docs/d.txt", "delta"}}},
  };
}

class ExistingFilesOnATerminal : public testing::TestWithParam<size_t> {};

TEST_P(ExistingFilesOnATerminal, AskAsUnzipDoes) {
  const std::vector<TerminalRow> rows = TerminalRows();
  const TerminalRow& row = rows[GetParam()];
  SCOPED_TRACE(row.What);
  Scene scene;
  // With every target present, each entry would raise a question, so a missing one shows that All,
  // None, -o or the end of input took effect.
  PlantOldFiles(scene);
  std::vector<std::string> args = {"extract"};
  // Extra options go between the command and -d, the place where a user would type -o.
  args.insert(args.end(), row.ExtraArgs.begin(), row.ExtraArgs.end());
  args.insert(args.end(), {"-d", "out", "sound.zip"});

  const TerminalRun run = RunOnTerminal(scene.Root.Path(), args, row.Answers, scene.Temp.Path());
  SCOPED_TRACE("terminal:\n" + run.Output);
  // Matches the untouched result of a failed forkpty; a timeout is excluded so that a hang is
  // still reported as a failure.
  if (run.ExitCode == -1 && run.Output.empty() && !run.TimedOut)
    GTEST_SKIP() << "no pseudo-terminal could be opened here";

  EXPECT_FALSE(run.TimedOut);
  // Declining is the user's choice, not a failure.
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Questions, row.Questions);
  // "skipped" belongs to the message for runs without a terminal; a user who has just answered the
  // question is not told again.
  EXPECT_EQ(run.Output.find("skipped"), std::string::npos);
  for (const std::string& piece : row.Output) EXPECT_NE(run.Output.find(piece), std::string::npos) << piece;
  // Names in this table are relative to out/, unlike those in Row, which include the folder.
  for (const auto& [name, content] : row.Written) EXPECT_EQ(ReadFile(scene.Root / ("out/" + name)), content) << name;
  EXPECT_TRUE(ListTree(scene.Temp.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ExistingFilesOnATerminal, testing::Range(size_t{0}, TerminalRows().size()));

// ---- The progress bar on a terminal ----------------------------------------

// The text of the terminal line on which Output[At] is written: what was
// written since the last carriage return or line feed.
std::string LineBefore(const std::string& Output, size_t At) {
  // With At on the "[" of "ab\rtesting [#", index 11, the carriage return is found at 2 and the 8
  // characters "testing " come back. At 0 there is nothing before it, and the result is empty.
  const size_t start = Output.find_last_of("\r\n", At == 0 ? 0 : At - 1);
  return start == std::string::npos || At == 0 ? Output.substr(0, At) : Output.substr(start + 1, At - start - 1);
}

// Exit codes have no field here, because this table is about what is drawn and where.
struct BarRow {
  const char* What;
  std::vector<std::string> Args;
  std::vector<std::string> Answers;
  bool ToFile;                    // standard output and error to a file
  std::vector<std::string> Bars;  // labels that must start a bar; none: no bar at all
  int Questions;
};

// Old files are planted for these rows too. The extract row with output to a file therefore shows
// that no question is asked although the files exist and the input is a terminal.
std::vector<BarRow> BarRows() {
  return {
      {"test: one bar, labelled", {"test", "sound.zip"}, {}, false, {"testing ["}, 0},
      {"extract -q: one bar, labelled, the questions on clean lines",
       {"extract", "-q", "-d", "out", "sound.zip"},
       {"y", "n", "y", "n"},
       false,
       {"extracting ["},
       4},
      {"extract: the lines per entry and no bar, the questions on clean lines",
       {"extract", "-d", "out", "sound.zip"},
       {"y", "y", "n", "A"},
       false,
       {},
       4},
      {"output to a file: no bar and no question", {"extract", "-q", "-d", "out", "sound.zip"}, {}, true, {}, 0},
      {"test with output to a file: no bar", {"test", "sound.zip"}, {}, true, {}, 0},
  };
}

class ProgressOnATerminal : public testing::TestWithParam<size_t> {};

TEST_P(ProgressOnATerminal, OneLabelledBarAndCleanQuestions) {
  const std::vector<BarRow> rows = BarRows();
  const BarRow& row = rows[GetParam()];
  SCOPED_TRACE(row.What);
  Scene scene;
  PlantOldFiles(scene);
  // A folder of its own keeps the captured output out of both scene folders, so the final check
  // for leftover temporary files is not disturbed.
  const TempFolder capture("capture");
  const std::string outputFile = row.ToFile ? capture / "output" : "";
  TerminalRun run = RunOnTerminal(scene.Root.Path(), row.Args, row.Answers, scene.Temp.Path(), outputFile);
  if (run.ExitCode == -1 && run.Output.empty() && !run.TimedOut)
    GTEST_SKIP() << "no pseudo-terminal could be opened here";
  // The same checks then serve both kinds of row, whichever way the output went.
  const std::string written = row.ToFile ? ReadFile(outputFile) : run.Output;
  SCOPED_TRACE("written:\n" + written);

  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(CountOf(written, kQuestionEnd), row.Questions);
  // Every bar the program drew starts with its label, at the start of the
  // line; a bar drawn while the archive was opened would have none.
  int bars = 0;
  // Tells bars from other brackets by their first cell, "[#" or "[."; the prompt's own "[y]es" and
  // "[A]ll" are passed over.
  for (size_t at = written.find('['); at != std::string::npos; at = written.find('[', at + 1)) {
    if (written.compare(at, 2, "[#") != 0 && written.compare(at, 2, "[.") != 0) continue;
    ++bars;
    // Puts the bracket back so that the text can be compared with a label such as "testing [" as a
    // whole. Leftover text in front of the label, or a missing label, makes the comparison fail.
    const std::string line = LineBefore(written, at) + "[";
    EXPECT_TRUE(std::any_of(row.Bars.begin(), row.Bars.end(), [&](const std::string& label) { return line == label; }))
        << "bar drawn after '" << LineBefore(written, at) << "'";
  }
  // The number of bars is left open, since a bar may be redrawn many times as the work advances;
  // only none or at least one can be required.
  if (row.Bars.empty()) {
    EXPECT_EQ(bars, 0);
  } else {
    EXPECT_GT(bars, 0);
  }
  // A question starts on a line of its own.
  for (size_t at = written.find("replace "); at != std::string::npos; at = written.find("replace ", at + 1))
    EXPECT_EQ(LineBefore(written, at).find_first_not_of(' '), std::string::npos)
        << "question after '" << LineBefore(written, at) << "'";
  // A file does not pass through the terminal, which may turn a line feed into a carriage return
  // and a line feed, so a carriage return found here was written by the tool itself.
  if (row.ToFile) {
    EXPECT_EQ(written.find('\r'), std::string::npos);
  }
  EXPECT_TRUE(ListTree(scene.Temp.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressOnATerminal, testing::Range(size_t{0}, BarRows().size()));

}  // namespace
