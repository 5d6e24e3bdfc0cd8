#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "platform/FileSystem.h"
#include "support/AbBitBkt.h"
#include "support/AbExcept.h"
#include "tests/common/TempFolder.h"
#include "support/AbSWStm.h"
#include "support/AbTempFileStream.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Assertions.h"

namespace {

using testcommon::ThrowsWithMessage;

// Bytes whose value changes with the offset, so that a misplaced byte shows.
std::vector<uint8_t> Pattern(size_t count, size_t start = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>((start + k) * 7 + (start + k) / 251);
  return bytes;
}

void WriteInPieces(TStream& stream, const std::vector<uint8_t>& bytes, size_t piece) {
  for (size_t done = 0; done < bytes.size(); done += piece) {
    const auto n = static_cast<int32_t>(std::min(piece, bytes.size() - done));
    ASSERT_EQ(stream.Write(bytes.data() + done, n), n);
  }
}

// Targets that refuse writes or seeks, to see the window report them.
class RefusingStream : public TMemoryStream {
public:
  int32_t Write(const void*, int32_t) override { return 0; }
};
class UnseekableStream : public TMemoryStream {
public:
  int64_t Seek(int64_t offset, int origin) override {
    return offset == 0 && origin != soFromEnd ? 0 : -1;  // only rewinding works
  }
};

}  // namespace

// ---- Bit bucket ---------------------------------------------------------------

TEST(BitBucket, CapacityFollowsTheBufferSize) {
  const struct {
    int32_t size, capacity;
  } cases[] = {{0, 33792}, {1000, 33792}, {4096, 5120}, {8192, 9216}, {32768, 33792}, {-5, 33792}};
  for (const auto& c : cases) EXPECT_EQ(TAbBitBucketStream(c.size).Capacity(), c.capacity) << c.size;
}

TEST(BitBucket, WriteLimitIsTheCapacity) {
  TAbBitBucketStream bucket(32768);
  std::vector<uint8_t> bytes(33793);
  EXPECT_EQ(bucket.Write(bytes.data(), 33792), 33792);
  EXPECT_TRUE(ThrowsWithMessage<EAbBBSWriteTooManyBytes>(
      [&] { bucket.Write(bytes.data(), 33793); }, "BBS: request to write too many bytes [33793]",
      [&](const EAbBBSWriteTooManyBytes& e) { EXPECT_EQ(e.ErrorCode, 43); }));
  EXPECT_EQ(bucket.Size(), 33792);
}

TEST(BitBucket, KeepsTheLastBytesAndSeeksOnlyWithinThem) {
  TAbBitBucketStream bucket(32768);
  const auto bytes = Pattern(100000);
  WriteInPieces(bucket, bytes, 7000);
  EXPECT_EQ(bucket.Size(), 100000);
  EXPECT_EQ(bucket.Position(), 100000);

  EXPECT_THROW(bucket.Seek(66208, soFromBeginning), EAbBBSSeekOutsideBuffer);
  EXPECT_EQ(bucket.Seek(66209, soFromBeginning), 66209);
  std::vector<uint8_t> back(33791);
  EXPECT_EQ(bucket.Read(back.data(), 33791), 33791);
  EXPECT_EQ(0, std::memcmp(back.data(), bytes.data() + 66209, back.size()));
  EXPECT_EQ(bucket.Position(), 100000);

  // Relative seeks and the end.
  EXPECT_EQ(bucket.Seek(-10, soFromCurrent), 99990);
  uint8_t ten[10];
  EXPECT_EQ(bucket.Read(ten, 10), 10);
  EXPECT_EQ(0, std::memcmp(ten, bytes.data() + 99990, 10));
  EXPECT_EQ(bucket.Seek(-1, soFromEnd), 99999);
  EXPECT_THROW(bucket.Seek(1, soFromEnd), EAbBBSSeekOutsideBuffer);
  EXPECT_EQ(bucket.Seek(0, soFromEnd), 100000);
}

TEST(BitBucket, NoShortReadsAndNothingBeforeTheFirstByte) {
  TAbBitBucketStream bucket(4096);
  uint8_t byte = 0;
  EXPECT_EQ(bucket.Read(&byte, 0), 0);
  EXPECT_TRUE(ThrowsWithMessage<EAbBBSReadTooManyBytes>(
      [&] { bucket.Read(&byte, 1); }, "BBS: request to read too many bytes [1]",
      [&](const EAbBBSReadTooManyBytes& e) { EXPECT_EQ(e.ErrorCode, 40); }));
  const auto bytes = Pattern(100);
  bucket.Write(bytes.data(), 100);
  EXPECT_THROW(bucket.Seek(-1, soFromBeginning), EAbBBSSeekOutsideBuffer);
  EXPECT_EQ(bucket.Seek(0, soFromBeginning), 0);
  std::vector<uint8_t> more(101);
  EXPECT_THROW(bucket.Read(more.data(), 101), EAbBBSReadTooManyBytes);
  EXPECT_THROW(bucket.Read(more.data(), 5121), EAbBBSReadTooManyBytes);
  EXPECT_EQ(bucket.Read(more.data(), 100), 100);
  EXPECT_EQ(0, std::memcmp(more.data(), bytes.data(), 100));
}

