// The input bit stream: bit order, the ends of the data, the source position
// it leaves behind and its progress reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "inflate/AbDfStrm.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

TEST(BitStream, BitsComeLeastSignificantFirst) {
  TMemoryStream source;
  Load(source, {0xB5, 0x3C, 0xFF, 0x01, 0x80});
  TAbDfInBitStream in(&source, nullptr, 0);
  EXPECT_EQ(in.ReadBit(), 1u);
  EXPECT_EQ(in.ReadBits(3), 0x2u);     // 0xB5 = 1011 0101: bits 1..3 = 010
  EXPECT_EQ(in.PeekBits(12), 0x3CBu);  // bits 4..7 of 0xB5 (1011), then 0x3C
  // A peek consumes nothing, so a shorter one sees the low bits of the same value again.
  EXPECT_EQ(in.PeekBits(4), 0xBu);
  in.DiscardBits(4);
  // A 16-bit read across the first word boundary.
  EXPECT_EQ(in.ReadBits(16), 0xFF3Cu);
  // Bits 24 to 39: 0x01 gives the low half and 0x80 the high half, which uses up the source
  // exactly.
  EXPECT_EQ(in.ReadBits(16), 0x8001u);
}

// Skipping every bit held, as the code-length reader does, must leave the
// next bits of the stream, also near the end of the data where the
// accumulator is filled byte by byte (it once held 64 bits there, and a
// shift by 64 left them in place).
TEST(BitStream, SkippingAllBitsHeldGoesOnWithTheNextBits) {
  for (size_t size = 8; size <= 40; ++size) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
    // Steps skip a few bits (0 to 9) and all bits held in turn, so that the
    // accumulator is refilled from every count it can be left with.
    for (int32_t few = 0; few < 10; ++few) {
      TMemoryStream source;
      Load(source, data);
      TAbDfInBitStream in(&source, nullptr, 0);
      size_t bit = 0;
      for (int step = 0; step < 16; ++step) {
        int32_t held = 0;
        in.PeekHeld(held);
        ASSERT_LT(held, 64) << size << " bytes, step " << step;
        const int32_t skip = step % 2 == 1 ? held : std::min(held, few);
        in.SkipHeld(skip);
        bit += static_cast<size_t>(skip);
        if (bit + 8 > size * 8) break;
        uint32_t expected = 0;
        for (size_t b = 0; b < 8; ++b) expected |= ((data[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;
        ASSERT_EQ(in.PeekBits(8), expected) << size << " bytes, skips of " << few << ", step " << step;
      }
    }
  }
}

TEST(BitStream, EmptySourceFailsAtTheFirstBitWithoutProgress) {
  TMemoryStream source;
  int calls = 0;
  // Built outside the check below: an empty source must not fail here, only at the first read. The
  // handler and a size are both given, so zero calls can only mean that nothing was reported.
  TAbDfInBitStream in(
      &source, [&](int32_t) { ++calls; }, 100);
  EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(
      [&] { in.ReadBit(); }, "no more compressed data in stream [TAbDfInBitStream.ReadBit]"));
  EXPECT_EQ(calls, 0);
}

TEST(BitStream, FiveByteSourceIsPaddedAndLeftAtItsEnd) {
  TMemoryStream five;
  Load(five, {1, 2, 3, 4, 5});
  {
    TAbDfInBitStream in(&five, nullptr, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(in.ReadBits(8), static_cast<uint32_t>(i + 1));
    // The three zero bytes of padding count as data.
    EXPECT_EQ(in.ReadBits(16), 0u);
    // Five data bytes and three of padding make 64 bits; this read takes the last of them, and the
    // next bit fails.
    EXPECT_EQ(in.ReadBits(8), 0u);
    EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(
        [&] { in.ReadBits(1); }, "no more compressed data in stream [TAbDfInBitStream.ReadBits]"));
    in.Close();
  }
  // Every consumed byte counts, padding included: ceil(64 / 8) bytes on.
  EXPECT_EQ(five.Position(), 8);
  {
    Load(five, {1, 2, 3, 4, 5});
    TAbDfInBitStream in(&five, nullptr, 0);
    // The same source with the padding left untouched: 40 bits consumed put the position at 5, not
    // at 8.
    for (int i = 0; i < 5; ++i) in.ReadBits(8);
    in.Close();
    EXPECT_EQ(five.Position(), 5);
  }
}

TEST(BitStream, PeekPastTheEndReadsZerosAndDiscardFailsThere) {
  TMemoryStream source;
  Load(source, {0xFF, 0xFF, 0xFF, 0xFF});
  TAbDfInBitStream in(&source, nullptr, 0);
  in.ReadBits(16);
  // Two reads, because one ReadBits takes at most 16 bits.
  in.ReadBits(13);  // 29 bits consumed, 3 left
  EXPECT_EQ(in.PeekBits(15), 0x7u);
  in.DiscardBits(3);
  EXPECT_EQ(in.PeekBits(15), 0u);
  // Peeking past the end is allowed, but consuming is not: the five bits lie within the 15 just
  // peeked, and discarding them still fails.
  EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(
      [&] { in.DiscardBits(5); }, "no more compressed data in stream [TAbDfInBitStream.DiscardBits]"));
}

