// orvade-zip against crafted archives whose names or modes try to write
// outside the target folder, through links planted in it, over files it may
// not replace, or with modes no extracted file may get. Each row gives the
// exit code, the messages, the files written, and what must not be written;
// every row also checks that nothing outside the target folder changed and
// that no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

// The same number serves as user and group, both when files change owner and when the program is
// started.
constexpr uid_t kUser = 65534;  // the ordinary user of the rows run as one

// Unix hosts keep the file mode in the upper 16 bits of the external attributes. A mode of 0100644
// is 0x81A4 and is stored as 0x81A40000. The entry is taken by value, so calls can be nested
// inside a row.
testzip::Entry Unix(testzip::Entry entry, uint32_t mode) {
  entry.VersionMadeBy = 0x0314;  // host 3 (Unix)
  entry.ExternalAttributes = mode << 16;
  return entry;
}

// The attributes go in the low bits, where 0x01 is read-only and 0x20 is archive. The host number
// stays as `testzip` set it.
testzip::Entry Dos(testzip::Entry entry, uint32_t attributes) {
  entry.ExternalAttributes = attributes;
  return entry;
}

// The folders of one row: `out` is the target folder, `outside` a folder
// beside it that holds a file nothing may touch.
struct Layout {
  std::string Parent, Out, Outside;
  // Puts the real folders in place of the marks, so that rows can be written before the folders
  // exist. With `/t/out` and `/t/outside`, the text `{out}{outside}/abs.txt` becomes
  // `/t/out/t/outside/abs.txt`. The closing brace keeps `{out}` from matching inside `{outside}`.
  std::string Expand(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{out}", Out}, {"{outside}", Outside}}) {
      // Each search starts again from the beginning, so the loop ends only because the folder
      // paths do not contain the marks themselves.
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
  }
};

// The table fills these fields by position, so a new field or a changed order has to be carried
// through all rows.
struct Row {
  const char* Label;
  std::vector<testzip::Entry> Entries;       // names may hold {outside}
  // Left as `nullptr` when the target folder starts empty.
  std::function<void(const Layout&)> Plant;  // run as root, before the extraction
  bool AsUser;                               // extract as an ordinary user
  int ExitCode;
  // An empty list is a check too: stderr must then be empty.
  std::vector<std::string> Messages;         // pieces of stderr; may hold {out}
  std::map<std::string, std::string> Files;  // below out: regular files and their content
  // Names here and in `Absent` are used as written; the marks are expanded only in entry names,
  // messages and `Files`.
  std::map<std::string, mode_t> Modes;       // below out: permission bits
  std::vector<std::string> Absent;           // below out: must not exist
};

// A relative target is resolved from the folder that holds the link, so `../outside` planted in
// `out` leads to its neighbour. A failed `ASSERT` leaves only this function, so the test has to
// ask afterwards whether one occurred.
void Link(const std::string& target, const std::string& name) {
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
}

// `lchown` changes a link itself and not the file it leads to.
void Own(const std::string& path, uid_t user) { ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path; }

