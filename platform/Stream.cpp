/*
 * Supplies the operations that TStream builds from the virtual Read, Write and Seek, and the
 * memory stream. The helpers differ in how they treat a short transfer: ReadFully asks again,
 * ReadBuffer and WriteBuffer raise. TMemoryStream keeps its length in size_ apart from the block
 * in data_, which may be larger, so code that extends the stream reserves room first and then
 * zeroes the gap.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

// Seeks to the end and back, so the position is the same afterwards.
int64_t TStream::Size() {
  const int64_t position = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

// By default a request to resize is ignored; streams that can resize override this.
void TStream::SetSize(int64_t) {}

int32_t TStream::ReadFully(void* buffer, int32_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const int32_t got = Read(bytes + total, count - total);
    if (got <= 0) break;
    total += got;
  }
  return total;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // Size puts the position back, so copying starts at 0.
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 1 << 20;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(std::max<int64_t>(count, 1), kChunk)));
  int64_t remaining = count;
  while (remaining > 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(remaining, buffer.size()));
    // Takes each chunk in one read. A short one raises, with earlier chunks already written.
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    remaining -= n;
  }
  return count;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  // A position before the start reads nothing, like one past the end.
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// With size 10 and position 15, writing 5 bytes zeroes bytes 10 to 14 and makes the size 20.
int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const int64_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    // Bytes between the old end and a position set beyond it read as zeros.
    if (position_ > size_) std::memset(data_.data() + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

// Accepts positions outside the data; Read and Write deal with them. An unknown origin leaves the
// position alone.
int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case soFromBeginning: position_ = offset; break;
    case soFromCurrent: position_ += offset; break;
    case soFromEnd: position_ = size_ + offset; break;
    default: return -1;
  }
  return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  Reserve(newSize);
  // The block may still hold bytes from before an earlier shrink, so they are cleared.
  if (newSize > size_) std::memset(data_.data() + size_, 0, static_cast<size_t>(newSize - size_));
  size_ = newSize;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= static_cast<int64_t>(data_.size())) return;
  // Grow geometrically so that many small writes stay linear in total.
  const int64_t grown = std::max<int64_t>(capacity, static_cast<int64_t>(data_.size()) * 3 / 2 + 4096);
  data_.resize(static_cast<size_t>(grown));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = file.Size();
  // Makes room before the read, which writes straight into the block.
  SetSize(size);
  position_ = 0;
  if (size > 0) file.ReadBuffer(data_.data(), static_cast<int32_t>(size));
}

// Writes from the start whatever the position, which stays.
void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  if (size_ > 0) file.WriteBuffer(data_.data(), static_cast<int32_t>(size_));
}
