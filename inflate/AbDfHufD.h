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

// The errors an inflate can meet in its data, by name; AbDfDec.cpp holds
// their texts and raises them.
enum class TAbDfFault : uint16_t {
  None = 0,
  InvalidLengthSymbol,    // literal/length symbol 286, 287 or a pattern without a code
  InvalidDistanceSymbol,  // Deflate: distance symbol 30, 31 or a pattern without a code
  DistanceBitCount,       // Deflate64: a distance pattern without a code
  CodeLengthSymbol,       // code-length pattern without a code
  RepeatWithoutLength,    // code-length symbol 16 first
  CopyBeforeStart,        // a copy reaching back before the first byte of output
  BlockType,              // block type 3
  StoredLength,           // LEN and NLEN of a stored block disagree
  TooManyLiteralCodes,    // HLIT above 286
  TooManyDistanceCodes,   // HDIST above 30 in Deflate
};

// The one entry layout of every decoding table (literal/length, distance,
// code length). From the low bits up:
//   bits  0..7   the bits the entry consumes: its code length plus the count
//                of extra bits that follow the code (a link: the bits that
//                index its sub-table)
//   bits  8..11  the code length
//   bits 12..15  the kind: Literal, or Special with Link / EndOfBlock / none
//                (none: a fault, named by the value); no kind bit: a value
//                to which the extra bits are added
//   bits 16..31  the value: a literal byte, a length or distance base, a
//                code-length symbol, a sub-table offset, or a TAbDfFault
// So one shift by the entry consumes a literal, or a length or a distance
// together with its extra bits, and the extra bits are the consumed bits
// above the code length.
//
// Two literals: a root entry of the literal/length table whose literal code
// is followed, within the root bits, by the whole code of another literal
// holds both (kind Literal with TwoLiterals). Then bits 0..7 are the bits of
// both codes, bits 8..11 the first code's length, bits 16..23 the first
// literal and bits 24..31 the second: the decoding loop stores both bytes at
// once and consumes both codes with the same shift. Every other reader takes
// only the first literal (FirstLiteral) and the first code's length
// (CodeLength), which for a lone literal are its value and its bits as well.
struct TAbDfEntry {
  static constexpr uint32_t Literal = 0x8000;
  static constexpr uint32_t Special = 0x4000;
  static constexpr uint32_t Link = 0x2000;
  static constexpr uint32_t EndOfBlock = 0x1000;
  // With Literal only: the entry holds a second literal.
  static constexpr uint32_t TwoLiterals = 0x1000;

  // Entries as a symbol has them before its code is known: Build adds the
  // code length.
  static constexpr uint32_t LiteralOf(uint32_t byte) { return byte << 16 | Literal; }
  static constexpr uint32_t ValueOf(uint32_t base, uint32_t extraBits) { return base << 16 | extraBits; }
  static constexpr uint32_t EndOfBlockEntry() { return Special | EndOfBlock; }
  static constexpr uint32_t FaultOf(TAbDfFault fault) { return static_cast<uint32_t>(fault) << 16 | Special; }
  static constexpr uint32_t WithCode(uint32_t entry, uint32_t codeLength) {
    return entry + codeLength + (codeLength << 8);
  }
  static constexpr uint32_t MakeLink(uint32_t offset, uint32_t bits) { return offset << 16 | Special | Link | bits; }

  static constexpr uint32_t Value(uint32_t entry) { return entry >> 16; }
  static constexpr uint8_t FirstLiteral(uint32_t entry) { return static_cast<uint8_t>(entry >> 16); }
  // The entry of the literal of `first` followed by the literal of `second`
  // (literal entries; of an entry that holds two, the first is taken).
  static constexpr uint32_t TwoLiteralsOf(uint32_t first, uint32_t second) {
    const uint32_t firstLength = CodeLength(first);
    return (first & 0x00FF0000) | (second & 0x00FF0000) << 8 | Literal | TwoLiterals | firstLength << 8 |
           (firstLength + CodeLength(second));
  }
  static constexpr uint32_t Bits(uint32_t entry) { return entry & 0xFF; }
  static constexpr uint32_t CodeLength(uint32_t entry) { return (entry >> 8) & 0xF; }
  static constexpr TAbDfFault Fault(uint32_t entry) { return static_cast<TAbDfFault>(entry >> 16); }
  // The value plus the extra bits, from the stream bits the entry was looked
  // up with (before they were consumed). Only for entries without a kind:
  // their bits 12..15 are clear, so the code length is the low six bits of
  // the entry shifted by 8.
  static constexpr uint32_t ValueWithExtra(uint32_t entry, uint64_t streamBits) {
    return Value(entry) + static_cast<uint32_t>((streamBits & ((uint64_t{1} << static_cast<uint8_t>(entry)) - 1)) >>
                                                ((entry >> 8) & 63));
  }
};

// Entries of the decoding alphabets (before Build adds the code lengths) and
// the entry of a pattern without a code. Deflate and Deflate64 differ in
// literal/length symbol 285 (length 258, or 3 plus 16 extra bits) and in
// distance symbols 30 and 31.
const uint32_t* LiteralLengthEntries(bool aDeflate64);  // 288 symbols
const uint32_t* DistanceEntries(bool aDeflate64);       // 32 symbols
const uint32_t* CodeLengthEntries();                    // 19 symbols
uint32_t LiteralLengthEmptyEntry();
uint32_t DistanceEmptyEntry(bool aDeflate64);
uint32_t CodeLengthEmptyEntry();

