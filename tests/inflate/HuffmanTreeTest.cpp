// Huffman decoding tables: the fixed codes, incomplete and over-subscribed
// sets, and the two-level table giving, for every index, the entry a plain
// table of 2^LookupBitLength entries would hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inflate/AbDfHufD.h"
#include "platform/SysUtils.h"
#include "tests/common/Assertions.h"

namespace {

using testcommon::ThrowsWithMessage;

constexpr uint32_t kEmpty = 0xFFFFFFFF;

uint32_t Entry(uint32_t symbol, uint32_t length, uint32_t extra = 0) { return symbol | length << 16 | extra << 24; }

std::unique_ptr<TAbDfDecodeHuffmanTree> Built(std::vector<int32_t> lengths, const uint8_t* extra = nullptr,
                                              int32_t offset = 65535) {
  auto tree = std::make_unique<TAbDfDecodeHuffmanTree>(std::max<int32_t>(2, static_cast<int32_t>(lengths.size())), 15,
                                                       DecodeOnly);
  tree->Build(lengths.data(), 0, static_cast<int32_t>(lengths.size()), extra, offset);
  return tree;
}

// The plain one-level table: every symbol in order stores its entry at every
// index whose low L bits are its reversed code (later symbols overwrite).
std::vector<uint32_t> ReferenceTable(const std::vector<int32_t>& lengths, const uint8_t* extra, int32_t offset) {
  int longest = 0, count[16] = {};
  for (int32_t l : lengths) {
    longest = std::max<int>(longest, l);
    ++count[l];
  }
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  for (int len = 1; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<uint32_t> table(size_t{1} << longest, kEmpty);
  for (size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const uint32_t c = next[len]++ & ((1u << len) - 1);
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r |= (c >> i & 1) << (len - 1 - i);
    uint32_t e = Entry(static_cast<uint32_t>(s), static_cast<uint32_t>(len));
    if (static_cast<int32_t>(s) >= offset) e |= static_cast<uint32_t>(extra[s - offset]) << 24;
    for (size_t j = r; j < table.size(); j += size_t{1} << len) table[j] = e;
  }
  return table;
}

TEST(HuffmanTree, FixedLiteralTable) {
  const TAbDfDecodeHuffmanTree& t = FixedLiteralTree();
  EXPECT_EQ(t.LookupBitLength(), 9);
  // Symbol 0 has the 8-bit code 00110000: stream order 00001100 = 12.
  EXPECT_EQ(t.Decode(12), Entry(0, 8));
  EXPECT_EQ(t.Decode(268), Entry(0, 8));
  for (uint32_t i : {0u, 128u, 256u, 384u}) EXPECT_EQ(t.Decode(i), Entry(256, 7));
  // Length symbol 285 with its Deflate64 extra count of 16; 286 with 99.
  EXPECT_EQ(t.Encode(285) >> 24, 16);
  EXPECT_EQ(t.Encode(286) >> 24, 99);
}

TEST(HuffmanTree, FixedDistanceTableEncodes) {
  const TAbDfDecodeHuffmanTree& t = FixedDistanceTree();
  EXPECT_EQ(t.LookupBitLength(), 5);
  EXPECT_EQ(t.Encode(3), static_cast<int32_t>(0x18 | 5 << 16));  // 00011 reversed: 11000
  EXPECT_EQ(static_cast<uint32_t>(t.Encode(30)) >> 24, 14u);
  EXPECT_EQ(t.Decode(0x18), Entry(3, 5));
}

TEST(HuffmanTree, SmallCodes) {
  struct Case {
    std::vector<int32_t> lengths;
    int lookupBits;
    std::vector<uint32_t> table;  // Decode(i) for every index
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, 0, {kEmpty}},                                      // no code at all
      {{0, 1}, 1, {Entry(1, 1), kEmpty}},                            // a single code of length 1
      {{1, 1, 1}, 1, {Entry(2, 1), Entry(1, 1)}},                    // over-subscribed: the third wraps onto the first
      {{1, 2}, 2, {Entry(0, 1), Entry(1, 2), Entry(0, 1), kEmpty}},  // incomplete: code 11 missing
      {{2, 1, 3, 3},
       3,
       {Entry(1, 1), Entry(0, 2), Entry(1, 1), Entry(2, 3), Entry(1, 1), Entry(0, 2), Entry(1, 1), Entry(3, 3)}},
  };
  for (const Case& c : cases) {
    const auto t = Built(c.lengths);
    EXPECT_EQ(t->LookupBitLength(), c.lookupBits);
    for (uint32_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(t->Decode(i), c.table[i]) << "index " << i;
  }
}

TEST(HuffmanTree, TwoLevelTableMatchesThePlainTable) {
  std::mt19937 rng(2024);
  const uint8_t* extra = LengthExtraBits;
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + static_cast<int>(rng() % 285);
    std::vector<int32_t> lengths(static_cast<size_t>(count), 0);
    switch (round % 4) {
      case 0: {  // a complete code from random frequencies, up to 15 bits
        for (auto& l : lengths) l = rng() % 3 ? 0 : 1;
        int used = 0;
        for (auto l : lengths) used += l;
        if (used < 2) lengths[0] = lengths[1] = 1;
        // Lengths by repeatedly splitting a random leaf: always complete.
        std::vector<int> leaves = {0};
        while (leaves.size() < static_cast<size_t>(std::count(lengths.begin(), lengths.end(), 1))) {
          const size_t pick = rng() % leaves.size();
          if (leaves[pick] >= 15) continue;
          ++leaves[pick];
          leaves.push_back(leaves[pick]);
        }
        size_t k = 0;
        for (auto& l : lengths)
          if (l) l = leaves[k++];
        break;
      }
      case 1:  // incomplete
        for (auto& l : lengths) l = rng() % 4 ? 0 : static_cast<int32_t>(9 + rng() % 7);
        break;
      case 2:  // over-subscribed, mixed short and long
        for (auto& l : lengths) l = rng() % 2 ? 0 : static_cast<int32_t>(1 + rng() % 15);
        break;
      default:  // one long code among short ones
        for (auto& l : lengths) l = rng() % 8 ? 0 : static_cast<int32_t>(1 + rng() % 4);
        lengths[rng() % lengths.size()] = 15;
        break;
    }
    const int32_t offset = count > 257 ? 257 : 65535;
    const auto t = Built(lengths, extra, offset);
    const std::vector<uint32_t> reference = ReferenceTable(lengths, extra, offset);
    ASSERT_EQ(size_t{1} << t->LookupBitLength(), reference.size());
    for (uint32_t i = 0; i < reference.size(); ++i)
      ASSERT_EQ(t->Decode(i), reference[i]) << "round " << round << " index " << i;
  }
}

TEST(HuffmanTree, ContractAssertions) {
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [] { TAbDfDecodeHuffmanTree t(1, 15, DecodeOnly); },
      "TAbDfDecodeHuffmanTree.Create: a huffman tree must be for at least two symbols"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [] {
        TAbDfDecodeHuffmanTree t(19, 7, DecodeOnly);
        const int32_t lengths[3] = {1, 8, 2};
        t.Build(lengths, 0, 3, nullptr, 65535);
      },
      "TAbDfDecodeHuffmanTree.Build: a code length is greater than 7"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [] {
        Built({1, 2, 2})->Decode(4);
      },
      "TAbDfDecodeHuffmanTree.Decode: trying to decode too many bits, use LookupBitLength property"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [] { FixedDistanceTree().Encode(32); },
      "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
      [] {
        TAbDfDecodeHuffmanTree t(4, 15, EncodeAndDecode);
        const int32_t lengths[4] = {1, 0, 2, 2};
        t.Build(lengths, 0, 4, nullptr, 65535);
        EXPECT_EQ(t.Encode(2), static_cast<int32_t>(1 | 2 << 16));  // code 10, reversed 01
        t.Encode(1);
      },
      "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used"));
}

