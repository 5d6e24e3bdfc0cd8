// The compressed input of an inflate call, delivered bit by bit, least
// significant bit of each byte first.
#pragma once

#include <cstdint>
#include <memory>

#include "inflate/AbDfBase.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"

// The mask of the low n bits (n = 0..32; BitMask(0) = 0).
inline uint32_t BitMask(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// Reads the source in blocks of 16 KiB and keeps the unconsumed bits in a
// 64-bit accumulator. When the source ends on a byte count that is not a
// multiple of four within the block, zero bytes are appended up to the next
// multiple of four and count as data. Bits past the data read as zeros in a
// peek; consuming them is an error. Progress (a percentage of the given source
// size) is reported after every block read from the source. When closed, the
// source is left just after the last byte of which a bit was used.
class TAbDfInBitStream {
public:
  static constexpr int32_t BufferSize = 16384;

  TAbDfInBitStream(TStream* aStream, TAbProgressStep aOnProgress, int64_t aStreamSize);
  ~TAbDfInBitStream();  // closes when Close was not called, ignoring errors
  TAbDfInBitStream(const TAbDfInBitStream&) = delete;
  TAbDfInBitStream& operator=(const TAbDfInBitStream&) = delete;

  uint32_t ReadBit() {
    if (bitCount_ < 1) return ReadBitsSlow(1, true);
    const auto bit = static_cast<uint32_t>(bitBuffer_ & 1);
    Consume(1);
    return bit;
  }
  // 1..16 bits, the first in bit 0.
  uint32_t ReadBits(int32_t aCount) {
    if (aCount < 1 || aCount > 16 || bitCount_ < aCount) return ReadBitsSlow(aCount, false);
    const auto bits = static_cast<uint32_t>(bitBuffer_) & BitMask(aCount);
    Consume(aCount);
    return bits;
  }
  // 1..32 bits without consuming them.
  uint32_t PeekBits(int32_t aCount) {
    if (aCount < 1 || aCount > 32 || bitCount_ < aCount) return PeekBitsSlow(aCount);
    lastPeekCount_ = aCount;
    return static_cast<uint32_t>(bitBuffer_) & BitMask(aCount);
  }
  // 1..32 bits, at most as many as the last peek asked for.
  void DiscardBits(int32_t aCount) {
    if (aCount < 1 || aCount > lastPeekCount_ || bitCount_ < aCount) return DiscardBitsSlow(aCount);
    lastPeekCount_ = 0;
    Consume(aCount);
  }
  // For many short codes in a row without a check per code: the bits held,
  // refilled from the block to at least 56 where it has them, and in
  // `aHeld` how many of the low bits are data of the stream. SkipHeld
  // consumes up to that many. Near the end of the block's data fewer are
  // held; PeekBits then refills from the source.
  uint64_t PeekHeld(int32_t& aHeld) {
    if (bitCount_ < 56) LoadFromBlock();
    aHeld = bitCount_;
    return bitBuffer_;
  }
  void SkipHeld(int32_t aCount) { Consume(aCount); }
  void SkipToByteBoundary();
  void ReadBuffer(void* aBuffer, int32_t aCount);  // whole bytes, byte-aligned only

  // Moves the source back to just after the last byte used; errors of the
  // source's seek pass through. Done once.
  void Close();

private:
  friend struct InflateFastLoop;

  // Loads whole bytes from the block into the accumulator, up to at least 56
  // bits or the end of the complete words, and never 64: consuming all the
  // bits held is then a shift below the register's width. Away from that end
  // one 8-byte load does it; the bytes it brings above the count are the
  // stream's next ones, as the decoding loop leaves them too.
  void LoadFromBlock() {
    if (bitCount_ < 56 && wordEnd_ - loadPos_ >= 8) {
      bitBuffer_ |= LoadLE64(buffer_.get() + loadPos_) << bitCount_;
      loadPos_ += (63 - bitCount_) >> 3;
      bitCount_ |= 56;
      return;
    }
    while (bitCount_ < 56 && loadPos_ < wordEnd_) {
      bitBuffer_ |= static_cast<uint64_t>(buffer_[loadPos_++]) << bitCount_;
      bitCount_ += 8;
    }
  }
  // Makes `count` bits available when the data holds them, refilling the
  // block from the source when the complete words are used up.
  void Require(int32_t count);
  // Refills the block, keeping the bytes from `keepFrom` (at most 3) at its
  // start. False when nothing at all is left.
  bool ibsFillBuffer(int32_t keepFrom);
  uint32_t ReadBitsSlow(int32_t count, bool oneBit);
  uint32_t PeekBitsSlow(int32_t count);
  void DiscardBitsSlow(int32_t count);
  void Consume(int32_t count) {
    bitBuffer_ >>= count;
    bitCount_ -= count;
  }

  TStream* source_;
  TAbProgressStep onProgress_;
  int64_t sourceSize_ = 0;
  bool reporting_ = false;
  bool closed_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t loadPos_ = 0;  // next byte of the block not yet in the accumulator
  int32_t dataEnd_ = 0;  // end of the valid bytes of the block, padding included
  // End of the complete 4-byte words of the block, counted from the last
  // point where the block was (re)started or a byte-wise read ended. Bytes
  // beyond it are read only after a refill that carries them over.
  int32_t wordEnd_ = 0;
  int32_t wordPhase_ = 0;  // 0..3: where, in the block, word boundaries fall
  uint64_t bitBuffer_ = 0;
  int32_t bitCount_ = 0;
  int64_t deliveredCount_ = 0;  // source bytes read, for progress: may pass 2 GiB
  int32_t paddingCount_ = 0;
  int32_t lastPeekCount_ = 0;
};
