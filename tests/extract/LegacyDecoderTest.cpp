// The legacy decoders on hand-made bit streams: the cases their formats make
// special, and data that would drive them beyond their tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcHelper.h"
#include "support/AbExcept.h"
#include "tests/common/BitWriter.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/TestLegacyEncoders.h"
#include "tests/common/Assertions.h"

namespace {

using testcommon::ThrowsWithMessage;

using testcommon::BitWriter;
using testzip::PutFlatCode;
using testzip::PutFlatTree64;

struct Decoded {
  std::string Output;
  uint32_t Crc = 0;
};

// Runs the helper from memory with the compressed size set to exactly the bytes given, so the end
// of the data is the end of the entry. Of the shown tests, those for method 6 are the ones that
// choose the dictionary and tree count.
Decoded Decode(const std::string& compressed, uint8_t method, int32_t unpackedSize, uint8_t dictionary = 1,
               uint8_t trees = 2, const TAbUnzipProgressEvent& progress = nullptr) {
  TMemoryStream input, output;
  input.WriteBuffer(compressed.data(), static_cast<int32_t>(compressed.size()));
  // Writing leaves the position at the end, so without this step the helper would start reading
  // behind the data.
  input.SetPosition(0);
  TStream* in = &input;
  TAbUnzipHelper helper(in, &output, nullptr);
  helper.CompressedSize = static_cast<int32_t>(compressed.size());
  helper.UnCompressedSize = unpackedSize;
  helper.CompressionMethod = method;
  helper.Dictionary = dictionary;
  helper.SFTreeCount = trees;
  helper.OnProgress = progress;
  Decoded result;
  result.Crc = helper.Run();
  // The length is what was really written, not the declared size, so a test can tell output that
  // ended early.
  result.Output.assign(reinterpret_cast<const char*>(output.Memory()), static_cast<size_t>(output.Size()));
  return result;
}

// ---- shrink -----------------------------------------------------------------

TEST(Unshrink, ASingleCodeGivesItsByte) {
  BitWriter bits;
  bits.Put('A', 9);
  const Decoded decoded = Decode(bits.Bytes(), 1, 1);
  EXPECT_EQ(decoded.Output, "A");
  EXPECT_EQ(decoded.Crc, testzip::Crc32("A"));
}

// 257 is the first free code. The decoder meets it one step before it is defined, so it takes the
// previous string plus that string's first byte: "a", "aa" and "b" give "aaab".
TEST(Unshrink, ACodeDefinedByItsOwnStepRepeatsThePreviousString) {
  BitWriter bits;  // 'a', then 257 (not yet defined: "a" + "a")
  bits.Put('a', 9);
  bits.Put(257, 9);
  bits.Put('b', 9);
  EXPECT_EQ(Decode(bits.Bytes(), 1, 4).Output, "aaab");
}

TEST(Unshrink, FourWideningsGiveThirteenBitCodes) {
  BitWriter bits;
  bits.Put('x', 9);
  // 256 announces a control code and 1 asks for one bit more. Both are still written in the old
  // width, and the new one holds from the next code on. The pairs define no string, so 257 is
  // still the first free code when 'y' arrives.
  for (int width = 9; width < 13; ++width) {
    bits.Put(256, width);
    bits.Put(1, width);
  }
  bits.Put('y', 13);
  bits.Put(257, 13);  // "xy"
  EXPECT_EQ(Decode(bits.Bytes(), 1, 4).Output, "xyxy");
}

TEST(Unshrink, PartialClearingFreesLeavesOnly) {
  BitWriter bits;
  for (int code : {int{'a'}, int{'b'}, 257, 258, int{'x'}}) bits.Put(static_cast<uint32_t>(code), 9);
  // 257 "ab", 258 "ba", 259 "abb", 260 "bax": 259 and 260 are leaves.
  bits.Put(256, 9);
  // 2 after 256 asks for the clearing. 257 and 258 stay because 259 and 260 are built on them. The
  // previous code 'x' also outlives the clearing, or 'c' could not form "xc" in the freed 259.
  bits.Put(2, 9);
  bits.Put('c', 9);  // 259 is free again: it becomes "xc"
  bits.Put(259, 9);
  bits.Put(258, 9);  // a prefix, so it was kept
  EXPECT_EQ(Decode(bits.Bytes(), 1, 100).Output, "ababbaxcxcba");
}

TEST(Unshrink, CorruptDataIsRefusedBeforeAnyTableOverrun) {
  BitWriter widened;  // a fifth widening would give 14-bit codes
  widened.Put('x', 9);
  for (int width = 9; width <= 13; ++width) {
    widened.Put(256, width);
    widened.Put(1, width);
  }
  widened.Put('y', 13);
  BitWriter looping;  // an undefined old code makes an endless string
  looping.Put(300, 9);
  looping.Put(257, 9);
  for (const std::string& data : {widened.Bytes(), looping.Bytes()})
    EXPECT_THROW(Decode(data, 1, 100), EAbZipCorruptData);
}

TEST(Unshrink, StopsWhenTheInputEndsAndRefusesOutputPastTheDeclaredSize) {
  BitWriter bits;
  bits.Put('q', 9);
  bits.Put('r', 9);
  EXPECT_EQ(Decode(bits.Bytes(), 1, 2).Output, "qr");
  // Two codes fill 18 bits of three bytes, and the 6 bits left over are too few for a third.
  // Output shorter than declared is returned without an error, while one byte too many throws.
  EXPECT_EQ(Decode(bits.Bytes(), 1, 3).Output, "qr");
  EXPECT_TRUE(ThrowsWithMessage<EAbZipCorruptData>(
      [&] { Decode(bits.Bytes(), 1, 1); },
      "Cannot extract file - corrupted compressed data (output longer than the declared "
      "uncompressed size)"));
}

// ---- reduce -----------------------------------------------------------------

// Follower sets for bytes 255 down to 0; only `sets` entries have followers.
void PutFollowerSets(BitWriter& bits, const std::vector<std::pair<int, std::string>>& sets) {
  for (int i = 255; i >= 0; --i) {
    std::string followers;
    for (const auto& [byte, list] : sets)
      if (byte == i) followers = list;
    // An empty set is just a zero count. With no sets at all the table is 256 times 6 zero bits,
    // which is 192 whole bytes, and each byte after it is read as plain eight bits.
    bits.Put(static_cast<uint32_t>(followers.size()), 6);
    for (char c : followers) bits.Put(static_cast<uint8_t>(c), 8);
  }
}

TEST(Unreduce, TheRunMarkFollowedByZeroIsTheMarkItself) {
  for (uint8_t method = 2; method <= 5; ++method) {
    BitWriter bits;
    PutFollowerSets(bits, {});
    for (int c : {int{'a'}, 0x90, 0, int{'b'}}) bits.Put(static_cast<uint32_t>(c), 8);
    // The literal is split because 'b' is a hex digit and would otherwise be taken into the \x90
    // escape.
    EXPECT_EQ(Decode(bits.Bytes(), method, 3).Output, std::string("a\x90"
                                                                  "b"))
        << "factor " << method - 1;
  }
}

TEST(Unreduce, AFollowerOfASetOfOneCostsTwoBits) {
  BitWriter bits;
  PutFollowerSets(bits, {{0, "Q"}});
  bits.Put(0, 1);  // follower of byte 0 (the start): index 0 in one bit
  bits.Put(0, 1);
  bits.Put('Z', 8);  // 'Q' has no followers: eight bits
  const std::string data = bits.Bytes();
  EXPECT_EQ(Decode(data, 5, 2).Output, "QZ");
  // The same with a literal instead: flag bit 1 and eight bits.
  BitWriter literal;
  PutFollowerSets(literal, {{0, "Q"}});
  // The flag bit is there because byte 0, the assumed previous byte, has a follower. After a byte
  // with an empty set no flag is written, as with 'Z' above.
  literal.Put(1, 1);
  literal.Put('R', 8);
  EXPECT_EQ(Decode(literal.Bytes(), 5, 1).Output, "R");
}

TEST(Unreduce, CopiesReachBackBeyondTheFirstEightKilobytes) {
  // 13000 literal bytes, then a copy of 50 bytes from 4096 back (factor 4).
  std::string expected;
  BitWriter bits;
  PutFollowerSets(bits, {});
  for (int i = 0; i < 13000; ++i) {
    // 0x90 is replaced since it would start a run. Without i / 251 the bytes would repeat every
    // 256, and a copy from a wrong multiple of 256 back would look right.
    const auto c = static_cast<uint8_t>((i * 7 + i / 251) % 256 == 0x90 ? 1 : (i * 7 + i / 251) % 256);
    expected += static_cast<char>(c);
    bits.Put(c, 8);
  }
  const int length = 50, distance = 4096;
  bits.Put(0x90, 8);
  // 4096 - 1 is 0xFFF: its high part 15 goes into the upper four bits, giving 0xFF here, and its
  // low byte 0xFF comes last. The length byte between them is 50 - 3 - 15 = 32.
  const int v = (((distance - 1) >> 8) << 4) | 0x0F;  // length code 15: one more byte follows
  bits.Put(static_cast<uint32_t>(v), 8);
  bits.Put(static_cast<uint32_t>(length - 3 - 15), 8);
  bits.Put(static_cast<uint32_t>((distance - 1) & 0xFF), 8);
  for (int i = 0; i < length; ++i) expected += expected[expected.size() - distance];
  EXPECT_EQ(Decode(bits.Bytes(), 5, static_cast<int32_t>(expected.size())).Output, expected);
}

TEST(Unreduce, AFollowerSetAboveThirtyTwoIsCorruptData) {
  BitWriter bits;
  bits.Put(33, 6);
  for (int i = 0; i < 33; ++i) bits.Put('a', 8);
  EXPECT_THROW(Decode(bits.Bytes(), 3, 10), EAbZipCorruptData);
}

// ---- explode ----------------------------------------------------------------

TEST(Explode, AMatchBeforeTheStartOfTheOutputGivesZeros) {
  // With two trees literals are plain eight bits and a match is at least 2 long. This one points 5
  // + 1 = 6 back from position 0, so its three bytes all lie before the output.
  BitWriter bits;
  PutFlatTree64(bits);   // lengths
  PutFlatTree64(bits);   // distances
  bits.Put(0, 1);        // match
  bits.Put(5, 6);        // low distance bits (4 KiB dictionary)
  PutFlatCode(bits, 0);  // distance high part
  PutFlatCode(bits, 1);  // length 1 + 2
  bits.Put(1, 1);        // literal
  bits.Put('Z', 8);
  // The explicit length is needed because a plain C string would end at the first zero.
  EXPECT_EQ(Decode(bits.Bytes(), 6, 4, 1, 2).Output, std::string("\0\0\0Z", 4));
}

TEST(Explode, EightKilobyteDictionaryTakesSevenLowBitsAndThreeTreesAMinimumOfThree) {
  BitWriter bits;
  // Literal tree: 256 entries of eight bits (16 descriptions of 16).
  bits.Put(15, 8);
  // The count byte 15 means 16 descriptions. In 0xF7 the upper half means 15 + 1 codes and the
  // lower half 7 + 1 bits each.
  for (int i = 0; i < 16; ++i) bits.Put(0xF7, 8);
  PutFlatTree64(bits);
  PutFlatTree64(bits);
  auto putLiteral = [&bits](int v) {
    // Codes run downwards from the highest value and go out with their first bit lowest: 'a' is
    // 97, its code 158, and the reversed bits give 121.
    const int code = 255 - v;
    int reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((code >> i) & 1) << (7 - i);
    bits.Put(1, 1);
    bits.Put(static_cast<uint32_t>(reversed), 8);
  };
  putLiteral('a');
  putLiteral('b');
  bits.Put(0, 1);
  bits.Put(1, 7);  // distance 1 + 1 = 2 back
  PutFlatCode(bits, 0);
  // The three bytes start only two back, so the last one is a byte this same copy has just
  // written: "ab" becomes "ababa".
  PutFlatCode(bits, 0);  // length 0 + 3
  EXPECT_EQ(Decode(bits.Bytes(), 6, 5, 2, 3).Output, "ababa");
}

TEST(Explode, ATreeWithMoreEntriesThanItHoldsIsCorruptData) {
  BitWriter bits;
  bits.Put(4, 8);
  for (int i = 0; i < 5; ++i) bits.Put(0xF5, 8);  // 80 entries for 64
  EXPECT_THROW(Decode(bits.Bytes(), 6, 10, 1, 2), EAbZipCorruptData);
}

// ---- common -----------------------------------------------------------------

TEST(UnzipHelper, RefusesMethodsItDoesNotKnow) {
  // 0 and 7 lie just outside the range 1 to 6 that the other tests decode.
  for (uint8_t method : {0, 7, 8, 10, 12, 14, 99})
    EXPECT_THROW(Decode("abc", method, 3), EAbZipInvalidMethod) << int(method);
}

TEST(UnzipHelper, ArchiveDataEndingEarlyIsAReadError) {
  TMemoryStream input, output;
  input.WriteBuffer("\x41\x00", 2);
  input.SetPosition(0);
  TStream* in = &input;
  TAbUnzipHelper helper(in, &output, nullptr);
  // Decode cannot be used here, as it declares exactly the bytes it is given, and running out of
  // those is a normal end.
  helper.CompressedSize = 5000;  // more than the stream holds
  helper.UnCompressedSize = 10;
  helper.CompressionMethod = 1;
  EXPECT_THROW(helper.Run(), EAbReadError);
}

TEST(UnzipHelper, ReportsEachNewPercentageAndStopsWhenAsked) {
  BitWriter bits;
  PutFollowerSets(bits, {});
  bits.Put('a', 8);
  bits.Put(0x90, 8);  // 'a' repeated 3 + 127 + 255 times... in steps:
  // At factor 1 the low seven bits are the length, and 127 calls for another byte: 127 + 255 + 3 =
  // 385 copies from one back, plus the first 'a', make 386.
  bits.Put(0x7F, 8);
  bits.Put(255, 8);
  bits.Put(0, 8);
  std::vector<int> reports;
  const Decoded decoded = Decode(bits.Bytes(), 2, 386, 1, 2, [&reports](uint8_t p, bool&) { reports.push_back(p); });
  EXPECT_EQ(decoded.Output, std::string(386, 'a'));
  ASSERT_FALSE(reports.empty());
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
  EXPECT_EQ(reports.back(), 100);

  int calls = 0;
  EXPECT_THROW(Decode(bits.Bytes(), 2, 386, 1, 2, [&calls](uint8_t, bool& abort) { abort = ++calls == 2; }),
               EAbUserAbort);
  // The count stays at 2, so no further report follows the one that asked to stop.
  EXPECT_EQ(calls, 2);
}

}  // namespace
