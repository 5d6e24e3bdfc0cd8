// Huffman decoding tables of the inflate engine: canonical codes built from
// code lengths, looked up with the next bits of the stream.
#pragma once

#include <cstdint>
#include <memory>

// Which tables a tree keeps.
enum TAbDfHuffmanPurpose { EncodeOnly = 0, DecodeOnly = 1, EncodeAndDecode = 2 };

// Extra-bit counts of literal/length symbols 257..287 and distance symbols 0..31.
extern const uint8_t LengthExtraBits[31];
extern const uint8_t DistanceExtraBits[32];

// A decode entry packs, from the low bits up: the symbol (16 bits), the length
// of its code (8 bits) and the count of extra bits that follow the code (8
// bits). The empty entry (all bits set) is what a pattern without a code gives.
//
// Lookups index with LookupBitLength bits (the longest code present). Inside,
// the table is kept in two levels so that building it costs what the codes
// present need, not 2^LookupBitLength: a root table of up to RootBitsLimit
// bits (LiteralRootBitsLimit for alphabets of literals, whose codes are
// longer and looked up far more often), where a pattern that only longer
// codes complete holds a link to a small sub-table indexed with the following
// bits.
class TAbDfDecodeHuffmanTree {
public:
  static constexpr uint32_t EmptyEntry = 0xFFFFFFFF;

  TAbDfDecodeHuffmanTree(int32_t aAlphabetSize, int32_t aMaxCodeLength, TAbDfHuffmanPurpose aPurpose);
  TAbDfDecodeHuffmanTree(const TAbDfDecodeHuffmanTree&) = delete;
  TAbDfDecodeHuffmanTree& operator=(const TAbDfDecodeHuffmanTree&) = delete;

  // Symbol i (0 <= i < aCount) has the length aCodeLengths[aStartInx + i];
  // symbols from aExtraOffset on have the extra-bit count
  // aExtraBits[i - aExtraOffset]. Lengths that do not form a complete code
  // are taken as they are: patterns no code reaches stay empty, and where an
  // over-subscribed set makes codes meet, the later symbol wins.
  void Build(const int32_t* aCodeLengths, int32_t aStartInx, int32_t aCount,
             const uint8_t* aExtraBits, int32_t aExtraOffset);

  // The entry for `aLookupBits`, the next LookupBitLength bits of the stream.
  uint32_t Decode(uint32_t aLookupBits) const;
  // Compressor side: the bit-reversed code, its length and extra-bit count.
  int32_t Encode(int32_t aSymbol) const;

  int32_t LookupBitLength() const { return lookupBitLength_; }
  int32_t AlphabetSize() const { return alphabetSize_; }

  // The hot decoding loop reads the two-level table directly. The table keeps
  // each entry rotated by 16 bits against what Decode returns: the code
  // length in the low byte lets the loop shift the bit buffer by the entry
  // itself, and a literal is any stored entry below 2^24. A link keeps the
  // sub-table's bit count in the low byte and 0x8000 plus the sub-table's
  // offset in the high 16 bits.
  const uint32_t* Table() const { return table_; }
  int32_t RootBits() const { return rootBits_; }
  static constexpr uint32_t Stored(uint32_t entry) { return entry << 16 | entry >> 16; }
  static constexpr uint32_t FromStored(uint32_t stored) { return Stored(stored); }
  static constexpr uint32_t MakeLink(uint32_t offset, uint32_t bits) { return (0x8000u | offset) << 16 | bits; }
  static bool IsLink(uint32_t stored) { return (stored & 0x8000FF00u) == 0x80000000u; }
  // The stored entry a link leads to, given the stream bits that follow the root bits.
  static uint32_t FollowLink(const uint32_t* table, uint32_t link, uint64_t bitsAfterRoot) {
    return table[((link >> 16) & 0x7FFF) + (bitsAfterRoot & ((1u << (link & 0xFF)) - 1))];
  }

  static constexpr int32_t RootBitsLimit = 9;
  static constexpr int32_t LiteralRootBitsLimit = 11;
  // Sub-table offsets live in 15 bits of a link: 2^rootBits root entries plus
  // up to 2^(15 - rootBits) per symbol must stay below 2^15 for either limit.
  static constexpr int32_t MaxSymbols = 960;

private:
  int32_t alphabetSize_;
  int32_t maxAllowedLength_;
  TAbDfHuffmanPurpose purpose_;
  int32_t lookupBitLength_ = 0;
  uint32_t indexCheckMask_ = 0xFFFFFFFF;
  int32_t rootBits_ = 0;
  int32_t rootBitsLimit_;
  // Most tables fit in the object itself; no allocation per dynamic block.
  static constexpr uint32_t kInlineEntries = (1u << LiteralRootBitsLimit) + 512;

  // The symbols that have a code, in symbol order, with their code's length
  // and stream-order pattern.
  struct UsedSymbols {
    int32_t count = 0;
    uint16_t symbol[MaxSymbols];
    uint8_t length[MaxSymbols];
    uint16_t pattern[MaxSymbols];
  };

  template <typename EntryOf>
  void FillOverSubscribed(const UsedSymbols& used, const EntryOf& entryOf, const uint8_t* subBits,
                          const uint16_t* subStart, uint32_t tableSize);

  uint32_t* table_ = inlineTable_;
  std::unique_ptr<uint32_t[]> heapTable_;
  std::unique_ptr<int32_t[]> encodeTable_;
  uint32_t inlineTable_[kInlineEntries];  // not cleared: Build writes what it uses
};

// The fixed codes, built once before the first inflate and only read after.
const TAbDfDecodeHuffmanTree& FixedLiteralTree();
const TAbDfDecodeHuffmanTree& FixedDistanceTree();