// The table is built on the first call and then shared. That call already happens while the tests
// are being registered, before `main`, so a local static avoids depending on the order in which
// globals are initialized.
const std::vector<Row>& Rows() {
  // Rows with two related entries rely on the order in the archive: with `a/b` first, `a/b/c`
  // finds a file where it needs a folder, and in the reverse order the file finds a folder at its
  // own name. The entry that comes first wins in both.
  static const std::vector<Row> rows = {
      {"a link at the target's name leading to a file outside is replaced",
       {testzip::Stored("victim.txt", "new")},
       [](const Layout& l) { Link("../outside/secret.txt", l.Out + "/victim.txt"); },
       false,
       0,
       {},
       {{"victim.txt", "new"}},
       {},
       {}},
      {"a dangling link at the target's name is replaced, nothing made where it led",
       {testzip::Stored("dangling.txt", "d")},
       [](const Layout& l) { Link("../outside/made.txt", l.Out + "/dangling.txt"); },
       false,
       0,
       {},
       {{"dangling.txt", "d"}},
       {},
       {}},
      {"a link to a folder outside among the folders fails its entries",
       {testzip::Stored("ld/x.txt", "x"), testzip::Stored("ld/new/y.txt", "y"), testzip::Stored("fine.txt", "fine")},
       [](const Layout& l) { Link("../outside", l.Out + "/ld"); },
       false,
       1,
       {"ld/x.txt: Cannot extract file - the output path goes through a link: {out}/ld\n",
        "ld/new/y.txt: Cannot extract file - the output path goes through a link: {out}/ld\n"},
       {{"fine.txt", "fine"}},
       {},
       {}},
      {"folder entries through a link to a folder outside fail, nothing made outside",
       {testzip::Stored("link/novapasta/", ""), testzip::Stored("link/a/b/", ""), testzip::Stored("fine/", "")},
       [](const Layout& l) { Link("../outside", l.Out + "/link"); },
       false,
       1,
       {"link/novapasta/: Cannot extract file - the output path goes through a link: {out}/link\n",
        "link/a/b/: Cannot extract file - the output path goes through a link: {out}/link\n"},
       {},
       {},
       {}},
      {"an entry with an empty name is reported, not skipped in silence",
       {testzip::Stored("", "nameless"), testzip::Stored("fine.txt", "fine")},
       nullptr,
       false,
       1,
       {": not extracted: the entry has no name\n"},
       {{"fine.txt", "fine"}},
       {},
       {}},
      {"a link deeper among the folders fails its entry",
       {testzip::Stored("a/l/z.txt", "z")},
       [](const Layout& l) {
         ASSERT_TRUE(fs::create_directory(l.Out + "/a"));
         // This link lies one folder deeper, inside `out/a`, so it takes two steps up to reach
         // `outside`. The folder `a` itself is real, which means that checking only the first part
         // of the path would not find the link.
         Link("../../outside", l.Out + "/a/l");
       },
       false,
       1,
       {"a/l/z.txt: Cannot extract file - the output path goes through a link: {out}/a/l\n"},
       {},
       {},
       {}},
      {"absolute names land inside the target folder, with a warning for each",
       {testzip::Stored("{outside}/abs.txt", "a"), testzip::Stored("//double/b.txt", "b")},
       nullptr,
       false,
       1,
       {"orvade-zip: warning: {outside}/abs.txt: absolute path, extracted as {out}{outside}/abs.txt\n",
        "orvade-zip: warning: //double/b.txt: absolute path, extracted as {out}/double/b.txt\n"},
       {{"{outside}/abs.txt", "a"}, {"double/b.txt", "b"}},
       {},
       {}},
      {"names with .. are refused",
       {testzip::Stored("../up.txt", "1"), testzip::Stored("a/../../up2.txt", "2"),
        testzip::Stored("a/../inside-looking.txt", "3")},
       nullptr,
       false,
       1,
       {"../up.txt: not extracted: the path leaves the target folder",
        "a/../../up2.txt: not extracted: the path leaves the target folder",
        "a/../inside-looking.txt: not extracted: the path leaves the target folder"},
       {},
       {},
       {"a", "up.txt", "up2.txt", "inside-looking.txt"}},
      {"a name ends at its first NUL, so the rest cannot climb out",
       {testzip::Stored(std::string("nul.txt\0/../../x.txt", 20), "n")},
       nullptr,
       false,
       0,
       {},
       {{"nul.txt", "n"}},
       {},
       {}},
      {"a file a/b, then an entry a/b/c: the second fails",
       {testzip::Stored("a/b", "file"), testzip::Stored("a/b/c", "deep")},
       nullptr,
       false,
       1,
       {"a/b/c: Cannot create folder \"{out}/a/b\""},
       {{"a/b", "file"}},
       {},
       {}},
      {"an entry a/b/c, then a file a/b: the second fails and the folder stays",
       {testzip::Stored("a/b/c", "deep"), testzip::Stored("a/b", "file")},
       nullptr,
       false,
       1,
       {"a/b: Error Moving File "},
       {{"a/b/c", "deep"}},
       {},
       {}},
      {"a non-empty folder holding an installed file's name fails its entry",
       {testzip::Stored("held", "new")},
       [](const Layout& l) {
         // A file cannot be moved over a folder that has something in it, so the entry fails at
         // its last step and `held/kept` must survive.
         ASSERT_TRUE(fs::create_directory(l.Out + "/held"));
         WriteFile(l.Out + "/held/kept", "kept");
       },
       false,
       1,
       {"held: Error Moving File "},
       {{"held/kept", "kept"}},
       {},
       {}},
      {"set-user-ID, set-group-ID and sticky bits are never given",
       {Unix(testzip::Stored("suid", "1"), 0104755), Unix(testzip::Stored("sgid", "2"), 0102755),
        Unix(testzip::Stored("sticky", "3"), 0101777), Unix(testzip::Stored("both", "4"), 0106750)},
       nullptr,
       false,
       0,
       {},
       {{"suid", "1"}, {"sgid", "2"}, {"sticky", "3"}, {"both", "4"}},
       {{"suid", 0755}, {"sgid", 0755}, {"sticky", 0777}, {"both", 0750}},
       {}},
      {"a symbolic-link entry is a regular file with the link text, no link's mode",
       {Unix(testzip::Stored("sl", "../outside"), 0120777), testzip::Stored("sl/x.txt", "through")},
       nullptr,
       false,
       1,
       {"sl/x.txt: Cannot create folder \"{out}/sl\""},
       {{"sl", "../outside"}},
       {{"sl", 0644}},
       {}},
      {"a named pipe at the target's name is replaced without blocking",
       {testzip::Stored("pipe", "p")},
       [](const Layout& l) { ASSERT_EQ(mkfifo((l.Out + "/pipe").c_str(), 0644), 0); },
       false,
       0,
       {},
       {{"pipe", "p"}},
       {},
       {}},
      {"a read-only file of the user's own is replaced; the package's attributes apply",
       {Dos(testzip::Stored("ro.txt", "new"), 0x20), Dos(testzip::Stored("ro-kept.txt", "new"), 0x01)},
       [](const Layout& l) {
         // The user owns both files and the target folder. Replacing a name needs write permission
         // on the folder, not on the old file, so mode 0444 does not stand in the way. Afterwards
         // the mode follows the entry: 0x20 gives 0644, while the read-only bit 0x01 gives 0444.
         for (const char* name : {"/ro.txt", "/ro-kept.txt"}) {
           WriteFile(l.Out + name, "old");
           Own(l.Out + name, kUser);
           ASSERT_EQ(chmod((l.Out + name).c_str(), 0444), 0);
         }
       },
       true,
       0,
       {},
       {{"ro.txt", "new"}, {"ro-kept.txt", "new"}},
       {{"ro.txt", 0644}, {"ro-kept.txt", 0444}},
       {}},
      {"files of another user, and a folder without write permission, fail their entries",
       {testzip::Stored("locked/installed.txt", "new"), testzip::Stored("locked/added.txt", "new"),
        testzip::Stored("fine.txt", "fine")},
       [](const Layout& l) {
         // The target folder has been handed to the user by now, but what root creates in it stays
         // root's. The user can therefore enter `locked` but neither add nor replace names there,
         // while `fine.txt` beside it still succeeds.
         ASSERT_TRUE(fs::create_directory(l.Out + "/locked"));  // root's, 0755
         // Set explicitly because the mode of a new folder depends on the umask of the test
         // process.
         ASSERT_EQ(chmod((l.Out + "/locked").c_str(), 0755), 0);
         WriteFile(l.Out + "/locked/installed.txt", "old");
       },
       true,
       1,
       {"locked/installed.txt: Error Moving File ", " to {out}/locked/installed.txt\n",
        "locked/added.txt: Error Moving File ", " to {out}/locked/added.txt\n"},
       {{"locked/installed.txt", "old"}, {"fine.txt", "fine"}},
       {},
       {"locked/added.txt"}},
  };
  return rows;
}

