// POSIX: the output folder held between files: what taking it finds, that the
// same folder is kept rather than opened again and another one replaces it,
// and that a file is only ever created where the held folder's path leads
// now, without links: a held folder renamed, removed or swapped for a link
// makes the creation fail instead of landing outside the base folder.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/OutputFolder.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/FolderFoundName.h"
#include "tests/platform/LookUpTree.h"

namespace {

// The folder (device and inode) that a descriptor stands for.
std::pair<dev_t, ino_t> IdentityOf(TFileHandle handle) {
  struct stat info {};
  EXPECT_EQ(fstat(static_cast<int>(handle), &info), 0);
  return {info.st_dev, info.st_ino};
}

std::pair<dev_t, ino_t> IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_dev, info.st_ino};
}

// Writes through a descriptor that CreateIn gave and closes it.
void WriteAndClose(TFileHandle handle, const std::string& text) {
  ASSERT_GE(handle, 0) << std::strerror(errno);
  ASSERT_EQ(write(static_cast<int>(handle), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(static_cast<int>(handle));
}

bool Openat2Available(const std::string& base) {
  TOutputFolder probe;
  return probe.Hold(base, base) == TFolderFound::Existing;
}

}  // namespace

TEST(OutputFolderHold, WhatTakingAFolderFinds) {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "base";
  ASSERT_TRUE(MakeLookUpTree(scratch, "/link"));
  if (!Openat2Available(base)) GTEST_SKIP() << "this system has no link-refusing look-up; nothing is ever held";

  struct Case {
    std::string Base, Folder;
    TFolderFound Found;
  };
  // Each case with the base folder named by its path and through a link: the
  // base folder's own path is the caller's and may go through links.
  for (const std::string& b : {base, scratch / "base-link"}) {
    const Case cases[] = {
        {b, b, TFolderFound::Existing},
        {b, b + "/real", TFolderFound::Existing},
        {b, b + "//real/./deeper/", TFolderFound::Existing},
        {b, b + "/missing", TFolderFound::Missing},
        {b, b + "/real/missing/more", TFolderFound::Missing},
        {b, b + "/real/file", TFolderFound::Unknown},
        {b, b + "/real/file/below", TFolderFound::Unknown},
        {b, b + "/link", TFolderFound::Unknown},
        {b, b + "/link/x", TFolderFound::Unknown},
        {b, b + "-other", TFolderFound::Unknown},  // not below the base folder
        {b, scratch.Path(), TFolderFound::Unknown},
        {"", b + "/real", TFolderFound::Unknown},
    };
    for (const Case& c : cases) {
      TOutputFolder folder;
      EXPECT_STREQ(NameOf(folder.Hold(c.Base, c.Folder)), NameOf(c.Found)) << c.Base << " | " << c.Folder;
      EXPECT_EQ(folder.Holds(c.Folder), c.Found == TFolderFound::Existing) << c.Folder;
      if (c.Found == TFolderFound::Existing) {
        EXPECT_EQ(IdentityOf(folder.Handle()), IdentityOf(c.Folder)) << c.Folder;
      } else {
        EXPECT_EQ(folder.Handle(), -1) << c.Folder;
      }
    }
  }
}

TEST(OutputFolderHold, TheSameFolderIsKeptAndAnotherReplacesIt) {
  testcommon::TempFolder scratch;
  const std::string base = scratch.Path();
  ASSERT_TRUE(CreateDir(base + "/a"));
  ASSERT_TRUE(CreateDir(base + "/b"));
  if (!Openat2Available(base)) GTEST_SKIP() << "this system has no link-refusing look-up; nothing is ever held";

  TOutputFolder folder;
  ASSERT_EQ(folder.Hold(base, base + "/a"), TFolderFound::Existing);
  const TFileHandle first = folder.Handle();
  EXPECT_TRUE(folder.Holds(base + "/a"));
  EXPECT_FALSE(folder.Holds(base + "/b"));
  EXPECT_FALSE(folder.Holds(base + "/a/"));  // the text is compared, as the output path rule makes it

  // Names right in the held folder are found; deeper ones, the folder itself
  // and other folders are not.
  const struct {
    std::string Path;
    bool InHeld;
    std::string Name;
  } names[] = {
      {base + "/a/x.txt", true, "x.txt"},
      {base + "/a/sub/x.txt", false, ""},
      {base + "/a/", false, ""},
      {base + "/a", false, ""},
      {base + "/ab/x.txt", false, ""},
      {base + "/b/x.txt", false, ""},
      {base + "/a/.hidden", true, ".hidden"},
  };
  for (const auto& n : names) {
    std::string name = "untouched";
    EXPECT_EQ(folder.NameInHeld(n.Path, name), n.InHeld) << n.Path;
    EXPECT_EQ(name, n.InHeld ? n.Name : "untouched") << n.Path;
  }

  testcommon::WriteFile(base + "/a/old.txt", "old");
  ASSERT_TRUE(CreateDir(base + "/a/sub"));
  EXPECT_TRUE(folder.FileExistsIn("old.txt"));
  EXPECT_FALSE(folder.FileExistsIn("new.txt"));
  EXPECT_FALSE(folder.FileExistsIn("sub"));  // a folder is no file
  WriteAndClose(folder.CreateIn("in-a.txt"), "a");
  EXPECT_EQ(testcommon::ReadFile(base + "/a/in-a.txt"), "a");
  // Questions and files in the held folder keep the very same descriptor.
  EXPECT_EQ(folder.Handle(), first);
  EXPECT_TRUE(folder.Holds(base + "/a"));

  // Taking another folder lets the first go; taking it again opens it anew.
  ASSERT_EQ(folder.Hold(base, base + "/b"), TFolderFound::Existing);
  EXPECT_FALSE(folder.Holds(base + "/a"));
  EXPECT_EQ(IdentityOf(folder.Handle()), IdentityOf(base + "/b"));
  EXPECT_FALSE(folder.FileExistsIn("old.txt"));
  WriteAndClose(folder.CreateIn("in-b.txt"), "b");
  EXPECT_EQ(testcommon::ReadFile(base + "/b/in-b.txt"), "b");
  ASSERT_EQ(folder.Hold(base, base + "/a"), TFolderFound::Existing);
  EXPECT_EQ(IdentityOf(folder.Handle()), IdentityOf(base + "/a"));

  // A folder that cannot be taken leaves nothing held.
  EXPECT_EQ(folder.Hold(base, base + "/missing"), TFolderFound::Missing);
  EXPECT_FALSE(folder.Holds(base + "/a"));
  std::string name;
  EXPECT_FALSE(folder.NameInHeld(base + "/a/x.txt", name));
  folder.Reset();
  EXPECT_EQ(folder.Handle(), -1);
}

TEST(OutputFolderHold, FilesAreCreatedOnlyWhereTheHeldPathLeadsNow) {
  enum Change {
    Nothing,
    RenamedAway,
    Removed,
    SwappedForLink,
    ParentSwappedForLink,
    ReplacedByAnother,
    LinkAtName,
    FileAtName
  };
  const struct {
    Change What;
    const char* Label;
    int Error;  // 0: created in the folder
  } cases[] = {
      {Nothing, "untouched", 0},
      {RenamedAway, "held folder renamed out of the base folder", ENOENT},
      {Removed, "held folder removed", ENOENT},
      {SwappedForLink, "held folder swapped for a link to where it went", ELOOP},
      {ParentSwappedForLink, "a folder above it swapped for a link to where it went", ELOOP},
      {ReplacedByAnother, "held folder replaced by another folder (the file lands there)", 0},
      {LinkAtName, "a link at the name (never followed)", EEXIST},
      {FileAtName, "a file at the name", EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    testcommon::TempFolder scratch;
    const std::string base = scratch / "base";
    const std::string outside = scratch / "outside";
    ASSERT_TRUE(CreateDir(base));
    ASSERT_TRUE(CreateDir(base + "/p"));
    ASSERT_TRUE(CreateDir(base + "/p/held"));
    ASSERT_TRUE(CreateDir(outside));
    if (!Openat2Available(base)) GTEST_SKIP() << "this system has no link-refusing look-up; nothing is ever held";

    TOutputFolder folder;
    ASSERT_EQ(folder.Hold(base, base + "/p/held"), TFolderFound::Existing);
    WriteAndClose(folder.CreateIn("first.txt"), "first");

    switch (c.What) {
      case Nothing: break;
      case RenamedAway: ASSERT_EQ(std::rename((base + "/p/held").c_str(), (outside + "/held").c_str()), 0); break;
      case Removed: testcommon::RemoveTree(base + "/p/held"); break;
      case SwappedForLink:
        ASSERT_EQ(std::rename((base + "/p/held").c_str(), (outside + "/held").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/held").c_str(), (base + "/p/held").c_str()), 0);
        break;
      case ParentSwappedForLink:
        ASSERT_EQ(std::rename((base + "/p").c_str(), (outside + "/p").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/p").c_str(), (base + "/p").c_str()), 0);
        break;
      case ReplacedByAnother:
        ASSERT_EQ(std::rename((base + "/p/held").c_str(), (outside + "/held").c_str()), 0);
        ASSERT_TRUE(CreateDir(base + "/p/held"));
        break;
      case LinkAtName:
        ASSERT_EQ(symlink((outside + "/second.txt").c_str(), (base + "/p/held/second.txt").c_str()), 0);
        break;
      case FileAtName: testcommon::WriteFile(base + "/p/held/second.txt", "stood there"); break;
    }

    errno = 0;
    const TFileHandle second = folder.CreateIn("second.txt");
    if (c.Error == 0) {
      WriteAndClose(second, "second");
      EXPECT_EQ(testcommon::ReadFile(base + "/p/held/second.txt"), "second");
      EXPECT_TRUE(folder.RemoveIn("second.txt"));
      EXPECT_FALSE(testcommon::TryReadFile(base + "/p/held/second.txt").has_value());
    } else {
      EXPECT_EQ(second, -1);
      EXPECT_EQ(errno, c.Error) << std::strerror(errno);
    }
    // Whatever moved, nothing new appeared outside the base folder.
    EXPECT_FALSE(testcommon::TryReadFile(outside + "/second.txt").has_value());
    EXPECT_FALSE(testcommon::TryReadFile(outside + "/held/second.txt").has_value());
    EXPECT_FALSE(testcommon::TryReadFile(outside + "/p/held/second.txt").has_value());
    if (c.What == FileAtName) {
      EXPECT_EQ(testcommon::ReadFile(base + "/p/held/second.txt"), "stood there");
    }
    // Reopen gives the held folder again only when it still stands at its
    // path: another folder there is not the one whose names were looked at.
    errno = 0;
    const TFileHandle again = folder.Reopen();
    const bool stillThere = c.What == Nothing || c.What == LinkAtName || c.What == FileAtName;
    EXPECT_EQ(again >= 0, stillThere);
    if (c.What == ReplacedByAnother) {
      EXPECT_EQ(errno, ESTALE);
    }
    if (again >= 0) {
      EXPECT_EQ(IdentityOf(again), IdentityOf(base + "/p/held"));
      close(static_cast<int>(again));
    }
  }
}

#endif  // _WIN32
