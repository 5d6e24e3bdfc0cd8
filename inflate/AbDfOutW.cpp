/*
 * Turns the literals, copies and stored blocks of an inflate into output, keeping enough history
 * in one buffer for later copies to read. Literals and copies advance the write position and then
 * check the output limit, the partial limit and the slide point, in that order; stored blocks
 * slide as they fill the window. Bytes leave through one routine that folds the checksum and then
 * writes or only counts them. A final flush drops the history, so it must come after the last
 * copy.
 */
#include "inflate/AbDfOutW.h"

#include <algorithm>
#include <cstring>

#include "inflate/AbDfBase.h"
#include "support/AbUtils.h"

void FoldCrc32(uint32_t& aCRC, const void* aBuffer, int64_t aCount) {
  if (aCount > 0) aCRC = Crc32Fold(aCRC, aBuffer, static_cast<size_t>(aCount));
}

// The low half sums the bytes, the high half sums the low half after each byte. Starting from 1,
// the single byte 0x61 makes both 98, giving 0x00620062.
void FoldAdler32(uint32_t& aAdler, const void* aBuffer, int64_t aCount) {
  // Reducing modulo 65521 less often than after every byte gives the same
  // value; 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  constexpr uint32_t kBase = 65521;
  constexpr int64_t kRun = 5552;
  uint32_t s1 = aAdler & 0xFFFF, s2 = aAdler >> 16;
  const auto* p = static_cast<const uint8_t*>(aBuffer);
  while (aCount > 0) {
    int64_t n = std::min(aCount, kRun);
    aCount -= n;
    // 5552 is a multiple of 4, so only the last run can leave bytes for the loop below: 6001 bytes
    // make runs of 5552 and 449, the latter 112 groups and one byte.
    while (n >= 4) {
      s1 += p[0];
      s2 += s1;
      s1 += p[1];
      s2 += s1;
      s1 += p[2];
      s2 += s1;
      s1 += p[3];
      s2 += s1;
      p += 4;
      n -= 4;
    }
    while (n-- > 0) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
  }
  aAdler = s2 << 16 | s1;
}

namespace {

// Slides the storage holds room for beyond the window itself: one write and
// one move of the bytes held per this many slides plus one.
constexpr size_t kSpareSlides = TAbDfOutputWindow::SlidesPerWrite - 1;

}  // namespace

TAbDfOutputWindow::TAbDfOutputWindow(TStream* aStream, bool aUseDeflate64, bool aUseCRC32, int32_t aPartSize,
                                     bool aTestOnly, int64_t aOutputLimit)
    : runningChecksum_(aUseCRC32 ? 0xFFFFFFFF : 1),
      destination_(aStream),
      countOnly_(aTestOnly),
      checksumIsCrc32_(aUseCRC32),
      slidePoint_(aUseDeflate64 ? 98304 : 65536) {
  const int32_t longestCopy = aUseDeflate64 ? 65538 : 258;
  // Not cleared: a copy only ever reads bytes written before it.
  const auto windowSize = static_cast<size_t>(slidePoint_ + longestCopy + CopySlack);
  // For Deflate the window is 65536 + 258 + 64 bytes, with six spare slides of 32768 above it.
  storage_ = std::make_unique_for_overwrite<uint8_t[]>(windowSize + kSpareSlides * static_cast<size_t>(slideAmount_));
  buffer_ = storage_.get();
  unwritten_ = buffer_;
  lastStart_ = buffer_ + kSpareSlides * static_cast<size_t>(slideAmount_);
  partialLimit_ = std::clamp(aPartSize, 0, slidePoint_);
  outputLimit_ = aOutputLimit;
  UpdateOutputStop();
}

void TAbDfOutputWindow::UpdateOutputStop() {
  outputStop_ = partialLimit_ > 0 ? partialLimit_ : slidePoint_;
  if (outputLimit_ >= 0) {
    // Bytes held never pass the limit, so this is at least writePos_ + 1.
    const int64_t pastLimit = outputLimit_ - slidOut_ + 1;
    if (pastLimit < outputStop_) outputStop_ = static_cast<int32_t>(pastLimit);
  }
}

void TAbDfOutputWindow::RefuseOutputPastLimit() {
  // Pulling the position back drops the excess, so a later flush ends exactly at the limit.
  writePos_ = static_cast<int32_t>(outputLimit_ - slidOut_);
  throw EAbInternalInflateError("output longer than the declared uncompressed size [TAbDfOutputWindow]");
}

TAbDfOutputWindow::~TAbDfOutputWindow() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Inflate calls Close itself.
  }
}