// A length outside 0..the tree's longest code is refused wherever it stands
// in the alphabet (the first symbol, the last, or one between) and however
// many symbols there are.
TEST(HuffmanTree, LengthsOutOfRangeAreRefused) {
  struct Case {
    int32_t maxLength, count, position, length;
  };
  const Case cases[] = {
      {7, 19, 0, 8},    {7, 19, 18, 8},     {7, 19, 9, 15},      {7, 3, 1, 16},  {7, 2, 1, -1},
      {15, 286, 0, 16}, {15, 286, 285, -1}, {15, 286, 143, 255}, {15, 5, 4, 16}, {15, 30, 29, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", symbol " + std::to_string(c.position) + ", length " +
                 std::to_string(c.length));
    std::vector<int32_t> lengths(static_cast<size_t>(c.count), 2);
    lengths[static_cast<size_t>(c.position)] = c.length;
    TAbDfDecodeHuffmanTree t(std::max<int32_t>(c.count, 2), c.maxLength, DecodeOnly);
    EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>(
        [&] { t.Build(lengths.data(), 0, c.count, nullptr, 65535); },
        "TAbDfDecodeHuffmanTree.Build: a code length is greater than " + std::to_string(c.maxLength)));
  }
}

// The decoder's tables of the fixed codes: every length and distance symbol,
// with its smallest, largest and a middle extra value, decodes to base plus
// extra bits in one entry; the bases follow from the format's rule (each
// base is the previous one plus the previous symbol's range), symbol 285
// and distance symbols 30 and 31 differ between Deflate and Deflate64, and
// the symbols without a meaning decode to their fault.
TEST(DecodingTables, FixedCodesGiveBasePlusExtraBits) {
  struct Symbol {
    uint32_t code, length, extra, base;
  };
  const auto symbolOf = [](const TAbDfDecodeHuffmanTree& tree, int32_t s, uint32_t base) {
    const auto e = static_cast<uint32_t>(tree.Encode(s));
    return Symbol{e & 0xFFFF, (e >> 16) & 0xFF, e >> 24, base};
  };
  for (const bool deflate64 : {false, true}) {
    SCOPED_TRACE(deflate64 ? "Deflate64" : "Deflate");
    std::vector<Symbol> lengths, distances;
    uint32_t base = 3;
    for (int32_t s = 257; s <= 285; ++s) {
      Symbol sym = symbolOf(FixedLiteralTree(), s, base);
      if (s == 285 && !deflate64) sym = Symbol{sym.code, sym.length, 0, 258};
      if (s == 285 && deflate64) sym.base = 3;
      lengths.push_back(sym);
      base += 1u << sym.extra;
    }
    base = 1;
    for (int32_t s = 0; s < 32; ++s) {
      distances.push_back(symbolOf(FixedDistanceTree(), s, base));
      base += 1u << distances.back().extra;
    }
    const auto check = [](const TAbDfDecodeHuffmanTree& table, const Symbol& sym) {
      const uint32_t top = (1u << sym.extra) - 1;
      for (const uint32_t extra : {0u, top / 2, top}) {
        const uint32_t bits = sym.code | extra << sym.length;
        const uint32_t entry = table.Entry(bits);
        ASSERT_EQ(entry & (TAbDfEntry::Literal | TAbDfEntry::Special), 0u) << "base " << sym.base;
        EXPECT_EQ(TAbDfEntry::Bits(entry), sym.length + sym.extra) << "base " << sym.base;
        EXPECT_EQ(TAbDfEntry::ValueWithExtra(entry, bits), sym.base + extra) << "base " << sym.base;
      }
    };
    const TAbDfDecodeHuffmanTree& lit = FixedLiteralLengthDecoding(deflate64);
    const TAbDfDecodeHuffmanTree& dist = FixedDistanceDecoding(deflate64);
    for (const Symbol& sym : lengths) check(lit, sym);
    for (size_t s = 0; s < 30; ++s) check(dist, distances[s]);
    for (const size_t s : {30u, 31u}) {
      if (deflate64) {
        check(dist, distances[s]);
      } else {
        const uint32_t entry = dist.Entry(distances[s].code);
        EXPECT_TRUE(entry & TAbDfEntry::Special);
        EXPECT_EQ(TAbDfEntry::Fault(entry), TAbDfFault::InvalidDistanceSymbol);
      }
    }
    for (const int32_t s : {286, 287}) {
      const uint32_t entry = lit.Entry(symbolOf(FixedLiteralTree(), s, 0).code);
      EXPECT_TRUE(entry & TAbDfEntry::Special);
      EXPECT_EQ(TAbDfEntry::Fault(entry), TAbDfFault::InvalidLengthSymbol);
    }
    const uint32_t end = lit.Entry(symbolOf(FixedLiteralTree(), 256, 0).code);
    EXPECT_EQ(end & (TAbDfEntry::Special | TAbDfEntry::EndOfBlock), TAbDfEntry::Special | TAbDfEntry::EndOfBlock);
    EXPECT_EQ(TAbDfEntry::Bits(end), 7u);
    for (const int32_t s : {0, 143, 144, 255}) {
      const Symbol sym = symbolOf(FixedLiteralTree(), s, 0);
      const uint32_t entry = lit.Entry(sym.code);
      EXPECT_TRUE(entry & TAbDfEntry::Literal);
      EXPECT_EQ(TAbDfEntry::Value(entry), static_cast<uint32_t>(s));
      EXPECT_EQ(TAbDfEntry::Bits(entry), sym.length);
    }
  }
}

