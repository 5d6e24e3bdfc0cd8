#include "inflate/AbDfStrm.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"
#include "support/AbUtils.h"

namespace {

[[noreturn]] void Raise(const char* text) { throw EAbInternalInflateError(text); }

}  // namespace

TAbDfInBitStream::TAbDfInBitStream(TStream* aStream, TAbProgressStep aOnProgress, int64_t aStreamSize)
    : source_(aStream) {
  AbAssert(aStream != nullptr, "TAbDfInBitStream.Create: Cannot create a bit stream wrapping a nil stream");
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
  if (aOnProgress && aStreamSize > 0) {
    reporting_ = true;
    onProgress_ = std::move(aOnProgress);
    sourceSize_ = aStreamSize;
  }
}

TAbDfInBitStream::~TAbDfInBitStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Inflate calls Close itself.
  }
}

void TAbDfInBitStream::Close() {
  if (closed_) return;
  closed_ = true;
  // Unused: the whole bytes still in the accumulator and the block's unread
  // bytes. The appended zero bytes were never in the source.
  const int64_t unused = (dataEnd_ - loadPos_) + bitCount_ / 8;
  source_->Seek(source_->Position() + paddingCount_ - unused, soFromBeginning);
}

bool TAbDfInBitStream::ibsFillBuffer(int32_t keepFrom) {
  const int32_t kept = dataEnd_ - keepFrom;
  AbAssert(kept >= 0 && kept <= 3, "TAbDfInBitStream.ibsFillBuffer: the buffer should be almost empty");
  uint8_t* block = buffer_.get();
  std::memmove(block, block + keepFrom, static_cast<size_t>(kept));
  const int32_t asked = BufferSize - kept;
  const int32_t delivered = std::max<int32_t>(source_->Read(block + kept, asked), 0);
  loadPos_ = 0;
  dataEnd_ = kept + delivered;
  wordPhase_ = 0;
  wordEnd_ = dataEnd_;
  if (dataEnd_ == 0) return false;
  if (delivered < asked && dataEnd_ % 4 != 0) {
    paddingCount_ = 4 - dataEnd_ % 4;
    std::memset(block + dataEnd_, 0, static_cast<size_t>(paddingCount_));
    dataEnd_ += paddingCount_;
    wordEnd_ = dataEnd_;
  }
  if (reporting_) {
    deliveredCount_ += delivered;
    onProgress_(RoundedPercentOf64(deliveredCount_, sourceSize_));
  }
  return true;
}

void TAbDfInBitStream::Require(int32_t count) {
  LoadFromBlock();
  // The complete words are used up: the trailing 0..3 bytes move to the start
  // of a refilled block.
  if (bitCount_ < count && ibsFillBuffer(wordEnd_)) LoadFromBlock();
}

uint32_t TAbDfInBitStream::ReadBitsSlow(int32_t count, bool oneBit) {
  if (!oneBit && (count < 1 || count > 16))
    Raise("count of bits must be between 1 and 16 inclusive [TAbDfInBitStream.ReadBits]");
  if (bitCount_ < count) {
    Require(count);
    if (bitCount_ < count) {
      Raise(oneBit ? "no more compressed data in stream [TAbDfInBitStream.ReadBit]"
                   : "no more compressed data in stream [TAbDfInBitStream.ReadBits]");
    }
  }
  const auto bits = static_cast<uint32_t>(bitBuffer_) & BitMask(count);
  Consume(count);
  return bits;
}

uint32_t TAbDfInBitStream::PeekBitsSlow(int32_t count) {
  AbAssert(count >= 1 && count <= 32, "TAbDfInBitStream.PeekBits: count of bits must be between 1 and 32 inclusive");
  if (bitCount_ < count) Require(count);
  lastPeekCount_ = count;
  // Past the end of the data the bits read as zeros.
  return static_cast<uint32_t>(bitBuffer_) & BitMask(std::min(count, bitCount_));
}

void TAbDfInBitStream::DiscardBitsSlow(int32_t count) {
  if (count < 1 || count > 32) Raise("count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]");
  AbAssert(count <= lastPeekCount_, "TAbDfInBitStream.DiscardBits: discarding more bits than peeked");
  lastPeekCount_ = 0;
  if (bitCount_ < count) Raise("no more compressed data in stream [TAbDfInBitStream.DiscardBits]");
  Consume(count);
}

void TAbDfInBitStream::SkipToByteBoundary() { Consume(bitCount_ % 8); }

void TAbDfInBitStream::ReadBuffer(void* aBuffer, int32_t aCount) {
  AbAssert(bitCount_ % 8 == 0, "TAbDfInBitStream.ReadBuffer. cannot read a buffer unless the stream is byte-aligned");
  if (aCount <= 0) return;
  auto* out = static_cast<uint8_t*>(aBuffer);

  // Whole bytes up to the next word boundary count as already held; reading
  // beyond them moves the word boundaries to where this read ends.
  const int32_t firstUnused = loadPos_ - bitCount_ / 8;  // may be below 0 right after a refill
  const int32_t heldInWord = ((wordPhase_ - firstUnused) % 4 + 4) % 4;

  int32_t done = 0;
  while (done < aCount && bitCount_ > 0) {
    out[done++] = static_cast<uint8_t>(bitBuffer_);
    Consume(8);
  }
  if (done < aCount) {
    // The accumulator is empty; what it still holds above its count are
    // bytes loaded ahead, read from the block here instead.
    bitBuffer_ = 0;
    const int32_t n = std::min(aCount - done, dataEnd_ - loadPos_);
    std::memcpy(out + done, buffer_.get() + loadPos_, static_cast<size_t>(n));
    loadPos_ += n;
    done += n;
  }
  while (done < aCount) {
    if (!ibsFillBuffer(dataEnd_)) Raise("no more compressed data in stream [TAbDfInBitStream.ReadBuffer]");
    const int32_t n = std::min(aCount - done, dataEnd_);
    std::memcpy(out + done, buffer_.get(), static_cast<size_t>(n));
    loadPos_ = n;
    done += n;
  }

  if (aCount > heldInWord) {
    // Give back bytes loaded ahead: they lie beyond the new word boundary.
    loadPos_ -= bitCount_ / 8;
    bitBuffer_ = 0;
    bitCount_ = 0;
    wordPhase_ = loadPos_ % 4;
    wordEnd_ = loadPos_ + ((dataEnd_ - loadPos_) & ~3);
  }
}
