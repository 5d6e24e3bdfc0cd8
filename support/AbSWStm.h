#pragma once
// A write-at-end stream that keeps the last 32 KiB to 40 KiB of its output
// readable and hands older data to a target stream: the output of the legacy
// decoders, which copy bytes from earlier output.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/Stream.h"

class TabSlidingWindowStream : public TStream {
public:
  static constexpr int32_t kChunkSize = 8192;
  static constexpr int32_t kChunkCount = 5;
  static constexpr int32_t kMaxTransfer = 32768;  // bytes taken by one Read or Write

  // The data lands in target from offset 0; the target is not owned.
  explicit TabSlidingWindowStream(TStream& target);
  // Writes the chunks still held (FlushChunks); a failure cannot be reported
  // from here, so owners call FlushChunks() first to see it.
  ~TabSlidingWindowStream() override;
  TabSlidingWindowStream(const TabSlidingWindowStream&) = delete;
  TabSlidingWindowStream& operator=(const TabSlidingWindowStream&) = delete;

  // Appends at most kMaxTransfer bytes; the position must be the end.
  int32_t Write(const void* buffer, int32_t count) override;
  // Reads at most kMaxTransfer bytes from the read point (set by Seek); does
  // not move the position that Seek reports and Write checks.
  int32_t Read(void* buffer, int32_t count) override;
  // Targets from the window start to the size.
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return size_; }

  // Writes every chunk that holds unwritten bytes to the target.
  void FlushChunks();

private:
  void SlideWindow();
  void bsWriteChunk(int32_t k);
  uint8_t* Chunk(int32_t k) { return chunks_[static_cast<size_t>(k)]; }

  std::unique_ptr<uint8_t[]> storage_;          // all five chunks, one allocation
  std::array<uint8_t*, kChunkCount> chunks_{};  // chunk k, rotated by SlideWindow
  int64_t windowStart_ = -kMaxTransfer;         // stream offset of chunk 0's first byte
  int32_t positionInWindow_ = kMaxTransfer;     // position = windowStart_ + this
  int32_t currentChunk_ = 0;                    // read point: chunk ...
  int32_t positionInChunk_ = 0;                 // ... and offset in it
  int32_t lastChunkFill_ = 0;                   // bytes of chunk 4 holding data
  int64_t size_ = 0;
  bool dirty_ = false;
  TStream& target_;
};
