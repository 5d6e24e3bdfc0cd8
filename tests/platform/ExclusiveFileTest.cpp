// The journal's file: created only where nothing stands, and held by one
// opener at a time.
#include <gtest/gtest.h>

#include "platform/DurableFiles.h"
#include "platform/FileHandle.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

// The first half meets a taken name: the open must fail and leave the other content alone.
TEST(ExclusiveFile, CreatesOnlyWhereNothingStands) {
  testcommon::TempFolder folder("exclusive");
  const std::string path = folder / "journal";
  testcommon::WriteFile(path, "another process's journal");
  // Starts as true so that the check below proves the call sets it: a taken name is a failure, but
  // not a held file.
  bool held = true;
  EXPECT_EQ(OpenExclusiveFile(path, true, held), InvalidFileHandle);
  EXPECT_FALSE(held);
  EXPECT_EQ(testcommon::ReadFile(path), "another process's journal");

  const std::string fresh = folder / "fresh";
  const TFileHandle created = OpenExclusiveFile(fresh, true, held);
  ASSERT_NE(created, InvalidFileHandle);
  EXPECT_FALSE(held);
  FileClose(created);
  EXPECT_EQ(testcommon::ReadFile(fresh), "");
}

TEST(ExclusiveFile, IsHeldByOneOpenerAtATime) {
  testcommon::TempFolder folder("exclusive");
  const std::string path = folder / "journal";
  bool held = true;
  const TFileHandle first = OpenExclusiveFile(path, true, held);
  ASSERT_NE(first, InvalidFileHandle);
  // The second opener does not ask to create, so the only obstacle is the first handle. The flag
  // tells this failure from a taken name.
  EXPECT_EQ(OpenExclusiveFile(path, false, held), InvalidFileHandle);
  EXPECT_TRUE(held);
  // The hold ends with the handle, so the same open now succeeds.
  FileClose(first);
  const TFileHandle second = OpenExclusiveFile(path, false, held);
  EXPECT_NE(second, InvalidFileHandle);
  FileClose(second);
}
