/*
 * Checks the path helpers, most of which take the separator as an argument, so that Windows and
 * POSIX rules can both be tested on one platform. With a backslash, a drive letter or a server and
 * share form the drive, and forward slashes separate folders too. With a forward slash, colons and
 * backslashes are ordinary characters. Several helpers change the string they are given, so the
 * tests set it anew before reusing it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AbUtils.h"

TEST(SplitPath, WindowsForms) {
  const struct {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\a\\b.txt", "C:", "a\\", "b.txt"},
      {"\\\\srv\\share\\x\\y.dat", "\\\\srv\\share", "x\\", "y.dat"},
      {"\\\\srv\\share\\y.dat", "\\\\srv\\share", "", "y.dat"},
      {"C:/a/b.txt", "C:", "a\\", "b.txt"},
      {"C:b.txt", "C:", "", "b.txt"},
      {"a\\b\\c.txt", "", "a\\b\\", "c.txt"},
      {"\\a\\c.txt", "", "\\a\\", "c.txt"},
      {"plain.txt", "", "", "plain.txt"},
      {"C:\\dir\\", "C:", "dir\\", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    // The question marks show that each output is overwritten, even when the result is empty.
    std::string drive = "?", folder = "?", name = "?";
    SplitPath(c.path, drive, folder, name, '\\');
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(SplitPath, PosixFormsHaveNoDrives) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/srv/x/y.dat", "/srv/x/", "y.dat"},   {"rel/y.dat", "rel/", "y.dat"}, {"C:/a/b.txt", "C:/a/", "b.txt"},
      {"//srv/share/y", "//srv/share/", "y"}, {"a\\b.txt", "", "a\\b.txt"},
  };
  for (const auto& c : cases) {
    std::string drive = "?", folder, name;
    SplitPath(c.path, drive, folder, name, '/');
    EXPECT_EQ(drive, "") << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(PathHelpers, SplitFoldersAndPrefix) {
  std::vector<std::string> list{"kept"};
  // New parts are added after what the list already holds, and the trailing separator adds no
  // empty entry.
  SplitFolders("a\\bb\\c\\", list, '\\');
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "bb", "c"}));
  list.clear();
  SplitFolders("", list, '\\');
  EXPECT_TRUE(list.empty());
  SplitFolders("x/y", list, '/');
  EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));

  EXPECT_EQ(PrefixBeforeBackslash("C:\\t\\u\\v", 1, '\\'), 2);
  EXPECT_EQ(PrefixBeforeBackslash("C:\\t\\u\\v", 2, '\\'), 4);
  EXPECT_EQ(PrefixBeforeBackslash("C:\\t\\u\\v", 4, '\\'), 8);
  // Both leading backslashes count, so the fourth one ends the share name.
  EXPECT_EQ(PrefixBeforeBackslash("\\\\srv\\share\\x", 4, '\\'), 11);
  EXPECT_EQ(PrefixBeforeBackslash("/t/u", 2, '/'), 2);
}

TEST(PathHelpers, PathKind) {
  // 2 stands for a full path, 1 for a relative path with a folder and 0 for a bare name.
  EXPECT_EQ(PathKind("C:\\x.zip", '\\'), 2);
  EXPECT_EQ(PathKind("\\\\srv\\share\\x.zip", '\\'), 2);
  EXPECT_EQ(PathKind("dir\\x.zip", '\\'), 1);
  EXPECT_EQ(PathKind("dir/x.zip", '\\'), 1);
  EXPECT_EQ(PathKind("x.zip", '\\'), 0);
  EXPECT_EQ(PathKind("/dir/x.zip", '/'), 2);
  EXPECT_EQ(PathKind("dir/x.zip", '/'), 1);
  EXPECT_EQ(PathKind("x.zip", '/'), 0);
  EXPECT_EQ(PathKind("c:x.zip", '/'), 0);
}

TEST(PathHelpers, Rewrites) {
  std::string path = "C:\\a\\b.txt";
  StripDrive(path, '\\');
  EXPECT_EQ(path, "a\\b.txt");
  path = "\\\\srv\\share\\x\\y";
  StripDrive(path, '\\');
  EXPECT_EQ(path, "x\\y");

  path = "..\\..\\a\\..\\b";
  // Only the leading steps go; the one after a stays.
  StripLeadingDotDot(path, '\\');
  EXPECT_EQ(path, "a\\..\\b");
  path = "../x";
  StripLeadingDotDot(path, '/');
  EXPECT_EQ(path, "x");

  std::string text = "a/b/c";
  SlashesToBackslashes(text, '\\');
  EXPECT_EQ(text, "a\\b\\c");
  text = "a/b";
  SlashesToBackslashes(text, '/');
  EXPECT_EQ(text, "a/b");

  EXPECT_EQ(WithTrailingBackslash("", '\\'), "");
  // A backslash after a bare drive would change its meaning from the current folder on C: to the
  // root.
  EXPECT_EQ(WithTrailingBackslash("C:", '\\'), "C:");
  EXPECT_EQ(WithTrailingBackslash("C:\\a", '\\'), "C:\\a\\");
  EXPECT_EQ(WithTrailingBackslash("C:\\a\\", '\\'), "C:\\a\\");
  EXPECT_EQ(WithTrailingBackslash("/a", '/'), "/a/");
  EXPECT_EQ(WithTrailingBackslash("/a/", '/'), "/a/");
}

TEST(NextVolumeExtension, Cases) {
  const struct {
    const char* name;
    uint16_t volume;
    const char* expected;
  } cases[] = {
      {"archive.zip", 0, "archive.z01"},
      {"archive.zip", 98, "archive.z99"},
      {"archive.zip", 99, "archive.z00"},
      {"archive.zip", 199, "archive.z00"},
      {"archive", 4, "archive.05"},
      {"ARCHIVE.Z01", 1, "ARCHIVE.Z02"},
      {"a.b.zip", 2, "a.b.z03"},
      {"x.longext", 0, "x.l01"},
      {"x.", 0, "x.01"},
      {"dir.d/archive", 0, "dir.d/archive.01"},
  };
  // The number is the volume plus one, cut to two digits: 98 gives 99, while 99 and 199 both give
  // 00. The first letter of the old extension stays, so .longext becomes .l01, and a name without
  // an extension gets digits only. A dot in a folder name does not count as an extension.
  for (const auto& c : cases) {
    std::string name = c.name;
    NextVolumeExtension(name, c.volume, '/');
    EXPECT_EQ(name, c.expected) << c.name << " volume " << c.volume;
  }
  std::string windowsName = "C:\\dir.d\\archive";
  NextVolumeExtension(windowsName, 0, '\\');
  EXPECT_EQ(windowsName, "C:\\dir.d\\archive.01");
}
