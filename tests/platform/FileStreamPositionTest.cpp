// POSIX: the file stream keeps its position itself; it must always agree with
// where the file really stands.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "tests/common/TempFolder.h"

namespace {

// One step applied to a file stream and to a memory stream, which serves as
// the model of what every stream must answer.
struct Step {
  enum Kind { Write, Read, Seek, SetSize } What;
  // The meaning depends on What. A seek may be negative, while a read or write uses the value as a
  // buffer size and must not be.
  int64_t Value;  // bytes to write or read, seek offset, new size
  int Origin = soFromBeginning;
};

// Reads the whole stream from its start and leaves the position at the end. An empty stream skips
// the read. The length goes through int32_t, so this suits small test streams only.
std::string ReadAll(TStream& stream) {
  const int64_t size = stream.Size();
  std::string bytes(static_cast<size_t>(size), '\0');
  stream.SetPosition(0);
  if (size > 0) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
  return bytes;
}

}  // namespace

TEST(FileStreamPosition, FollowsWritesReadsSeeksAndSizeChangesLikeTheMemoryStream) {
  // Each step starts from the position and size that the earlier ones left, so inserting or moving
  // one changes what the later ones test. For example, writing 3 bytes at 20 makes the size 23.
  // Six before the end is then 17, and the read of 100 gets 6 bytes and stops at 23.
  const std::vector<Step> steps = {
      {Step::Write, 10},
      {Step::Seek, 0, soFromCurrent},
      {Step::Seek, 4},
      {Step::Read, 3},
      {Step::Seek, 4},
      {Step::Seek, -2, soFromCurrent},
      {Step::Write, 5},
      {Step::Seek, 20},
      {Step::Write, 3},  // extends past a gap
      {Step::Seek, -6, soFromEnd},
      {Step::Read, 100},
      {Step::Read, 4},  // at the end
      {Step::Seek, 40},
      {Step::Read, 2},
      {Step::Seek, -1},  // refused
      {Step::SetSize, 8},
      {Step::Seek, 0, soFromCurrent},
      {Step::Write, 2},
      {Step::Seek, 2},
      {Step::SetSize, 30},
      {Step::Seek, 0, soFromEnd},
      {Step::Write, 1},
      {Step::Seek, 7, soFromCurrent},
      {Step::Seek, 0, 9},  // unknown origin
  };
  testcommon::TempFolder scratch;
  TFileStream file(scratch / "stream", fmCreate);
  TMemoryStream model;
  // Every write step uses the next letter, so bytes that land in the wrong place show up in the
  // final comparison of contents.
  char fill = 'a';
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.What) {
      case Step::Write: {
        const std::string bytes(static_cast<size_t>(step.Value), fill++);
        EXPECT_EQ(file.Write(bytes.data(), static_cast<int32_t>(step.Value)),
                  model.Write(bytes.data(), static_cast<int32_t>(step.Value)))
            << i;
        break;
      }
      case Step::Read: {
        std::vector<char> got(static_cast<size_t>(step.Value)), expected(got.size());
        const int32_t n = file.Read(got.data(), static_cast<int32_t>(step.Value));
        // The count must agree before the bytes are compared, because only the first n bytes of
        // the two buffers were filled by the reads.
        ASSERT_EQ(n, model.Read(expected.data(), static_cast<int32_t>(step.Value))) << i;
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), static_cast<size_t>(n)), 0) << i;
        break;
      }
      case Step::Seek: {
        // The model moves first, and its answer decides what the file has to do.
        const int64_t expected = model.Seek(step.Value, step.Origin);
        // The memory stream accepts a negative position; a file refuses it and stays.
        if (expected < 0) {
          // Puts the model back to where the file stands before the file is asked to seek. At the
          // seek to -1 both stand at 40: the model goes to -1 and back to 40, and the file must
          // answer -1. A file that moved all the same would then fail the position check below.
          model.Seek(file.Position(), soFromBeginning);
          EXPECT_EQ(file.Seek(step.Value, step.Origin), -1) << i;
        } else {
          EXPECT_EQ(file.Seek(step.Value, step.Origin), expected) << i;
        }
        break;
      }
      case Step::SetSize:
        file.SetSize(step.Value);
        model.SetSize(step.Value);
        break;
    }
    // Checked after every step and fatal, since later steps would only repeat the first
    // disagreement.
    ASSERT_EQ(file.Position(), model.Position()) << "after step " << i;
    ASSERT_EQ(file.Size(), model.Size()) << "after step " << i;
  }
  // Compares the contents too, including the bytes in the gap and those added by growing the file.
  EXPECT_EQ(ReadAll(file), ReadAll(model));
}

