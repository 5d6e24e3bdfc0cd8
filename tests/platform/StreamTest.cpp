/*
 * Pins down how memory and file streams move bytes around one shared position. Reads, writes and
 * seeks each start from or change that position, so most tests write first, then move it, then
 * look at what a read returns. Read reports a short count at the end, while ReadBuffer raises when
 * it cannot deliver everything.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Stream.h"
#include "platform/SysUtils.h"

TEST(MemoryStream, WriteBeyondEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.WriteBuffer("ab", 2);
  // Seeking past the end is allowed. The later write at 5 makes the size 6 and zeroes bytes 2 to
  // 4.
  stream.Seek(5, soFromBeginning);
  stream.WriteBuffer("z", 1);
  ASSERT_EQ(stream.Size(), 6);
  EXPECT_EQ(std::memcmp(stream.Memory(), "ab\0\0\0z", 6), 0);
}

TEST(MemoryStream, ReadStopsAtTheEndAndReadBufferRaises) {
  TMemoryStream stream;
  stream.WriteBuffer("hello", 5);
  stream.SetPosition(3);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  EXPECT_EQ(stream.Read(buffer, 8), 0);
  // One byte is left at position 4 of 5, so a demand for two must raise.
  stream.SetPosition(4);
  EXPECT_THROW(stream.ReadBuffer(buffer, 2), EReadError);
}

TEST(MemoryStream, SetSizeTruncatesAndClampsThePosition) {
  TMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  // The position stood at 10 after the write and is pulled back to the new end.
  stream.SetSize(4);
  EXPECT_EQ(stream.Size(), 4);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(stream.Seek(0, 7), -1) << "an unknown origin is refused";
}

TEST(FileStream, CreateWriteReopenAndCopy) {
  const std::string name = testing::TempDir() + "/orvade_filestream_test.bin";
  {
    TFileStream file(name, fmCreate);
    file.WriteBuffer("payload", 7);
    EXPECT_EQ(file.Size(), 7);
  }
  TFileStream file(name, fmOpenRead | fmShareDenyWrite);
  TMemoryStream copy;
  // A count of 0 copies the whole source, and leaves it at its end, as the read below confirms.
  EXPECT_EQ(copy.CopyFrom(file, 0), 7);
  EXPECT_EQ(std::memcmp(copy.Memory(), "payload", 7), 0);
  char extra;
  EXPECT_EQ(file.Read(&extra, 1), 0);
  std::remove(name.c_str());
}

TEST(FileStream, MissingFileAndUncreatableFileRaiseTheirClasses) {
  EXPECT_THROW(TFileStream("/nonexistent-folder/x.bin", fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream("/nonexistent-folder/x.bin", fmCreate), EFCreateError);
  try {
    TFileStream("/nonexistent-folder/x.bin", fmOpenRead);
  } catch (const EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot open file \"/nonexistent-folder/x.bin\""), std::string::npos);
  }
}

TEST(MemoryStream, ReadAtANegativePositionReadsNothing) {
  TMemoryStream stream;
  stream.WriteBuffer("data", 4);
  // The seek itself succeeds; Read has to guard against the negative position.
  EXPECT_EQ(stream.Seek(-5, soFromBeginning), -5);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
}