TEST(BitBucket, WritesAppendWhateverThePositionAndBadOriginsFail) {
  TAbBitBucketStream bucket(4096);
  const auto bytes = Pattern(20);
  bucket.Write(bytes.data(), 10);
  bucket.Seek(2, soFromBeginning);
  bucket.Write(bytes.data() + 10, 10);
  EXPECT_EQ(bucket.Size(), 20);
  EXPECT_EQ(bucket.Position(), 20);
  bucket.Seek(0, soFromBeginning);
  std::vector<uint8_t> all(20);
  bucket.Read(all.data(), 20);
  EXPECT_EQ(all, bytes);
  for (int origin : {3, -1}) {
    EXPECT_TRUE(
        ThrowsWithMessage<EAbBBSInvalidOrigin>([&] { bucket.Seek(0, origin); }, "BBS: Invalid Origin value",
                                               [&](const EAbBBSInvalidOrigin& e) { EXPECT_EQ(e.ErrorCode, 42); }))
        << "no error for origin " << origin;
  }
}

TEST(BitBucket, WrapsAroundTheRingInBothDirections) {
  TAbBitBucketStream bucket(4096);  // capacity 5120
  const auto bytes = Pattern(5120 * 3 + 77);
  WriteInPieces(bucket, bytes, 3000);  // pieces straddle the ring's end
  const int64_t size = bucket.Size();
  for (int64_t target : {size - 5119, size - 4000, size - 77, size - 1}) {
    ASSERT_EQ(bucket.Seek(target, soFromBeginning), target);
    std::vector<uint8_t> out(static_cast<size_t>(size - target));
    ASSERT_EQ(bucket.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
    EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + target, out.size())) << target;
  }
}

// ---- Sliding window ----------------------------------------------------------

TEST(SlidingWindow, HandsChunksToTheTargetAsTheyLeaveTheWindow) {
  TMemoryStream target;
  target.WriteBuffer("old", 3);  // the window starts writing at offset 0 anyway
  const auto bytes = Pattern(100000);
  {
    TabSlidingWindowStream window(target);
    WriteInPieces(window, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40959), 5000);
    EXPECT_EQ(target.Size(), 3);
    EXPECT_EQ(window.Write(bytes.data() + 40959, 1), 1);
    ASSERT_EQ(target.Size(), 8192);
    EXPECT_EQ(0, std::memcmp(target.Memory(), bytes.data(), 8192));
    WriteInPieces(window, std::vector<uint8_t>(bytes.begin() + 40960, bytes.end()), 32768);
    EXPECT_EQ(window.Size(), 100000);
  }
  ASSERT_EQ(target.Size(), 100000);
  EXPECT_EQ(0, std::memcmp(target.Memory(), bytes.data(), bytes.size()));
}

TEST(SlidingWindow, TakesAtMost32KiBPerWrite) {
  TMemoryStream target;
  const auto bytes = Pattern(40000);
  {
    TabSlidingWindowStream window(target);
    EXPECT_EQ(window.Write(bytes.data(), 40000), 32768);
    EXPECT_EQ(window.Size(), 32768);
    EXPECT_EQ(window.Position(), 32768);
  }
  ASSERT_EQ(target.Size(), 32768);
  EXPECT_EQ(0, std::memcmp(target.Memory(), bytes.data(), 32768));
}

