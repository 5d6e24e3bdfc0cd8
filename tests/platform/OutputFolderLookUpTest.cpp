// POSIX: what the search for links among the folders of an output path learns
// about the folder itself (existing, missing, or not known for sure), by its
// one link-refusing look-up and by the walk over the components that takes
// over when a link stands anywhere on the path.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/FolderFoundName.h"
#include "tests/platform/LookUpTree.h"

TEST(OutputFolderLookUp, FirstLinkBelowTellsWhatStandsAtTheFolder) {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "base";
  ASSERT_TRUE(MakeLookUpTree(scratch, "/real/inner"));

  struct Case {
    std::string Base, Folder, Link;
    TFolderFound Found;
  };
  // Each case twice: with the base folder named by its path (one look-up
  // answers) and through a link (the walk answers).
  std::vector<Case> cases;
  for (const std::string& b : {base, scratch / "base-link"}) {
    const std::vector<Case> some = {
        {b, b, "", TFolderFound::Unknown},  // the base folder itself is not looked at
        {b, b + "/real", "", TFolderFound::Existing},
        {b, b + "/real/deeper", "", TFolderFound::Existing},
        {b, b + "//real/./deeper", "", TFolderFound::Existing},
        {b, b + "/missing", "", TFolderFound::Missing},
        {b, b + "/real/deeper/missing/more", "", TFolderFound::Missing},
        {b, b + "/real/file", "", TFolderFound::Unknown},  // a file: no folder, but not missing either
        {b, b + "/real/file/below", "", TFolderFound::Missing},
        {b, b + "/real/inner", b + "/real/inner", TFolderFound::Unknown},
        {b, b + "/real/inner/x", b + "/real/inner", TFolderFound::Unknown},
    };
    cases.insert(cases.end(), some.begin(), some.end());
  }
  for (const Case& c : cases) {
    TFolderFound found = TFolderFound::Existing;
    EXPECT_EQ(FirstLinkBelow(c.Base, c.Folder, found), c.Link) << c.Folder;
    EXPECT_STREQ(NameOf(found), NameOf(c.Found)) << c.Folder;
    EXPECT_EQ(FirstLinkBelow(c.Base, c.Folder), c.Link) << c.Folder;
  }
}

TEST(OutputFolderLookUp, OneLookUpRefusesEveryLinkOnThePath) {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "base";
  ASSERT_TRUE(CreateDir(base));
  ASSERT_TRUE(CreateDir(base + "/real"));
  ASSERT_TRUE(CreateDir(scratch / "elsewhere"));
  testcommon::WriteFile(base + "/file", "f");
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), (base + "/link").c_str()), 0);
  ASSERT_EQ(symlink((scratch / "nothing").c_str(), (base + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink(base.c_str(), (scratch / "base-link").c_str()), 0);
  if (LookUpFolderWithoutLinks(base + "/real") == TFolderFound::Unknown)
    GTEST_SKIP() << "this system has no link-refusing look-up; the walk does all the work";

  const struct {
    std::string Folder;
    TFolderFound Found;
  } cases[] = {
      {base + "/real", TFolderFound::Existing},
      {base + "/missing", TFolderFound::Missing},
      {base + "/missing/more", TFolderFound::Missing},
      {base + "/link", TFolderFound::Unknown},
      {base + "/link/missing", TFolderFound::Unknown},
      {base + "/dangling", TFolderFound::Unknown},
      {base + "/dangling/x", TFolderFound::Unknown},
      {base + "/file", TFolderFound::Unknown},
      {scratch / "base-link/real", TFolderFound::Unknown},
      {"", TFolderFound::Unknown},
  };
  for (const auto& c : cases) EXPECT_STREQ(NameOf(LookUpFolderWithoutLinks(c.Folder)), NameOf(c.Found)) << c.Folder;
}

#endif  // _WIN32
