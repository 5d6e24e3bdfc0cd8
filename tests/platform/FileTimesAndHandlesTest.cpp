// POSIX behaviour of the platform services (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/FileAttributes.h"
#include "platform/FileHandle.h"
#include "platform/FileTimes.h"
#include "platform/Process.h"
#include "platform/Stream.h"
#include "tests/common/TempFolder.h"

TEST(FileTimes, SetAndReadBackAsLocalTime) {
  testcommon::TempFolder scratch;
  const std::string name = scratch / "timed";
  std::ofstream(name) << "x";
  // January, December and July dates, so that in a zone with summer time both offsets are used.
  const TLocalDateTime cases[] = {{1980, 1, 1, 0, 0, 0}, {1999, 12, 31, 23, 59, 58}, {2024, 7, 1, 12, 30, 10}};
  for (const TLocalDateTime& when : cases) {
    // Zero means success here, whereas the reading function answers true.
    ASSERT_EQ(SetFileLastWriteLocal(name, when), 0);
    TLocalDateTime back;
    ASSERT_TRUE(GetFileLastWriteLocal(name, back));
    EXPECT_EQ(back.Year, when.Year);
    EXPECT_EQ(back.Month, when.Month);
    EXPECT_EQ(back.Day, when.Day);
    EXPECT_EQ(back.Hour, when.Hour);
    EXPECT_EQ(back.Minute, when.Minute);
    EXPECT_EQ(back.Second, when.Second);
  }
  // A missing file gives an error from the setter and false from the getter.
  EXPECT_NE(SetFileLastWriteLocal(scratch / "missing", cases[0]), 0);
  TLocalDateTime ignored;
  EXPECT_FALSE(GetFileLastWriteLocal(scratch / "missing", ignored));
}

TEST(FileAttributes, RefusesWhatIsNoRegularFile) {
  testcommon::TempFolder scratch;
  // 0x01 asks for read-only. Applied to a folder it would take away the right to create or remove
  // anything inside, so the call must fail and leave the mode alone.
  EXPECT_NE(SetEntryAttributes(scratch.Path(), 0x01), 0);
  EXPECT_NE(SetEntryAttributes(scratch / "missing", 0x01), 0);
  struct stat info {};
  ASSERT_EQ(stat(scratch.Path().c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);  // the folder kept its write permission
}

TEST(FileHandle, OpenReadWriteSeekFlush) {
  testcommon::TempFolder scratch;
  const std::string name = scratch / "handle";
  // Opening does not create: the name stays missing until FileCreate makes it.
  EXPECT_EQ(FileOpen(name, fmOpenReadWrite), InvalidFileHandle);
  const TFileHandle created = FileCreate(name);
  ASSERT_NE(created, InvalidFileHandle);
  EXPECT_EQ(FileWrite(created, "hello world", 11), 11);
  EXPECT_TRUE(FileFlush(created));
  // The write left the position at 11, so without this seek the read would find nothing.
  EXPECT_EQ(FileSeek(created, 6, soFromBeginning), 6);
  char buffer[16] = {};
  // From 6 to the end of 11 bytes there are 5, so asking for 16 gives a short count and no error.
  EXPECT_EQ(FileRead(created, buffer, 16), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(FileSeek(created, -5, soFromEnd), 6);
  // An origin that is none of the three known ones is refused with -1.
  EXPECT_EQ(FileSeek(created, 0, 7), -1);
  FileClose(created);

  const TFileHandle readOnly = FileOpen(name, fmOpenRead | fmShareDenyNone);
  ASSERT_NE(readOnly, InvalidFileHandle);
  // The handle was opened for reading only, so the write fails with -1 rather than a count of 0.
  EXPECT_EQ(FileWrite(readOnly, "x", 1), -1);
  FileClose(readOnly);
  EXPECT_FALSE(FileFlush(InvalidFileHandle));
}

TEST(Process, AnotherRunningThreadMakesTheProcessMultiThreaded) {
  // The sleep keeps the second thread alive while the first question is asked.
  std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  EXPECT_TRUE(IsMultiThreaded());
  other.join();
  // The answer does not go back after the join, so whatever runs later in this process also sees
  // true.
  EXPECT_TRUE(IsMultiThreaded());  // and it stays so
}

#endif  // _WIN32