// The parameter is an index into `Rows()`, so test names carry only a number; the row's label is
// added to failures through a trace.
class HostileNames : public testing::TestWithParam<size_t> {};

// Runs program (orvade-zip), as an ordinary user when asked, with a fixed
// umask so that the modes of new files are known.
RunResult Extract(const std::string& program, const Layout& layout, const std::string& tempDir, bool asUser) {
  // The shell opens the output files before `setpriv` changes the user, so the ordinary user needs
  // no access to this folder.
  const TempFolder capture("capture");
  // With umask 022, a file created with 0666 ends up as 0644, the mode that rows expect when the
  // entry gives none. A password variable in the caller's environment is removed so that it cannot
  // affect the result.
  std::string command = "umask 022; env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(tempDir) + " ";
  if (asUser)
    command += "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) + " --clear-groups ";
  command += Quote(program) + " extract -o -d " + Quote(layout.Out) + " " + Quote(layout.Parent + "/crafted.zip");
  // Reading from `/dev/null` means there is no terminal to answer a question, so the run cannot
  // wait for one.
  command += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err");
  RunResult result;
  const int status = std::system(command.c_str());
  // A program ended by a signal gives -1, which no row expects, so a crash is not mistaken for an
  // ordinary failure.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(capture / "out");
  result.Err = ReadFile(capture / "err");
  return result;
}