// Patterns without a code decode to the fault each alphabet names for them.
TEST(DecodingTables, PatternsWithoutACodeNameTheirFault) {
  const int32_t lengths[32] = {1, 2};  // only "0" and "10": "11" has no code
  struct Case {
    const uint32_t* entries;
    uint32_t empty;
    TAbDfFault fault;
  };
  const Case cases[] = {{LiteralLengthEntries(false), LiteralLengthEmptyEntry(), TAbDfFault::InvalidLengthSymbol},
                        {DistanceEntries(false), DistanceEmptyEntry(false), TAbDfFault::InvalidDistanceSymbol},
                        {DistanceEntries(true), DistanceEmptyEntry(true), TAbDfFault::DistanceBitCount},
                        {CodeLengthEntries(), CodeLengthEmptyEntry(), TAbDfFault::CodeLengthSymbol}};
  for (const Case& c : cases) {
    TAbDfDecodeHuffmanTree t(32, 15, DecodeOnly);
    t.BuildDecoding(lengths, 19, c.entries, c.empty);
    const uint32_t entry = t.Entry(3);
    EXPECT_EQ(entry & (TAbDfEntry::Special | TAbDfEntry::Link | TAbDfEntry::EndOfBlock), TAbDfEntry::Special);
    EXPECT_EQ(TAbDfEntry::Fault(entry), c.fault);
    EXPECT_EQ(t.Decode(3), kEmpty);
  }
}

}  // namespace
