#include "inflate/AbDfHufD.h"

#include <algorithm>
#include <array>

#include "platform/SysUtils.h"

const uint8_t LengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99};
const uint8_t DistanceExtraBits[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                       7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

namespace {

constexpr int kMaxCodeLength = 15;
// Sub-table offsets live in 15 bits of a link: at most 2^RootBitsLimit root
// entries plus 2^(15 - RootBitsLimit) per symbol must stay below 2^15.
constexpr int kMaxSymbols = 960;

constexpr std::array<uint8_t, 256> MakeReversedBytes() {
  std::array<uint8_t, 256> r{};
  for (int b = 0; b < 256; ++b) {
    int v = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) v |= 0x80 >> i;
    r[b] = static_cast<uint8_t>(v);
  }
  return r;
}
constexpr std::array<uint8_t, 256> kReversedBytes = MakeReversedBytes();

// The low `length` bits of `code` in reversed order: the code's first bit
// (its most significant) becomes bit 0, as the stream delivers it.
inline uint32_t ReverseCode(uint32_t code, int length) {
  const uint32_t r16 = static_cast<uint32_t>(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[(code >> 8) & 0xFF];
  return r16 >> (16 - length);
}

}  // namespace

TAbDfDecodeHuffmanTree::TAbDfDecodeHuffmanTree(int32_t aAlphabetSize, int32_t aMaxCodeLength,
                                               TAbDfHuffmanPurpose aPurpose)
    : alphabetSize_(aAlphabetSize), maxAllowedLength_(aMaxCodeLength), purpose_(aPurpose) {
  AbAssert(aAlphabetSize >= 2,
           "TAbDfDecodeHuffmanTree.Create: a huffman tree must be for at least two symbols");
  if (purpose_ != DecodeOnly) {
    encodeTable_ = std::make_unique<int32_t[]>(static_cast<size_t>(aAlphabetSize));  // zeroed
  }
}

void TAbDfDecodeHuffmanTree::Build(const int32_t* aCodeLengths, int32_t aStartInx, int32_t aCount,
                                   const uint8_t* aExtraBits, int32_t aExtraOffset) {
  AbAssert(aCount >= 0 && aCount <= kMaxSymbols && aCount <= alphabetSize_,
           "TAbDfDecodeHuffmanTree.Build: too many symbols for the alphabet");
  const int32_t* lengths = aCodeLengths + aStartInx;

  // 1. Count the lengths.
  int32_t lengthCount[kMaxCodeLength + 1] = {};
  int32_t longest = 0;
  for (int32_t i = 0; i < aCount; ++i) {
    const int32_t len = lengths[i];
    if (len < 0 || len > maxAllowedLength_ || len > kMaxCodeLength) {
      throw EAssertionFailed(
          Format("TAbDfDecodeHuffmanTree.Build: a code length is greater than %d", maxAllowedLength_));
    }
    ++lengthCount[len];
    longest = std::max(longest, len);
  }
  lookupBitLength_ = longest;
  indexCheckMask_ = ~((1u << longest) - 1);

  // 2. The first code of each length (canonical Huffman codes). Over-subscribed
  // sets give codes wider than their length; only their low bits are used.
  uint32_t nextCode[kMaxCodeLength + 2] = {};
  uint32_t code = 0;
  lengthCount[0] = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + static_cast<uint32_t>(lengthCount[len - 1])) << 1;
    nextCode[len] = code;
  }

  auto entryOf = [&](int32_t symbol, int32_t len) {
    uint32_t entry = static_cast<uint32_t>(symbol) | static_cast<uint32_t>(len) << 16;
    if (symbol >= aExtraOffset) entry |= static_cast<uint32_t>(aExtraBits[symbol - aExtraOffset]) << 24;
    return entry;
  };

  // The stream-order pattern of every symbol's code.
  uint16_t pattern[kMaxSymbols];
  for (int32_t i = 0; i < aCount; ++i) {
    const int32_t len = lengths[i];
    if (len == 0) continue;
    pattern[i] = static_cast<uint16_t>(ReverseCode(nextCode[len]++ & ((1u << len) - 1), len));
  }

  if (purpose_ != DecodeOnly) {
    for (int32_t i = 0; i < aCount; ++i) {
      encodeTable_[i] = lengths[i] == 0 ? -1 : static_cast<int32_t>(pattern[i] | (entryOf(i, lengths[i]) & 0xFFFF0000u));
    }
  }
  if (purpose_ == EncodeOnly) return;

  // 3. Table layout: root of rootBits, and for every root pattern that codes
  // longer than the root continue, a sub-table wide enough for the longest
  // of them.
  rootBits_ = std::min<int32_t>(longest, RootBitsLimit);
  const uint32_t rootSize = 1u << rootBits_;
  const uint32_t rootMask = rootSize - 1;
  uint8_t subBits[1u << RootBitsLimit];
  std::fill_n(subBits, rootSize, uint8_t{0});
  for (int32_t i = 0; i < aCount; ++i) {
    const int32_t len = lengths[i];
    if (len > rootBits_) {
      uint8_t& s = subBits[pattern[i] & rootMask];
      s = std::max<uint8_t>(s, static_cast<uint8_t>(len - rootBits_));
    }
  }
  uint32_t tableSize = rootSize;
  uint16_t subStart[1u << RootBitsLimit];
  for (uint32_t slot = 0; slot < rootSize; ++slot) {
    if (subBits[slot] == 0) continue;
    subStart[slot] = static_cast<uint16_t>(tableSize);
    tableSize += 1u << subBits[slot];
  }
  table_ = std::make_unique_for_overwrite<uint32_t[]>(tableSize);
  uint32_t* table = table_.get();
  std::fill_n(table, tableSize, EmptyEntry);
  // What each root slot still has unclaimed: 1 for a plain slot, the sub-table
  // size for a linked one.
  uint16_t unclaimed[1u << RootBitsLimit];
  for (uint32_t slot = 0; slot < rootSize; ++slot) {
    if (subBits[slot] == 0) {
      unclaimed[slot] = 1;
    } else {
      table[slot] = 0x8000u | subStart[slot] | static_cast<uint32_t>(subBits[slot]) << 16;
      unclaimed[slot] = static_cast<uint16_t>(1u << subBits[slot]);
    }
  }

  // 4. Fill. Where codes meet (only in an over-subscribed set) the later
  // symbol wins, so symbols are placed from the last to the first and each
  // entry is taken only while it is still empty. Every entry is thus written
  // once, and the work stops as soon as every pattern is decided: the cost
  // follows the codes, whatever the lengths are.
  uint32_t openSlots = rootSize;
  for (int32_t i = aCount - 1; i >= 0 && openSlots > 0; --i) {
    const int32_t len = lengths[i];
    if (len == 0) continue;
    const uint32_t entry = entryOf(i, len);
    const uint32_t r = pattern[i];
    if (len <= rootBits_) {
      for (uint32_t slot = r; slot < rootSize; slot += 1u << len) {
        if (unclaimed[slot] == 0) continue;
        if (subBits[slot] == 0) {
          table[slot] = entry;
        } else {
          uint32_t* sub = table + subStart[slot];
          for (uint32_t k = 0, n = 1u << subBits[slot]; k < n; ++k)
            if (sub[k] == EmptyEntry) sub[k] = entry;
        }
        unclaimed[slot] = 0;
        --openSlots;
      }
    } else {
      const uint32_t slot = r & rootMask;
      if (unclaimed[slot] == 0) continue;
      uint32_t* sub = table + subStart[slot];
      for (uint32_t k = r >> rootBits_, n = 1u << subBits[slot]; k < n; k += 1u << (len - rootBits_)) {
        if (sub[k] != EmptyEntry) continue;
        sub[k] = entry;
        if (--unclaimed[slot] == 0) --openSlots;
      }
    }
  }
}

