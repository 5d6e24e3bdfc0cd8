// POSIX behaviour of the platform services (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

TEST(CopyFileOver, CopiesWholeFilesAndReplacesTheTarget) {
  testcommon::TempFolder scratch;
  std::mt19937 generator(3);
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{3 * 1024 * 1024 + 17}}) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(generator());
    WriteFile(scratch / "source", content);
    WriteFile(scratch / "target", std::string(5 * 1024 * 1024, 'o'));  // longer than any source
    ASSERT_TRUE(CopyFileOver(scratch / "source", scratch / "target")) << size;
    EXPECT_EQ(ReadFile(scratch / "target"), content) << size;
  }
  ASSERT_TRUE(CopyFileOver(scratch / "source", scratch / "new"));
  EXPECT_EQ(ReadFile(scratch / "new"), ReadFile(scratch / "source"));
}

TEST(CopyFileOver, FailsWithoutTouchingAnythingForBadNames) {
  testcommon::TempFolder scratch;
  WriteFile(scratch / "source", "data");
  EXPECT_FALSE(CopyFileOver(scratch / "missing", scratch / "target"));
  EXPECT_FALSE(FileExists(scratch / "target"));
  EXPECT_FALSE(CopyFileOver(scratch / "source", scratch / "no-folder/target"));
  EXPECT_FALSE(CopyFileOver(scratch.Path(), scratch / "target"));  // a folder is no file
  EXPECT_FALSE(FileExists(scratch / "target"));

  // Onto itself: refused, and the data survives. A link to it standing at the
  // target's name is replaced by a copy, never written through.
  ASSERT_EQ(symlink((scratch / "source").c_str(), (scratch / "link").c_str()), 0);
  EXPECT_FALSE(CopyFileOver(scratch / "source", scratch / "source"));
  EXPECT_TRUE(CopyFileOver(scratch / "source", scratch / "link"));
  EXPECT_FALSE(IsLink(scratch / "link"));
  EXPECT_EQ(ReadFile(scratch / "link"), "data");
  EXPECT_EQ(ReadFile(scratch / "source"), "data");
}

#endif  // _WIN32
