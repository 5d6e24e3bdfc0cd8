// The write-behind stream: what reaches the target, in what order, and how a
// failed write of the target comes back to the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/AbExcept.h"
#include "support/AbWriteBehindStream.h"

namespace {

constexpr int32_t kBuffer = TAbWriteBehindStream::kBufferSize;

std::vector<uint8_t> Pattern(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
  return bytes;
}

// Writes `bytes` in pieces of the sizes given, in turn.
void WriteInPieces(TStream& stream, const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
  size_t done = 0;
  for (size_t k = 0; done < bytes.size(); ++k) {
    const auto n = static_cast<int32_t>(std::min(pieces[k % pieces.size()], bytes.size() - done));
    ASSERT_EQ(stream.Write(bytes.data() + done, n), n);
    done += static_cast<size_t>(n);
  }
}

std::vector<uint8_t> Contents(TMemoryStream& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// A target that is slow to take its first writes (so that the ring fills up
// and the writer falls behind), that can refuse its n-th write (a disk that
// fills up: the write comes up short), and that notes whether any write
// overlapped another or came from the thread that writes to the stream.
class SlowTarget : public TMemoryStream {
public:
  explicit SlowTarget(int refuseWrite = 0) : refuseWrite_(refuseWrite) {}
  // Bytes the target held before: not counted as a write.
  void Hold(const char* bytes) { TMemoryStream::Write(bytes, static_cast<int32_t>(std::strlen(bytes))); }
  int32_t Write(const void* buffer, int32_t count) override {
    if (busy_.exchange(true)) overlapped_ = true;
    if (std::this_thread::get_id() == callerThread_) fromCaller_ = true;
    ++writes_;
    if (writes_ <= 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int32_t written = TMemoryStream::Write(buffer, writes_ == refuseWrite_ ? count / 2 : count);
    busy_ = false;
    return written;
  }
  int Writes() const { return writes_; }
  bool Overlapped() const { return overlapped_; }
  bool FromCaller() const { return fromCaller_; }

private:
  const std::thread::id callerThread_ = std::this_thread::get_id();
  const int refuseWrite_;
  std::atomic<int> writes_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> overlapped_{false};
  std::atomic<bool> fromCaller_{false};
};

}  // namespace

TEST(WriteBehindStream, TheTargetGetsEveryByteInOrderAfterWhatItHeld) {
  const struct {
    const char* name;
    size_t size;
    std::vector<size_t> pieces;
  } cases[] = {
      {"nothing", 0, {1}},
      {"less than a buffer", 1000, {7, 300}},
      {"exactly one buffer", kBuffer, {32768}},
      {"window-sized writes over many buffers", 10 * kBuffer + 12345, {32768}},
      {"pieces that straddle buffers", 5 * kBuffer + 1, {1, 1024, kBuffer + 3, 77777}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Pattern(c.size);
    SlowTarget target;
    target.Hold("head");  // the stream starts where its target stands
    {
      TAbWriteBehindStream behind(target);
      EXPECT_EQ(behind.Position(), 4);
      WriteInPieces(behind, bytes, c.pieces);
      EXPECT_EQ(behind.Position(), static_cast<int64_t>(4 + c.size)) << "known without waiting for the writes";
      behind.Finish();
      EXPECT_EQ(behind.Position(), static_cast<int64_t>(4 + c.size));
    }
    std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(Contents(target) == expected);
    EXPECT_FALSE(target.Overlapped()) << "the target is written by one thread at a time";
    // Output that does not fill a buffer is written by Finish itself; more
    // goes through the writer thread, a full buffer per write.
    EXPECT_EQ(target.FromCaller(), c.size > 0 && c.size < static_cast<size_t>(kBuffer));
    EXPECT_EQ(target.Writes(), static_cast<int>((c.size + kBuffer - 1) / kBuffer));
  }
}

TEST(WriteBehindStream, ReadsSeeksAndSizesWaitForThePendingWrites) {
  const std::vector<uint8_t> bytes = Pattern(3 * kBuffer + 10);
  SlowTarget target;
  TAbWriteBehindStream behind(target);
  WriteInPieces(behind, bytes, {32768});
  EXPECT_EQ(behind.Size(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(behind.Seek(kBuffer, soFromBeginning), kBuffer);
  std::vector<uint8_t> back(100);
  ASSERT_EQ(behind.Read(back.data(), 100), 100);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin() + kBuffer));
  EXPECT_EQ(behind.Position(), kBuffer + 100);
  // Writing on from there overwrites in place, as on the target itself.
  WriteInPieces(behind, std::vector<uint8_t>(2 * kBuffer, 0xEE), {kBuffer});
  behind.Finish();
  std::vector<uint8_t> expected = bytes;
  expected.resize(3 * kBuffer + 100);
  std::fill(expected.begin() + kBuffer + 100, expected.end(), 0xEE);
  EXPECT_TRUE(Contents(target) == expected);
}

// A short write of the target is raised in the writer's thread as the target
// raised it, by the next Write or by Finish; nothing written after it reaches
// the target.
TEST(WriteBehindStream, AFailedWriteOfTheTargetIsRaisedAndStopsTheWrites) {
  const struct {
    const char* name;
    int refusedWrite;  // of the target, counted from 1
    size_t size;
  } cases[] = {
      {"the first buffer", 1, 8 * kBuffer},
      {"a later buffer", 3, 8 * kBuffer},
      {"the last buffer", 2, 2 * kBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Pattern(c.size);
    SlowTarget target(c.refusedWrite);
    TAbWriteBehindStream behind(target);
    bool raised = false;
    try {
      WriteInPieces(behind, bytes, {32768});
      behind.Finish();
    } catch (const EWriteError& e) {
      raised = true;
      EXPECT_EQ(e.Message, "Stream write error");
    }
    EXPECT_TRUE(raised);
    // The refused write took half a buffer; nothing came after it.
    const size_t reached = static_cast<size_t>(c.refusedWrite - 1) * kBuffer + kBuffer / 2;
    EXPECT_EQ(target.Writes(), c.refusedWrite);
    ASSERT_EQ(target.Size(), static_cast<int64_t>(reached));
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(reached), Contents(target).begin()));
    // Once failed, the stream stays failed.
    EXPECT_THROW(behind.Finish(), EWriteError);
  }
}

// A writer that gives up (an entry that fails while it is decoded) destroys
// the stream without finishing: it must not hang, and the target then holds
// whole buffers from the start, in order.
TEST(WriteBehindStream, DestroyedUnfinishedItStopsCleanly) {
  const std::vector<uint8_t> bytes = Pattern(6 * kBuffer + 99);
  SlowTarget target;
  {
    TAbWriteBehindStream behind(target);
    WriteInPieces(behind, bytes, {32768});
  }
  const std::vector<uint8_t> written = Contents(target);
  EXPECT_EQ(written.size() % kBuffer, 0u);
  EXPECT_LE(written.size(), bytes.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin()));
}