TEST(SlidingWindow, SeeksWithinTheWindowAndReadsEarlierOutput) {
  TMemoryStream target;
  const auto bytes = Pattern(50000);
  TabSlidingWindowStream window(target);
  WriteInPieces(window, bytes, 10000);
  // 50000 written: the window starts at 8192 * 6 - 32768 = 16384.
  EXPECT_THROW(window.Seek(16383, soFromBeginning), Exception);
  EXPECT_EQ(window.Seek(50000 - 32768, soFromBeginning), 50000 - 32768);
  EXPECT_EQ(window.Seek(16384, soFromBeginning), 16384);

  const int64_t p = 30001;
  ASSERT_EQ(window.Seek(p, soFromBeginning), p);
  uint8_t byte = 0;
  EXPECT_EQ(window.Read(&byte, 1), 1);
  EXPECT_EQ(byte, bytes[p]);
  EXPECT_EQ(window.Seek(0, soFromCurrent), p);  // reading does not move the position
  EXPECT_TRUE(ThrowsWithMessage<Exception>(
      [&] { window.Write(&byte, 1); }, "TabSlidingWindowStream.Write: Not at end of stream",
      [&](const Exception& e) {
        EXPECT_EQ(dynamic_cast<const EAbException*>(&e), nullptr);  // the plain class, no code
      }))
      << "a write away from the end was accepted";
  EXPECT_EQ(window.Seek(0, soFromEnd), 50000);
  EXPECT_EQ(window.Write(&byte, 1), 1);

  // A long read spans chunks.
  ASSERT_EQ(window.Seek(20000, soFromBeginning), 20000);
  std::vector<uint8_t> span(30001);
  EXPECT_EQ(window.Read(span.data(), 30001), 30001);
  EXPECT_EQ(0, std::memcmp(span.data(), bytes.data() + 20000, 30000));
  EXPECT_EQ(span[30000], byte);
}

TEST(SlidingWindow, ReadsStopAtTheEndOfTheData) {
  TMemoryStream target;
  const auto bytes = Pattern(1000);
  TabSlidingWindowStream window(target);
  window.Write(bytes.data(), 1000);
  window.Seek(990, soFromBeginning);
  std::vector<uint8_t> out(100);
  EXPECT_EQ(window.Read(out.data(), 100), 10);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 990, 10));
  // The read point now stands at the end: nothing more, even without a Seek.
  EXPECT_EQ(window.Read(out.data(), 100), 0);
  window.Seek(0, soFromEnd);
  EXPECT_EQ(window.Read(out.data(), 100), 0);
}

TEST(SlidingWindow, BadSeeksAndRefusingTargetsGiveTheirTexts) {
  TMemoryStream target;
  TabSlidingWindowStream window(target);
  const auto bytes = Pattern(10);
  window.Write(bytes.data(), 10);
  const struct {
    int64_t offset;
    int origin;
    const char* message;
  } cases[] = {
      {11, soFromBeginning, "TabSlidingWindowStream.Seek: invalid new position"},
      {1, soFromEnd, "TabSlidingWindowStream.Seek: invalid new position"},
      {-40000, soFromCurrent, "TabSlidingWindowStream.Seek: invalid new position"},
      {0, 3, "TabSlidingWindowStream.Seek: invalid origin"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { window.Seek(c.offset, c.origin); }, c.message))
        << "no error for " << c.offset << "/" << c.origin;
  }
  EXPECT_EQ(window.Seek(0, soFromEnd), 10);

  RefusingStream refusing;
  TabSlidingWindowStream failing(refusing);
  failing.Write(bytes.data(), 10);
  EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { failing.FlushChunks(); },
                                           "TabSlidingWindowStream.bsWriteChunk: write failed"));

  // The first chunk lands at offset 0, which this target reaches; the second does not.
  UnseekableStream unseekable;
  TabSlidingWindowStream stuck(unseekable);
  const auto many = Pattern(32768);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(stuck.Write(many.data(), 8192), 8192);
  EXPECT_TRUE(ThrowsWithMessage<Exception>(
      [&] {
        stuck.Write(many.data(), 8192);  // the window slides and must hand over offset 8192
      },
      "TabSlidingWindowStream.bsWriteChunk: seek failed"));
}

// ---- Temporary file stream ---------------------------------------------------

TEST(TempFileStream, CreatesAUniqueFileAndDeletesItWhenAsked) {
  testcommon::TempFolder scratch;
  std::string kept, deleted;
  {
    TAbTempFileStream keep(false, scratch.Path());
    TAbTempFileStream drop(true, scratch.Path());
    kept = keep.FileName();
    deleted = drop.FileName();
    EXPECT_NE(kept, deleted);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(kept).parent_path(), scratch.Path())) << kept;
    EXPECT_EQ(std::filesystem::path(kept).filename().string().rfind("VMS", 0), 0u) << kept;
    EXPECT_TRUE(FileExists(kept));
#ifdef _WIN32
    EXPECT_TRUE(FileExists(deleted));  // the system deletes it with its last handle
#else
    EXPECT_FALSE(FileExists(deleted));  // nameless from the start: a kill leaves nothing
#endif
    drop.WriteBuffer("data", 4);
    EXPECT_EQ(drop.Size(), 4);
    keep.WriteBuffer("hello", 5);
    keep.SetPosition(0);
    char back[5];
    keep.ReadBuffer(back, 5);
    EXPECT_EQ(std::string(back, 5), "hello");
    EXPECT_GE(keep.Handle(), 0);
  }
  EXPECT_TRUE(FileExists(kept));
  EXPECT_FALSE(FileExists(deleted));
  TMemoryStream content;
  content.LoadFromFile(kept);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.Memory()), 5), "hello");
}