// Decode returns entries in the symbol form of the public interface: from the
// low bits up, the symbol (16 bits), the length of its code (8 bits) and the
// count of extra bits that follow the code (8 bits); the empty entry (all bits
// set) is what a pattern without a code gives. The table itself holds
// TAbDfEntry entries: with Build the value is the symbol; with BuildDecoding
// the entries are the caller's, as the decoder uses them.
//
// Lookups index with LookupBitLength bits (the longest code present). Inside,
// the table is kept in two levels so that building it costs what the codes
// present need, not 2^LookupBitLength: a root table of RootBitsLimit bits
// (LiteralRootBitsLimit for alphabets of literals, whose codes are longer and
// looked up far more often), whatever the longest code, so that the decoding
// loop indexes it with a constant mask (a tree whose codes may not be that
// long, as the code-length code's 7 bits, has a root of its longest allowed
// code instead); a pattern that only longer codes complete holds a link to a
// small sub-table indexed with the following bits.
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
  void Build(const int32_t* aCodeLengths, int32_t aStartInx, int32_t aCount, const uint8_t* aExtraBits,
             int32_t aExtraOffset);
  // Symbol i (0 <= i < aCount) has the length aCodeLengths[i] and the entry
  // aSymbolEntries[i] (see TAbDfEntry; the code length is added here);
  // patterns without a code get aEmptyEntry.
  void BuildDecoding(const int32_t* aCodeLengths, int32_t aCount, const uint32_t* aSymbolEntries, uint32_t aEmptyEntry);

  // The TAbDfEntry for `aLookupBits` (at least LookupBitLength bits; those
  // above are ignored), through the sub-table when the root links to one.
  uint32_t Entry(uint32_t aLookupBits) const {
    const uint32_t entry = table_[aLookupBits & ((1u << rootBits_) - 1)];
    return IsLink(entry) ? FollowLink(table_, entry, aLookupBits >> rootBits_) : entry;
  }

  // The entry for `aLookupBits`, the next LookupBitLength bits of the stream.
  uint32_t Decode(uint32_t aLookupBits) const;
  // Compressor side: the bit-reversed code, its length and extra-bit count.
  int32_t Encode(int32_t aSymbol) const;

  int32_t LookupBitLength() const { return lookupBitLength_; }
  int32_t AlphabetSize() const { return alphabetSize_; }

  // The hot decoding loop reads the two-level table directly.
  const uint32_t* Table() const { return table_; }
  int32_t RootBits() const { return rootBits_; }
  static bool IsLink(uint32_t entry) { return (entry & TAbDfEntry::Link) != 0; }
  // The entry a link leads to, given the stream bits that follow the root bits.
  static uint32_t FollowLink(const uint32_t* table, uint32_t link, uint64_t bitsAfterRoot) {
    return table[TAbDfEntry::Value(link) + (bitsAfterRoot & ((1u << TAbDfEntry::Bits(link)) - 1))];
  }

  static constexpr int32_t RootBitsLimit = 9;
  static constexpr int32_t LiteralRootBitsLimit = 11;
  // 2^rootBits root entries plus up to 2^(15 - rootBits) per symbol: sub-table
  // offsets stay below 2^15.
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

  // Every symbol of the alphabet by the length of its code, shortest first
  // and in symbol order within a length: the order of the canonical codes.
  // The codes of length L are at start[L] .. start[L + 1] - 1 (length 0, no
  // code, comes first), each with its stream-order pattern.
  struct SortedCodes {
    int32_t start[17];
    uint16_t symbol[MaxSymbols];
    uint16_t pattern[MaxSymbols];
    int32_t Count(int32_t length) const { return start[length + 1] - start[length]; }
  };

  template <typename EntryOf>
  void BuildWith(const int32_t* lengths, int32_t count, const EntryOf& entryOf, uint32_t emptyEntry);
  // Root entries of a literal code followed by a literal code (TAbDfEntry);
  // for prefix codes only, after the root is filled.
  template <typename EntryOf> void PairLiterals(const SortedCodes& codes, const EntryOf& entryOf);
  template <typename EntryOf>
  void FillOverSubscribed(const int32_t* lengths, int32_t count, const SortedCodes& codes, const EntryOf& entryOf,
                          const uint8_t* subBits, const uint16_t* subStart, uint32_t tableSize, uint32_t emptyEntry);

  uint32_t* table_ = inlineTable_;
  std::unique_ptr<uint32_t[]> heapTable_;
  std::unique_ptr<int32_t[]> encodeTable_;
  uint32_t inlineTable_[kInlineEntries];  // not cleared: Build writes what it uses
};

// The fixed codes, built once before the first inflate and only read after.
const TAbDfDecodeHuffmanTree& FixedLiteralTree();
const TAbDfDecodeHuffmanTree& FixedDistanceTree();
// The fixed codes with the decoder's entries (BuildDecoding), per format.
const TAbDfDecodeHuffmanTree& FixedLiteralLengthDecoding(bool aDeflate64);
const TAbDfDecodeHuffmanTree& FixedDistanceDecoding(bool aDeflate64);