void TAbDfOutputWindow::AfterOutput() {
  if (outputLimit_ >= 0 && slidOut_ + writePos_ > outputLimit_) RefuseOutputPastLimit();
  // The bytes stay held when this throws; Close or FinalChecksum still writes them.
  if (partialLimit_ > 0 && writePos_ >= partialLimit_) throw EAbPartSizedInflate();
  while (writePos_ >= slidePoint_) WriteOut(false);
}

void TAbDfOutputWindow::PutLiteral(uint8_t aValue) {
  buffer_[writePos_++] = aValue;
  AfterOutput();
}

void TAbDfOutputWindow::CopyMatch(int32_t aLength, int32_t aDistance) {
  // A slide leaves at least 32 KiB held (64 KiB for Deflate64), so the write position alone bounds
  // the distance.
  if (aDistance > writePos_ || aDistance <= 0)
    throw EAbInternalInflateError("a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]");
  CopyWithinWindow(buffer_ + writePos_, static_cast<uint32_t>(aLength), static_cast<uint32_t>(aDistance));
  writePos_ += aLength;
  AfterOutput();
}

void TAbDfOutputWindow::PutBlock(const void* aBuffer, int32_t aCount) {
  const auto* bytes = static_cast<const uint8_t*>(aBuffer);
  if (outputLimit_ >= 0 && slidOut_ + writePos_ + aCount > outputLimit_) {
    // The part up to the limit is still output, as a literal run would give it.
    const auto fits = static_cast<int32_t>(outputLimit_ - slidOut_ - writePos_);
    if (fits > 0) PutBlock(bytes, fits);
    RefuseOutputPastLimit();
  }
  // A previous block may have ended exactly at the slide point, since the loop below stops before
  // sliding.
  if (writePos_ >= slidePoint_) WriteOut(false);
  for (;;) {
    // With 65000 bytes held and a slide point of 65536, a block of 70000 goes in as 536, 32768,
    // 32768 and 3928 bytes, with a slide between each.
    const int32_t n = std::min(aCount, slidePoint_ - writePos_);
    std::memcpy(buffer_ + writePos_, bytes, static_cast<size_t>(n));
    writePos_ += n;
    bytes += n;
    aCount -= n;
    if (aCount == 0) break;
    WriteOut(false);
  }
}

void TAbDfOutputWindow::Emit(const uint8_t* aFrom, int32_t aCount) {
  if (checksumIsCrc32_) {
    FoldCrc32(runningChecksum_, aFrom, aCount);
  } else {
    FoldAdler32(runningChecksum_, aFrom, aCount);
  }
  if (countOnly_) {
    countedBytes_ += aCount;
  } else {
    destination_->WriteBuffer(aFrom, aCount);
  }
}

// A slide needs at least 32 KiB held. Either way slidOut_ + writePos_ is unchanged, so the limit
// checks hold across it.
void TAbDfOutputWindow::WriteOut(bool aEverything) {
  if (aEverything) {
    Emit(unwritten_, static_cast<int32_t>(buffer_ + writePos_ - unwritten_));
    slidOut_ += writePos_;
    buffer_ = unwritten_ = storage_.get();
    writePos_ = 0;
  } else {
    if (buffer_ + slideAmount_ <= lastStart_) {
      buffer_ += slideAmount_;
    } else {
      // The seventh slide lands here: six have moved the start, so 7 * 32768 = 229376 bytes go out
      // at once.
      Emit(unwritten_, static_cast<int32_t>(buffer_ + slideAmount_ - unwritten_));
      std::memmove(storage_.get(), buffer_ + slideAmount_, static_cast<size_t>(writePos_ - slideAmount_));
      buffer_ = unwritten_ = storage_.get();
    }
    writePos_ -= slideAmount_;
    slidOut_ += slideAmount_;
  }
  // The stop is relative to the window's start, which has just moved.
  if (outputLimit_ >= 0) UpdateOutputStop();
}

int64_t TAbDfOutputWindow::BytesProduced() {
  // Adds what was written or counted, what was slid past but still waits, and what the window
  // holds.
  return (countOnly_ ? countedBytes_ : destination_->Position()) + (buffer_ - unwritten_) + writePos_;
}

uint32_t TAbDfOutputWindow::FinalChecksum() {
  if (HoldsUnwritten()) WriteOut(true);
  return checksumIsCrc32_ ? ~runningChecksum_ : runningChecksum_;
}

void TAbDfOutputWindow::Close() {
  if (closed_) return;
  // Set before writing, so that if the destination throws, the destructor does not try again.
  closed_ = true;
  if (HoldsUnwritten()) WriteOut(true);
}
