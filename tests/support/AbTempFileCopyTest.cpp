// POSIX: a temporary file stream copied through its own descriptor.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "support/AbTempFileStream.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

// The copy goes through the stream's own open descriptor, so it could easily disturb the stream's
// position; every position check here guards against that.
TEST(TempFileCopy, CopyingThroughTheHandleLeavesTheStreamWhereItWas) {
  testcommon::TempFolder scratch;
  TAbTempFileStream temp(true, scratch.Path());
  EXPECT_EQ(temp.FileName().rfind(scratch / "VMS", 0), 0u) << temp.FileName();
  EXPECT_EQ(temp.Position(), 0);
  temp.WriteBuffer("hello world", 11);
  EXPECT_EQ(temp.Position(), 11);
  temp.SetPosition(3);
  bool finished = false;
  // The stream stands at byte 3 of 11, yet the target must receive all 11 bytes.
  ASSERT_TRUE(CopyOpenFileOver(
      temp.Handle(), scratch / "target", [](TFileHandle) {}, finished));
  EXPECT_EQ(ReadFile(scratch / "target"), "hello world");
  EXPECT_EQ(temp.Position(), 3);
  char rest[8] = {};
  // Eleven bytes less the three skipped leaves exactly eight, so this read ends at the end of the
  // file and the write below appends.
  temp.ReadBuffer(rest, 8);
  EXPECT_EQ(std::string(rest, 8), "lo world");
  // Writing on after the copy still extends the same file.
  temp.WriteBuffer("!", 1);
  EXPECT_EQ(temp.Size(), 12);
  // Take the name before closing, because closing must delete the file.
  const std::string name = temp.FileName();
  temp.Close();
  EXPECT_FALSE(FileExists(name));
}

#endif  // _WIN32
