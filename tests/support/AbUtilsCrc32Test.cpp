/*
 * Checks the CRC-32 routines against a bitwise reference, against published check values and
 * against one another. The tests hand the raw register from call to call: it starts as 0xFFFFFFFF
 * and is inverted only once, after the last byte, which is what lets a checksum be continued over
 * several pieces. Random input comes from fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/AbCrc32Fold.h"
#include "support/AbUtils.h"

namespace {

// The CRC worked out bit by bit from the polynomial, independent of any table.
uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  while (n--) {
    crc ^= *p++;
    // The low bit goes first: when it is set, the shifted register is XORed with the reflected
    // polynomial.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// The length is cast to 16 bits, so the text must stay below 65536 bytes.
uint32_t StandardCrc(const std::string& text) {
  uint32_t crc = 0xFFFFFFFF;
  Crc32Update(crc, text.data(), static_cast<uint16_t>(text.size()));
  return ~crc;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

}  // namespace

TEST(Crc32, TableIsTheReflectedZipPolynomial) {
  for (uint32_t n = 0; n < 256; ++n) {
    // Entry n is what eight bit steps make of n. For 128 the set bit reaches the bottom after
    // seven shifts, and the eighth step leaves the polynomial itself.
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    ASSERT_EQ(AbCrc32Table[n], c) << "entry " << n;
  }
}

TEST(Crc32, StandardVectors) {
  EXPECT_EQ(StandardCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(StandardCrc(""), 0x00000000u);
  EXPECT_EQ(StandardCrc("a"), 0xE8B7BE43u);
  EXPECT_EQ(StandardCrc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, CountZeroLeavesTheRegisterUnchanged) {
  uint32_t crc = 0x12345678;
  Crc32Update(crc, "ignored", 0);
  EXPECT_EQ(crc, 0x12345678u);
  // With a count of zero the pointer must not be read, so null is allowed.
  EXPECT_EQ(Crc32Fold(0xDEADBEEF, nullptr, 0), 0xDEADBEEFu);
}

TEST(Crc32, ByteStepMatchesTheTableFold) {
  const auto bytes = RandomBytes(1000, 7);
  uint32_t byByte = 0xFFFFFFFF;
  for (uint8_t b : bytes) byByte = Crc32UpdateByte(b, byByte);
  uint32_t byBlock = 0xFFFFFFFF;
  Crc32Update(byBlock, bytes.data(), static_cast<uint16_t>(bytes.size()));
  EXPECT_EQ(byByte, byBlock);
  EXPECT_EQ(~byByte, BitwiseCrc(bytes.data(), bytes.size()));
}

TEST(Crc32, EveryFoldAgreesWithTheBitwiseCrcForEveryLengthAndAlignment) {
  const auto bytes = RandomBytes(70000, 11);
  using Fold = uint32_t (*)(uint32_t, const void*, size_t);
  const struct {
    const char* name;
    Fold fold;
  } folds[] = {{"Crc32Fold", Crc32Fold},
               {"Crc32FoldBytes", Crc32FoldBytes},
               {"Crc32FoldTables", Crc32FoldTables},
               {"Crc32FoldCarryless", Crc32FoldCarryless},
               {"Crc32FoldCarrylessWide", Crc32FoldCarrylessWide}};
  for (const auto& f : folds) {
    // Short lengths exercise the tails, longer ones every block size of the
    // fast paths, and the offsets unaligned loads.
    for (size_t offset = 0; offset < 4; ++offset)
      for (size_t length = 0; length < 1200; ++length)
        ASSERT_EQ(~f.fold(0xFFFFFFFF, bytes.data() + offset, length), BitwiseCrc(bytes.data() + offset, length))
            << f.name << " offset " << offset << " length " << length;
    // 65535 is the largest count a uint16_t can hold; from offset 3 it still ends inside the 70000
    // bytes.
    EXPECT_EQ(~f.fold(0xFFFFFFFF, bytes.data() + 3, 65535), BitwiseCrc(bytes.data() + 3, 65535)) << f.name;
    // A register other than the usual start value carries through.
    EXPECT_EQ(f.fold(0x12345678, bytes.data(), 1000), Crc32FoldBytes(0x12345678, bytes.data(), 1000)) << f.name;
  }
  uint32_t crc = 0xFFFFFFFF;
  Crc32Update(crc, bytes.data(), 65535);
  EXPECT_EQ(~crc, BitwiseCrc(bytes.data(), 65535));
}

TEST(Crc32, FoldingInPiecesEqualsFoldingAtOnce) {
  const auto bytes = RandomBytes(5000, 13);
  const uint32_t whole = Crc32Fold(0xFFFFFFFF, bytes.data(), bytes.size());
  uint32_t pieces = 0xFFFFFFFF;
  size_t done = 0;
  // These sizes put the cuts at 1, 16, 32, 49, 382 and 4382, both on and off 16-byte boundaries;
  // the last fold takes the remaining 618 bytes.
  for (size_t piece : {1u, 15u, 16u, 17u, 333u, 4000u}) {
    pieces = Crc32Fold(pieces, bytes.data() + done, piece);
    done += piece;
  }
  pieces = Crc32Fold(pieces, bytes.data() + done, bytes.size() - done);
  EXPECT_EQ(pieces, whole);
}