TEST(BitStream, ThreeBitsReadLeaveTheSourceOneByteOn) {
  const Bytes data = MakeBinary(40000, 3);
  TMemoryStream source;
  Load(source, data);
  source.SetPosition(100);
  {
    TAbDfInBitStream in(&source, nullptr, 0);
    in.ReadBits(3);
    // Until Close the source stands where reading ahead left it, not where the bits were consumed.
    EXPECT_EQ(source.Position(), 100 + 16384) << "a whole block was read";
    // Close moves the source back to the first byte not touched: 3 bits round up to one byte, so
    // 100 becomes 101.
    in.Close();
  }
  EXPECT_EQ(source.Position(), 101);
}

TEST(BitStream, SourcePositionAfterStoredBytesAndAfterARefill) {
  const Bytes data = MakeBinary(50000, 4);
  TMemoryStream source;
  Load(source, data);
  TAbDfInBitStream in(&source, nullptr, 0);
  in.ReadBits(5);
  // Drops the other 3 bits of byte 0; ReadBuffer works only from a byte boundary.
  in.SkipToByteBoundary();
  Bytes chunk(20000);
  // 20000 bytes are more than one block of 16384, so this copy has to refill midway.
  in.ReadBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), data.begin() + 1));
  EXPECT_EQ(in.ReadBits(8), data[20001]);
  EXPECT_EQ(in.ReadBits(12), (data[20002] | data[20003] << 8) & 0xFFFu);
  in.Close();
  // One byte, 20000 bytes and one byte make 20002; the 12 bits reach halfway into byte 20003,
  // which counts as consumed.
  EXPECT_EQ(source.Position(), 20004);
}

TEST(BitStream, ProgressAfterEveryBlockRead) {
  TMemoryStream source;
  Load(source, MakeBinary(20000, 5));
  std::vector<int32_t> reported;
  TAbDfInBitStream in(
      &source, [&](int32_t p) { reported.push_back(p); }, 1000);
  Bytes all(20000);
  in.ReadBuffer(all.data(), 20000);
  // Each report is the total read so far times 100, divided by the given size: 16384 * 100 / 1000
  // = 1638, then 20000 * 100 / 1000 = 2000. The size is deliberately smaller than the source, and
  // the result is not capped at 100.
  EXPECT_EQ(reported, (std::vector<int32_t>{1638, 2000}));
}

TEST(BitStream, NoProgressWithoutSizeOrWithoutHandler) {
  TMemoryStream source;
  Load(source, MakeBinary(40000, 6));
  int calls = 0;
  {
    // A handler without a size: no share can be worked out, so it must stay silent.
    TAbDfInBitStream in(
        &source, [&](int32_t) { ++calls; }, 0);
    Bytes all(40000);
    in.ReadBuffer(all.data(), 40000);
  }
  // The first reader consumed the whole source, so the second needs it rewound.
  source.SetPosition(0);
  {
    // A size without a handler: the counter cannot notice anything here, so what matters is that
    // reading finishes without an exception.
    TAbDfInBitStream in(&source, nullptr, 1000);
    Bytes all(40000);
    in.ReadBuffer(all.data(), 40000);
  }
  EXPECT_EQ(calls, 0);
}

