// POSIX behaviour of the platform services (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "tests/common/TempFolder.h"

TEST(FileSystem, ExistsCreateAndRemove) {
  testcommon::TempFolder scratch;
  std::ofstream(scratch / "file") << "x";
  EXPECT_TRUE(FileExists(scratch / "file"));
  // Each question answers for its own kind: a folder is no file, and a file is no folder.
  EXPECT_FALSE(FileExists(scratch.Path()));
  EXPECT_TRUE(DirectoryExists(scratch.Path()));
  EXPECT_FALSE(DirectoryExists(scratch / "file"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));

  EXPECT_TRUE(CreateDir(scratch / "made"));
  EXPECT_TRUE(DirectoryExists(scratch / "made"));
  EXPECT_FALSE(CreateDir(scratch / "made"));
  // Only the last folder of a path is made, so a missing parent is a failure.
  EXPECT_FALSE(CreateDir(scratch / "no/parent"));
  EXPECT_FALSE(CreateDir(""));

  EXPECT_TRUE(RemoveFile(scratch / "file"));
  EXPECT_FALSE(FileExists(scratch / "file"));
  EXPECT_FALSE(RemoveFile(scratch / "file"));
}

TEST(FileSystem, ExpandFileName) {
  // The current folder belongs to the whole process. It is put back at the end so that later tests
  // do not run inside a deleted scratch folder.
  const std::string previous = CurrentFolder();
  testcommon::TempFolder scratch;
  ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
  // Asked from the system instead of taken from the scratch path, which may reach the same folder
  // through a link and so be spelled differently.
  const std::string here = CurrentFolder();
  EXPECT_EQ(ExpandFileName("a/b.txt"), here + "/a/b.txt");
  EXPECT_EQ(ExpandFileName("./a/../c"), here + "/c");
  // The double slash and the "." vanish and ".." takes "z" away. The next two lines show that a
  // trailing slash is kept and that ".." at the root stays there.
  EXPECT_EQ(ExpandFileName("/x//y/./z/.."), "/x/y");
  EXPECT_EQ(ExpandFileName("/x/y/"), "/x/y/");
  EXPECT_EQ(ExpandFileName("/.."), "/");
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST(FileSearch, WildcardsAndTheAttributeFilter) {
  testcommon::TempFolder scratch;
  // Each file holds its own name, which gives "c.dat" the size 5 checked below. The brackets in
  // "x[1].txt" must count as plain characters, not as a set.
  for (const char* name : {"a.txt", "b.TXT", "c.dat", ".hidden.txt", "x[1].txt"}) std::ofstream(scratch / name) << name;
  ASSERT_TRUE(CreateDir(scratch / "dir.txt"));

  auto names = [](const std::vector<TSearchEntry>& entries) {
    std::set<std::string> result;
    for (const auto& e : entries) result.insert(e.Name);
    return result;
  };
  // With no attributes asked for, hidden entries and folders are left out. "b.TXT" is missing
  // because the case of letters matters.
  EXPECT_EQ(names(FindEntries(scratch / "*.txt", 0)), (std::set<std::string>{"a.txt", "x[1].txt"}));
  EXPECT_EQ(names(FindEntries(scratch / "*.txt", faHidden | faDirectory)),
            (std::set<std::string>{"a.txt", "x[1].txt", ".hidden.txt", "dir.txt"}));
  // The "?" stands for exactly one character, so "x[1].txt" with four before its dot does not
  // match.
  EXPECT_EQ(names(FindEntries(scratch / "?.*", 0)), (std::set<std::string>{"a.txt", "b.TXT", "c.dat"}));
  // The five files and the folder make six, so "." and ".." are not among the entries.
  EXPECT_EQ(names(FindEntries(scratch / "*.*", faAnyFile)).size(), 6u);
  EXPECT_TRUE(FindEntries(scratch / "missing/*.*", faAnyFile).empty());

  TSearchEntry entry;
  ASSERT_TRUE(FindFirstEntry(scratch / "c.dat", 0, entry));
  EXPECT_EQ(entry.Name, "c.dat");
  EXPECT_EQ(entry.Size, 5);
  EXPECT_EQ(entry.Attr & faDirectory, 0u);
  ASSERT_TRUE(FindFirstEntry(scratch / "dir.txt", faDirectory, entry));
  EXPECT_NE(entry.Attr & faDirectory, 0u);
  EXPECT_EQ(entry.Size, 0);
  // A folder named exactly is still not found unless faDirectory is asked for.
  EXPECT_FALSE(FindFirstEntry(scratch / "dir.txt", 0, entry));
  EXPECT_FALSE(FindFirstEntry(scratch / "nothing", faAnyFile, entry));
}

TEST(Process, ProgramFolderIsTheExecutablesFolder) {
  // Equivalent rather than equal: the build folder may be reached through a link.
  EXPECT_TRUE(std::filesystem::equivalent(ProgramFolder(), ORVADE_BIN_DIR)) << ProgramFolder();
  // Holds only while the test program is built under this name.
  EXPECT_EQ(std::filesystem::path(ProgramFileName()).filename(), "test_platform");
  EXPECT_EQ(std::filesystem::path(ProgramFileName()).parent_path(), ProgramFolder());
}

#endif  // _WIN32