TEST_P(HostileNames, WriteOnlyWhatTheRowSaysAndNothingOutside) {
  const Row& row = Rows()[GetParam()];
  SCOPED_TRACE(row.Label);
  // Giving files to another user and switching to that user both need root. Rows without `AsUser`
  // run under whichever account started the tests.
  if (row.AsUser && geteuid() != 0) GTEST_SKIP() << "needs root to run orvade-zip as uid " << kUser;

  const TempFolder parent("hostile"), temp("tmp");
  const Layout layout{parent.Path(), parent / "out", parent / "outside"};
  ASSERT_TRUE(fs::create_directory(layout.Out));
  ASSERT_TRUE(fs::create_directory(layout.Outside));
  WriteFile(layout.Outside + "/secret.txt", "secret");
  // The mode differs from the 0644 of a freshly extracted file, so a replacement would show in the
  // mode as well as in the content.
  ASSERT_EQ(chmod((layout.Outside + "/secret.txt").c_str(), 0640), 0);
  struct stat secretBefore {};
  ASSERT_EQ(stat((layout.Outside + "/secret.txt").c_str(), &secretBefore), 0);
  if (row.AsUser) {
    // The ordinary user may enter everything and write only where it owns.
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
    // Done before `Plant` runs, so a row decides for itself which planted files the user owns.
    Own(layout.Out, kUser);
    Own(temp.Path(), kUser);
  }
  // The table is shared and constant, so the marks are expanded in a copy. Names are handled as
  // `std::string` and keep bytes after a NUL: `nul.txt`, the NUL and `/../../x.txt` are 7 + 1 + 12
  // = 20 bytes.
  std::vector<testzip::Entry> entries = row.Entries;
  for (testzip::Entry& entry : entries) entry.Name = layout.Expand(entry.Name);
  WriteFile(parent / "crafted.zip", testzip::Build(entries));
  // Root writes the archive, and the ordinary user has to be able to read it.
  ASSERT_EQ(chmod((parent / "crafted.zip").c_str(), 0644), 0);
  if (row.Plant) row.Plant(layout);
  // An `ASSERT` inside `Plant` ends only that function. Without this line the extraction would go
  // on with a folder that is not set up as the row describes.
  if (testing::Test::HasFatalFailure()) return;

  // The ordinary user gets a copy of the program in a folder it may enter:
  // the build folder may lie below one that only root can enter.
  std::string program = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
  // Declared outside the branch because the copy is still needed when the program runs below.
  const TempFolder bin("bin");
  if (row.AsUser) {
    ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);
    fs::copy_file(program, bin / "orvade-zip");
    program = bin / "orvade-zip";
  }
  const RunResult run = Extract(program, layout, temp.Path(), row.AsUser);
  SCOPED_TRACE("stderr:\n" + run.Err);

  EXPECT_EQ(run.ExitCode, row.ExitCode);
  if (row.Messages.empty()) {
    // Warnings count as well, so a successful row must be completely silent.
    EXPECT_EQ(run.Err, "");
  }
  // Pieces are looked for one by one. This lets a row check the start and end of a "Moving File"
  // message without knowing the temporary name between them.
  for (const std::string& message : row.Messages)
    EXPECT_NE(run.Err.find(layout.Expand(message)), std::string::npos) << layout.Expand(message);
  for (const auto& [name, content] : row.Files) {
    // An expanded `{outside}` begins with a slash, which gives two in a row here; the system
    // treats them as one.
    const std::string path = layout.Out + "/" + layout.Expand(name);
    // `symlink_status` does not follow links, so a link leading to a file with the right content
    // still fails the check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_EQ(ReadFile(path), content) << path;
  }
  for (const auto& [name, mode] : row.Modes) {
    struct stat info {};
    ASSERT_EQ(lstat((layout.Out + "/" + name).c_str(), &info), 0) << name;
    // The mask drops the file type and keeps the set-user-ID, set-group-ID and sticky bits along
    // with the permissions. For the entry with 0104755 the result must be 0755; had the special
    // bit been given, it would be 04755.
    EXPECT_EQ(info.st_mode & 07777, mode) << name << std::oct << " mode " << (info.st_mode & 07777);
  }
  // A dangling link counts as existing here, because its own status is asked for and not that of
  // its target.
  for (const std::string& name : row.Absent)
    EXPECT_FALSE(fs::exists(fs::symlink_status(layout.Out + "/" + name))) << name;

  // Nothing outside changed: the file there keeps its content, date and mode,
  // and nothing new appeared beside the target folder or in the temporary folder.
  EXPECT_EQ(ListTree(layout.Outside), std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(ReadFile(layout.Outside + "/secret.txt"), "secret");
  struct stat secretAfter {};
  ASSERT_EQ(stat((layout.Outside + "/secret.txt").c_str(), &secretAfter), 0);
  // Together with the mode, the date shows a change that leaves the content as it was.
  EXPECT_EQ(secretAfter.st_mtime, secretBefore.st_mtime);
  EXPECT_EQ(secretAfter.st_mode, secretBefore.st_mode);
  // The prefix `out` also covers `outside`, whose content was already compared exactly above.
  for (const std::string& name : ListTree(parent.Path()))
    EXPECT_TRUE(name == "crafted.zip" || name.rfind("out", 0) == 0) << name;
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

// The range is fixed at registration from the size of the table, so a new row becomes a test
// without a change here.
INSTANTIATE_TEST_SUITE_P(Crafted, HostileNames, testing::Range(size_t{0}, Rows().size()));

// Without -o and without a terminal to ask, an existing name is kept and
// reported: a link there counts as existing, one that leads nowhere too.
TEST(ExistingNames, LinksAreKeptLikeFilesWithoutOverwrite) {
  const TempFolder parent("existing");
  const std::string out = parent / "out";
  ASSERT_TRUE(fs::create_directory(out));
  WriteFile(parent / "target.txt", "kept");
  // One link leads to a real file and the other to nothing. A check that followed links would take
  // the second name as free and write there.
  Link("../target.txt", out + "/live.txt");
  Link("../nowhere.txt", out + "/dangling.txt");
  WriteFile(parent / "p.zip",
            testzip::Build({testzip::Stored("live.txt", "new"), testzip::Stored("dangling.txt", "new")}));
  // The parent folder also serves as the temporary folder for this run.
  const RunResult run = RunOrvadeZip({"extract", "-d", out, parent / "p.zip"}, parent.Path());
  // A skipped entry makes the run exit with 1, although nothing was damaged.
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  for (const char* name : {"live.txt", "dangling.txt"}) {
    EXPECT_NE(run.Err.find(out + "/" + name + ": skipped, the file exists"), std::string::npos) << run.Err;
    // The names must still be links, not files put in their place, and below neither target may
    // have been written through them.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/" + name))) << name;
  }
  EXPECT_EQ(ReadFile(parent / "target.txt"), "kept");
  EXPECT_FALSE(fs::exists(parent / "nowhere.txt"));
}

}  // namespace