TEST(FileStreamPosition, AHandleUsedDirectlyMovesWhatTheStreamReports) {
  testcommon::TempFolder scratch;
  TFileStream file(scratch / "direct", fmCreate);
  file.WriteBuffer("0123456789", 10);
  EXPECT_EQ(file.Position(), 10);
  const int fd = static_cast<int>(file.Handle());
  // Moves the descriptor behind the stream's back; the stream must report 2, not the 10 it reached
  // by writing.
  ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(file.Position(), 2);
  char byte = 0;
  ASSERT_EQ(read(fd, &byte, 1), 1);  // the holder reads on its own
  EXPECT_EQ(file.Position(), 3);
  // The stream's own read has to go on from 3, where the direct read left the file, so it gets the
  // character '3'.
  file.ReadBuffer(&byte, 1);
  EXPECT_EQ(byte, '3');
  // The stream last stood at 4 and the file is now at 0. Skipping the seek to 4 as already done
  // would leave the file at 0.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  // A seek to the position the stream last knew must still move the file.
  EXPECT_EQ(file.Seek(4, soFromBeginning), 4);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4);
  // Overwrites the bytes at 4 and 5, so the position becomes 6 while the size stays 10.
  ASSERT_EQ(write(fd, "xy", 2), 2);
  EXPECT_EQ(file.Position(), 6);
  EXPECT_EQ(file.Size(), 10);
}

TEST(FileStreamPosition, AnAdoptedHandleStartsWhereTheFileStandsOrWhereTheCallerSays) {
  testcommon::TempFolder scratch;
  const std::string name = scratch / "adopted";
  {
    // The inner scope ends this stream before the file is opened again by name.
    TFileStream create(name, fmCreate);
    create.WriteBuffer("abcdef", 6);
  }
  const int unknown = open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(unknown, 0);
  ASSERT_EQ(lseek(unknown, 3, SEEK_SET), 3);
  // Without a stated position the stream has to find out where the descriptor stands, here at 3,
  // so the next three bytes are "def".
  TFileStream fromUnknown(name, TFileStream::OpenHandle{unknown});
  EXPECT_EQ(fromUnknown.Position(), 3);
  char bytes[3] = {};
  fromUnknown.ReadBuffer(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "def");
  EXPECT_EQ(fromUnknown.Position(), 6);

  const int known = open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(known, 0);
  // The second value is the caller's word for the position. It is true here because a newly opened
  // file stands at 0.
  TFileStream fromKnown(name, TFileStream::OpenHandle{known, 0});
  EXPECT_EQ(fromKnown.Position(), 0);
  fromKnown.ReadBuffer(bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), "ab");
  // One before the end of six bytes is position 5, the 'f'.
  EXPECT_EQ(fromKnown.Seek(-1, soFromEnd), 5);
  fromKnown.ReadBuffer(bytes, 1);
  EXPECT_EQ(bytes[0], 'f');
}

TEST(FileStreamPosition, APipeHasNoPositionButReadsInOrder) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "pipe", 4), 4);
  // With the write end closed, the reader meets the end of the data after four bytes instead of
  // waiting for more.
  close(ends[1]);
  TFileStream stream("pipe", TFileStream::OpenHandle{ends[0]});
  // A pipe cannot seek, so -1 stands for no position, and reading must not turn it into a count.
  EXPECT_EQ(stream.Position(), -1);
  char bytes[4] = {};
  EXPECT_EQ(stream.Read(bytes, 2), 2);
  EXPECT_EQ(stream.Position(), -1);
  // Eight bytes are asked for but two are left, so the count is short.
  EXPECT_EQ(stream.Read(bytes + 2, 8), 2);
  EXPECT_EQ(std::string(bytes, 4), "pipe");
}

#endif  // _WIN32