// The size a temporary file stream tells is kept by the stream itself; it
// must be the size the file really has after every kind of change.
TEST(TempFileStream, SizeIsTheFilesSizeAfterWritesSeeksAndSizeChanges) {
  testcommon::TempFolder scratch{"streams", testcommon::TempFolder::Separators::Host};
#ifdef _WIN32
  for (const bool deleteOnClose : {false}) {  // a file deleted on close is shared with nobody
#else
  for (const bool deleteOnClose : {false, true}) {
#endif
    SCOPED_TRACE(deleteOnClose);
    TAbTempFileStream stream(deleteOnClose, scratch.Path());
    const auto realSize = [&stream]() -> int64_t {
#ifdef _WIN32
      LARGE_INTEGER size{};
      EXPECT_TRUE(GetFileSizeEx(reinterpret_cast<HANDLE>(stream.Handle()), &size));
      return size.QuadPart;
#else
      struct stat info {};
      EXPECT_EQ(fstat(static_cast<int>(stream.Handle()), &info), 0);
      return info.st_size;
#endif
    };
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("0123456789", 10);
    EXPECT_EQ(stream.Size(), realSize());
    stream.SetPosition(4);  // overwriting inside the file does not grow it
    stream.WriteBuffer("ab", 2);
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Size(), realSize());
    stream.Seek(-1, soFromEnd);  // writing across the end grows it
    stream.WriteBuffer("xyz", 3);
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(stream.Size(), realSize());
    stream.SetSize(5);
    EXPECT_EQ(stream.Size(), realSize());
    EXPECT_EQ(stream.Position(), 5);
    stream.SetSize(64);
    EXPECT_EQ(stream.Size(), realSize());
    stream.SetPosition(0);
    char back[6] = {};
    stream.ReadBuffer(back, 5);
    EXPECT_EQ(std::string(back), "0123a");
    EXPECT_EQ(stream.Position(), 5);
    stream.Seek(100, soFromBeginning);  // a position past the end is no size yet
    EXPECT_EQ(stream.Size(), 64);
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.Size(), realSize());
    EXPECT_EQ(stream.Size(), 101);
  }
}

// A restarted file serves as a new one: its size, the end that seeks and
// reads see, and everything read from it are the new content only, while
// the older bytes behind it are never reached.
TEST(TempFileStream, ARestartedFileShowsOnlyItsNewContent) {
  testcommon::TempFolder scratch{"streams", testcommon::TempFolder::Separators::Host};
  TAbTempFileStream stream(true, scratch.Path());
  const std::string older(5000, 'o');
  stream.WriteBuffer(older.data(), static_cast<int32_t>(older.size()));
  const intptr_t handle = stream.Handle();
  for (const std::string& fresh : std::vector<std::string>{"new content", "", "shorter", std::string(6000, 'n')}) {
    SCOPED_TRACE(fresh.size());
    ASSERT_TRUE(stream.Restart());
    EXPECT_EQ(stream.Handle(), handle);  // the same file serves again
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer(fresh.data(), static_cast<int32_t>(fresh.size()));
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(fresh.size()));
    EXPECT_EQ(stream.Seek(0, soFromEnd), static_cast<int64_t>(fresh.size()));
    EXPECT_EQ(stream.Seek(-2, soFromEnd), std::max<int64_t>(static_cast<int64_t>(fresh.size()) - 2, -1));
    stream.SetPosition(0);
    std::string back(fresh.size() + 100, '\0');
    EXPECT_EQ(stream.Read(back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(fresh.size()));
    EXPECT_EQ(back.substr(0, fresh.size()), fresh);
    EXPECT_EQ(stream.Read(back.data(), 10), 0);  // nothing of the older bytes past the end
  }
}

TEST(TempFileStream, CloseFlushesOnceAndLaterUseFails) {
  testcommon::TempFolder scratch;
  TAbTempFileStream stream(false, scratch.Path());
  stream.WriteBuffer("x", 1);
  EXPECT_NO_THROW(stream.Close());
  EXPECT_NO_THROW(stream.Close());
  EXPECT_EQ(stream.Handle(), -1);
  char byte;
  EXPECT_THROW(stream.Read(&byte, 1), EAssertionFailed);
  EXPECT_TRUE(FileExists(stream.FileName()));
}

#ifndef _WIN32
TEST(TempFileStream, AFolderWithoutRoomForFilesGivesACreateError) {
  // /proc exists as a folder but takes no new files, even for root.
  try {
    TAbTempFileStream stream(true, "/proc");
    ADD_FAILURE() << "created " << stream.FileName();
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message.find("/proc"), std::string::npos) << e.Message;
  }
}
#endif  // _WIN32
