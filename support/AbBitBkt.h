#pragma once
// A sink that keeps only the last bytes written, in a ring: the destination of
// an entry that is only tested.
#include <cstdint>
#include <memory>

#include "platform/Stream.h"

class TAbBitBucketStream : public TStream {
public:
  // The ring holds BufferSize + 1024 bytes; sizes other than 4096, 8192 and
  // 32768 give 32768 + 1024.
  explicit TAbBitBucketStream(int32_t bufferSize);

  // Appends at the end whatever the position (at most Capacity() bytes per call,
  // else EAbBBSWriteTooManyBytes); the position moves to the end.
  int32_t Write(const void* buffer, int32_t count) override;
  // Reads exactly count bytes kept behind the position; more than Capacity(),
  // or more than is kept, raises EAbBBSReadTooManyBytes (no short reads).
  int32_t Read(void* buffer, int32_t count) override;
  // Moves within the kept bytes (size - capacity, size]; Seek(0, soFromEnd)
  // always works. Outside: EAbBBSSeekOutsideBuffer; bad origin: EAbBBSInvalidOrigin.
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return size_; }

  int32_t Capacity() const { return capacity_; }

private:
  std::unique_ptr<uint8_t[]> ring_;
  int32_t capacity_;
  int32_t writeIndex_ = 0;  // where the next byte written goes
  int32_t readIndex_ = 0;   // ring index of the byte at position_
  // 64-bit so that testing an entry of more than 2 GiB cannot overflow them.
  int64_t position_ = 0;
  int64_t size_ = 0;
};
