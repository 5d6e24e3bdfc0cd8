/*
 * Keeps the tail of what was written in a circular buffer while counting positions as if the whole
 * stream were still there. Write overwrites the oldest bytes once the ring is full; Seek turns a
 * stream position into a ring index, and Read goes on from that index. Because Write leaves the
 * position at the end, reading back needs a Seek first.
 */
#include "support/AbBitBkt.h"

#include <algorithm>
#include <cstring>

#include "support/AbExcept.h"

TAbBitBucketStream::TAbBitBucketStream(int32_t bufferSize)
    : capacity_((bufferSize == 4096 || bufferSize == 8192 || bufferSize == 32768 ? bufferSize : 32768) + 1024) {
  // Not cleared: only bytes that were written can ever be read back.
  ring_.reset(new uint8_t[static_cast<size_t>(capacity_)]);
}

int32_t TAbBitBucketStream::Write(const void* buffer, int32_t count) {
  if (count > capacity_) throw EAbBBSWriteTooManyBytes(count);
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // At most two pieces: with capacity 5120, writeIndex_ 5000 and count 300, 120 bytes fill the end
  // of the ring and 180 go to its start.
  const int32_t first = std::min(count, capacity_ - writeIndex_);
  std::memcpy(ring_.get() + writeIndex_, in, static_cast<size_t>(first));
  std::memcpy(ring_.get(), in + first, static_cast<size_t>(count - first));
  writeIndex_ = (writeIndex_ + count) % capacity_;
  size_ += count;
  position_ = size_;
  readIndex_ = writeIndex_;
  return count;
}

int32_t TAbBitBucketStream::Read(void* buffer, int32_t count) {
  if (count > capacity_ || count > size_ - position_) throw EAbBBSReadTooManyBytes(count);
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const int32_t first = std::min(count, capacity_ - readIndex_);
  std::memcpy(out, ring_.get() + readIndex_, static_cast<size_t>(first));
  std::memcpy(out + first, ring_.get(), static_cast<size_t>(count - first));
  readIndex_ = (readIndex_ + count) % capacity_;
  position_ += count;
  return count;
}

int64_t TAbBitBucketStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = position_ + offset; break;
    case soFromEnd:
      if (offset == 0) {
        readIndex_ = writeIndex_;
        position_ = size_;
        return position_;
      }
      target = size_ + offset;
      break;
    default: throw EAbBBSInvalidOrigin();
  }
  // Only bytes still in the ring can be reached; before the first byte
  // written there is nothing at all.
  if (target <= size_ - capacity_ || target > size_ || target < 0) throw EAbBBSSeekOutsideBuffer();
  // The range check keeps back below capacity_, so one wrap is enough: with capacity 5120,
  // writeIndex_ 100 and back 300, reading starts at index 4920.
  const auto back = static_cast<int32_t>(size_ - target);
  readIndex_ = back <= writeIndex_ ? writeIndex_ - back : writeIndex_ + capacity_ - back;
  position_ = target;
  return target;
}