uint32_t TAbDfDecodeHuffmanTree::Decode(uint32_t aLookupBits) const {
  AbAssert((aLookupBits & indexCheckMask_) == 0,
           "TAbDfDecodeHuffmanTree.Decode: trying to decode too many bits, use LookupBitLength property");
  const uint32_t* table = table_.get();
  const uint32_t entry = table[aLookupBits & ((1u << rootBits_) - 1)];
  return IsLink(entry) ? FollowLink(table, entry, aLookupBits >> rootBits_) : entry;
}

int32_t TAbDfDecodeHuffmanTree::Encode(int32_t aSymbol) const {
  AbAssert(aSymbol >= 0 && aSymbol < alphabetSize_,
           "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet");
  const int32_t entry = encodeTable_ ? encodeTable_[aSymbol] : -1;
  AbAssert(entry != -1, "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used");
  return entry;
}

namespace {

struct FixedTrees {
  TAbDfDecodeHuffmanTree literal{288, 15, EncodeAndDecode};
  TAbDfDecodeHuffmanTree distance{32, 15, EncodeAndDecode};
  FixedTrees() {
    int32_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literal.Build(lengths, 0, 288, LengthExtraBits, 257);
    std::fill(lengths, lengths + 32, 5);
    distance.Build(lengths, 0, 32, DistanceExtraBits, 0);
  }
};

const FixedTrees& Fixed() {
  static const FixedTrees trees;
  return trees;
}

// Builds the fixed trees at program start, before any inflate runs.
[[maybe_unused]] const FixedTrees& kBuiltAtStart = Fixed();

}  // namespace

const TAbDfDecodeHuffmanTree& FixedLiteralTree() { return Fixed().literal; }
const TAbDfDecodeHuffmanTree& FixedDistanceTree() { return Fixed().distance; }
