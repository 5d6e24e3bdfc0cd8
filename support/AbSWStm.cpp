#include "support/AbSWStm.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

TabSlidingWindowStream::TabSlidingWindowStream(TStream& target) : target_(target) {
  storage_.reset(new uint8_t[static_cast<size_t>(kChunkSize) * kChunkCount]());
  for (int32_t k = 0; k < kChunkCount; ++k) chunks_[static_cast<size_t>(k)] = storage_.get() + k * kChunkSize;
  target_.SetPosition(0);
}

TabSlidingWindowStream::~TabSlidingWindowStream() {
  try {
    FlushChunks();
  } catch (...) {
    // Destruction cannot report; FlushChunks() is the way to see the failure.
  }
}

void TabSlidingWindowStream::bsWriteChunk(int32_t k) {
  const int64_t offset = windowStart_ + static_cast<int64_t>(kChunkSize) * k;
  if (offset < 0) return;  // the first 32 KiB of the window precede the stream
  if (target_.Seek(offset, soFromBeginning) == -1) throw Exception("TabSlidingWindowStream.bsWriteChunk: seek failed");
  const int32_t count = k == kChunkCount - 1 ? lastChunkFill_ : kChunkSize;
  if (target_.Write(Chunk(k), count) < count) throw Exception("TabSlidingWindowStream.bsWriteChunk: write failed");
}

void TabSlidingWindowStream::SlideWindow() {
  bsWriteChunk(0);
  std::rotate(chunks_.begin(), chunks_.begin() + 1, chunks_.end());
  windowStart_ += kChunkSize;
  positionInChunk_ = 0;
  positionInWindow_ = kMaxTransfer;
  lastChunkFill_ = 0;
}

void TabSlidingWindowStream::FlushChunks() {
  if (!dirty_) return;
  for (int32_t k = 0; k < kChunkCount; ++k) bsWriteChunk(k);
  dirty_ = false;
}

int32_t TabSlidingWindowStream::Write(const void* buffer, int32_t count) {
  if (windowStart_ + positionInWindow_ != size_) throw Exception("TabSlidingWindowStream.Write: Not at end of stream");
  const int32_t taken = std::clamp(count, 0, kMaxTransfer);
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t remaining = taken;
  // The fields follow every piece copied, so that a target failing inside
  // SlideWindow leaves a stream whose size and position still agree.
  while (remaining > 0) {
    if (lastChunkFill_ == kChunkSize) SlideWindow();
    const int32_t n = std::min(remaining, kChunkSize - lastChunkFill_);
    std::memcpy(Chunk(kChunkCount - 1) + lastChunkFill_, in, static_cast<size_t>(n));
    in += n;
    remaining -= n;
    lastChunkFill_ += n;
    size_ += n;
    positionInWindow_ = kMaxTransfer + lastChunkFill_;
    dirty_ = true;
  }
  if (lastChunkFill_ == kChunkSize) SlideWindow();
  return taken;
}

int32_t TabSlidingWindowStream::Read(void* buffer, int32_t count) {
  const int64_t position = windowStart_ + positionInWindow_;
  // Bound also by the bytes after the read point: repeated reads without a
  // Seek advance the read point but not the position, and must not run past
  // the data held.
  const int64_t readPoint = windowStart_ + static_cast<int64_t>(currentChunk_) * kChunkSize + positionInChunk_;
  const int64_t available = std::min(size_ - position, size_ - readPoint);
  const auto n = static_cast<int32_t>(std::min<int64_t>({count, kMaxTransfer, available}));
  if (n <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t remaining = n;
  while (remaining > 0) {
    const int32_t part = std::min(remaining, kChunkSize - positionInChunk_);
    std::memcpy(out, Chunk(currentChunk_) + positionInChunk_, static_cast<size_t>(part));
    out += part;
    remaining -= part;
    positionInChunk_ += part;
    if (positionInChunk_ == kChunkSize && currentChunk_ < kChunkCount - 1) {
      ++currentChunk_;
      positionInChunk_ = 0;
    }
  }
  return n;
}

int64_t TabSlidingWindowStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = windowStart_ + positionInWindow_ + offset; break;
    case soFromEnd: target = size_ + offset; break;
    default: throw Exception("TabSlidingWindowStream.Seek: invalid origin");
  }
  if (target < windowStart_ || target > size_) throw Exception("TabSlidingWindowStream.Seek: invalid new position");
  // Within the five chunks: the size is never more than 40 KiB past the window's start.
  positionInWindow_ = static_cast<int32_t>(target - windowStart_);
  currentChunk_ = positionInWindow_ / kChunkSize;
  positionInChunk_ = positionInWindow_ % kChunkSize;
  return target;
}
