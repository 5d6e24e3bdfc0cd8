// Where inflated output goes: the history that copies refer to, written out
// to the destination in large blocks with a running CRC-32 or Adler-32.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Stream.h"

// Folds bytes into a CRC-32 register (no inversion: start with 0xFFFFFFFF and
// complement at the end).
void FoldCrc32(uint32_t& aCRC, const void* aBuffer, int64_t aCount);
// Folds bytes into an Adler-32 value (start with 1).
void FoldAdler32(uint32_t& aAdler, const void* aBuffer, int64_t aCount);

// The buffer holds history and output not yet written; it slides by 32 KiB
// whenever the write position reaches the slide point (64 KiB, or 96 KiB for
// Deflate64), so every copy reads one contiguous range behind the write
// position. A slide mostly moves the buffer's start over a larger storage
// rather than the bytes held; what it slides past is written out only when
// the storage has no room left above the buffer, in one write of several
// slides, so that a destination sees few large writes instead of many of
// 32 KiB (each one a system call for a file or a pipe).
class TAbDfOutputWindow {
public:
  // aOutputLimit: the most bytes the stream may produce (negative: no limit);
  // passing it fails the inflate as corrupted data, and the bytes past it are
  // dropped, never written.
  TAbDfOutputWindow(TStream* aStream, bool aUseDeflate64, bool aUseCRC32, int32_t aPartSize, bool aTestOnly,
                    int64_t aOutputLimit = -1);
  ~TAbDfOutputWindow();  // writes out what is held when Close was not called, ignoring errors
  TAbDfOutputWindow(const TAbDfOutputWindow&) = delete;
  TAbDfOutputWindow& operator=(const TAbDfOutputWindow&) = delete;

  void PutLiteral(uint8_t aValue);
  // Repeats `aLength` bytes from `aDistance` back. A distance reaching before
  // the first byte produced is corrupted data (EAbInternalInflateError).
  void CopyMatch(int32_t aLength, int32_t aDistance);
  // Stored data: not checked against the partial limit.
  void PutBlock(const void* aBuffer, int32_t aCount);

  int64_t BytesProduced();
  // Writes out everything held and returns the checksum of all output.
  uint32_t FinalChecksum();
  // Writes out what is still held; errors of the destination pass through.
  void Close();

  // Slides of 32 KiB between two writes to the destination: each write but
  // the last is this many times 32 KiB.
  static constexpr int32_t SlidesPerWrite = 7;

  int32_t SlidePoint() const { return slidePoint_; }
  int32_t PartialLimit() const { return partialLimit_; }

private:
  friend struct InflateFastLoop;

  // After a literal or a copy: refuse output past the limit, stop at the
  // partial limit, slide when due.
  void AfterOutput();
  [[noreturn]] void RefuseOutputPastLimit();
  // Where the fast loop must hand over: the slide point, the partial limit,
  // or the first byte past the output limit, whichever comes first.
  void UpdateOutputStop();
  void WriteOut(bool aEverything);
  bool HoldsUnwritten() const { return writePos_ > 0 || buffer_ != unwritten_; }
  // Folds `aCount` bytes from `aFrom` into the checksum and writes them.
  void Emit(const uint8_t* aFrom, int32_t aCount);
  // The write position from which AfterOutput has something to do.
  int32_t OutputStop() const { return outputStop_; }

  // The window is buffer_[0, slidePoint_ + longest copy + CopySlack), inside
  // storage_. A slide moves the window's start up by 32 KiB while the storage
  // has room above it; only when it has none is everything slid past written
  // out at once and the bytes held moved down to the storage's start, once
  // per several slides instead of at every one.
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* buffer_ = nullptr;
  uint8_t* lastStart_ = nullptr;  // the highest start the window may take
  uint8_t* unwritten_ = nullptr;  // the first byte slid past and not yet written (at most buffer_)
  uint32_t runningChecksum_;
  int32_t writePos_ = 0;
  int32_t partialLimit_;
  int32_t slideAmount_ = 32768;
  TStream* destination_;
  int64_t countedBytes_ = 0;
  bool countOnly_;
  bool checksumIsCrc32_;
  int32_t slidePoint_;
  int32_t outputStop_;
  int64_t outputLimit_;
  int64_t slidOut_ = 0;  // bytes the window has slid past: written, or waiting below buffer_
  bool closed_ = false;
};

// Copies `length` bytes from `distance` back, byte order preserved for
// overlapping ranges. May write up to CopySlack bytes past the end of the copy.
constexpr int32_t CopySlack = 64;
inline void CopyWithinWindow(uint8_t* out, uint32_t length, uint32_t distance) {
  const uint8_t* from = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 32) {
    // Most copies reach far: two 32-byte moves without a test cover all
    // but the longest, then the rest.
    std::memcpy(out, from, 32);
    std::memcpy(out + 32, from + 32, 32);
    if (length > 64) {
      out += 64;
      from += 64;
      do {
        std::memcpy(out, from, 32);
        out += 32;
        from += 32;
      } while (out < end);
    }
  } else if (distance >= 16) {
    // Two 16-byte moves without a test, then the rest.
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
    if (length > 32) {
      out += 32;
      from += 32;
      do {
        std::memcpy(out, from, 16);
        out += 16;
        from += 16;
      } while (out < end);
    }
  } else if (distance >= 8) {
    do {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    } while (out < end);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    // Short periods: once enough bytes are written, the same output comes
    // from a multiple of the distance that is at least 8 bytes back.
    uint32_t wide = distance;
    while (wide < 8) wide += distance;
    for (uint32_t n = std::min(length, wide - distance); n > 0; --n) *out++ = *from++;
    from = out - wide;
    while (out < end) {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    }
  }
}
