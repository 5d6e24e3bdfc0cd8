// Windows path rules on a real drive: folder chains below a drive, the
// updater's drive completion, and archives that must be named by a full path.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "archive/AbSpanSt.h"
#include "platform/Stream.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"
#include "tests/windows/WinTestSupport.h"

namespace {

class WindowsPaths : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeScratchFolder("paths");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { RemoveTree(root_); }
  std::string root_;
};

TEST_F(WindowsPaths, FolderChainsAreCreatedBelowTheDrive) {
  // Only the first folder exists; the rest is made from the outside in.
  ASSERT_TRUE(CreateDirectoryA((root_ + "\\t").c_str(), nullptr));
  ForceFolderChain(root_ + "\\t\\u\\v");
  EXPECT_TRUE(IsFolder(root_ + "\\t\\u"));
  EXPECT_TRUE(IsFolder(root_ + "\\t\\u\\v"));
  ForceFolderChain(root_ + "\\t\\u\\v");  // an existing chain is left alone
  EXPECT_TRUE(IsExistingFolder(root_ + "\\t\\u\\v"));
  EXPECT_FALSE(IsExistingFolder(root_ + "\\t\\*"));

  // A folder that cannot be made (a file stands in its way) raises the
  // input/output error with the system's error number.
  ASSERT_TRUE(TryWriteFile(root_ + "\\file", "x"));
  try {
    ForceFolderChain(root_ + "\\file\\sub");
    ADD_FAILURE() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_NE(error.ErrorCode, 0);
  }
}

TEST_F(WindowsPaths, ArchivesNeedAFullPath) {
  const std::string archive = root_ + "\\a.zip";
  ASSERT_TRUE(TryWriteFile(archive, "PK"));
  char saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
  for (const char* name : {"a.zip", ".\\a.zip"}) {
    SCOPED_TRACE(name);
    try {
      TAbSpanStream stream(name, 0, mkLocal, fmOpenRead | fmShareDenyNone);
      ADD_FAILURE() << "opened without a full path";
    } catch (const EAbException& error) {
      EXPECT_EQ(error.Message, "Full Path Required");
    }
  }
  SetCurrentDirectoryA(saved);
  // A drive letter makes a full path.
  TAbSpanStream stream(archive, 0, mkLocal, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(stream.Size(), 2);
}

}  // namespace