TEST(BitStream, CountErrorsAndContractAssertions) {
  TMemoryStream source;
  Load(source, MakeBinary(100, 7));
  TAbDfInBitStream in(&source, nullptr, 0);
  // Nothing has been peeked yet, so the DiscardBits rows also show that its range check comes
  // before its check against the peeked bits.
  const struct {
    std::function<void()> call;
    const char* message;
  } countErrors[] = {
      {[&] { in.ReadBits(17); }, "count of bits must be between 1 and 16 inclusive [TAbDfInBitStream.ReadBits]"},
      {[&] { in.ReadBits(0); }, "count of bits must be between 1 and 16 inclusive [TAbDfInBitStream.ReadBits]"},
      {[&] { in.DiscardBits(0); }, "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]"},
      {[&] { in.DiscardBits(33); }, "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]"},
  };
  for (const auto& c : countErrors) EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(c.call, c.message));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [&] { in.PeekBits(33); }, "TAbDfInBitStream.PeekBits: count of bits must be between 1 and 32 inclusive"));
  in.PeekBits(4);
  // Five is a valid count in itself; it fails because only four bits were peeked. Each discard
  // must be covered by a peek before it.
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { in.DiscardBits(5); },
                                                  "TAbDfInBitStream.DiscardBits: discarding more bits than peeked"));
  // Leaves the reader in the middle of a byte, which ReadBuffer refuses.
  in.ReadBits(3);
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [&] {
        uint8_t b;
        in.ReadBuffer(&b, 1);
      },
      "TAbDfInBitStream.ReadBuffer. cannot read a buffer unless the stream is byte-aligned"));
  EXPECT_TRUE(
      ThrowsWithMessage<EAssertionFailed>([&] { TAbDfInBitStream none(nullptr, nullptr, 0); },
                                          "TAbDfInBitStream.Create: Cannot create a bit stream wrapping a nil stream"));
}

// A source that hands out its bytes in small, odd pieces, as a pipe might,
// although TStream readers may only return less at the end: the reader must
// still see one consistent bit sequence (padding happens at a short read).
TEST(BitStream, WholeWordsAndByteReadsInterleaved) {
  const Bytes data = MakeBinary(70000, 8);
  TMemoryStream source;
  Load(source, data);
  TAbDfInBitStream in(&source, nullptr, 0);
  // The expected position in bits, kept apart from the reader; each branch below must advance it
  // by exactly what it consumes.
  size_t bit = 0;
  auto expectBits = [&](uint32_t got, int n) {
    // ASSERT_EQ leaves only this lambda, so after a mismatch the loop goes on with the expected
    // position behind the reader's, and later failures may be mere consequences. The first one
    // counts.
    for (int i = 0; i < n; ++i, ++bit) ASSERT_EQ(got >> i & 1, (data[bit / 8] >> (bit % 8)) & 1u) << "bit " << bit;
  };
  // The fixed seed gives the same sequence of calls in every run.
  std::mt19937 rng(9);
  // The longest step skips 7 bits and reads 20 bytes, 167 bits in all, so a margin of 200 keeps
  // every step inside the data.
  while (bit + 200 < data.size() * 8) {
    switch (rng() % 3) {
      case 0: {
        const int n = 1 + static_cast<int>(rng() % 16);
        expectBits(in.ReadBits(n), n);
        break;
      }
      case 1: {
        const int n = 1 + static_cast<int>(rng() % 32);
        const uint32_t peeked = in.PeekBits(n);
        // Between 1 and n, as no more may be discarded than was peeked. Bits peeked but not used
        // must come again in the next step.
        const int used = 1 + static_cast<int>(rng() % n);
        in.DiscardBits(used);
        expectBits(peeked & BitMask(used), used);
        break;
      }
      default: {
        in.SkipToByteBoundary();
        // Rounds up to a whole byte as the reader does: 13 becomes 16, and 16 stays.
        bit = (bit + 7) / 8 * 8;
        Bytes chunk(1 + rng() % 20);
        in.ReadBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
        for (uint8_t b : chunk) {
          ASSERT_EQ(b, data[bit / 8]);
          bit += 8;
        }
      }
    }
  }
  in.Close();
  // A byte consumed in part counts as whole, however far the blocks were read ahead.
  EXPECT_EQ(source.Position(), static_cast<int64_t>((bit + 7) / 8));
}

}  // namespace
