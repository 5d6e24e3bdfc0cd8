#include "inflate/AbDfHufD.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

const uint8_t LengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99};
const uint8_t DistanceExtraBits[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                       7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kMaxSymbols = TAbDfDecodeHuffmanTree::MaxSymbols;

// The 16 bits of `v` in reversed order, in steps that compilers turn into
// vector instructions when a loop reverses many values.
constexpr uint32_t Reverse16(uint16_t v) {
  uint32_t r = v;
  r = (r >> 8 | r << 8) & 0xFFFF;
  r = (r >> 4 & 0x0F0F) | (r & 0x0F0F) << 4;
  r = (r >> 2 & 0x3333) | (r & 0x3333) << 2;
  r = (r >> 1 & 0x5555) | (r & 0x5555) << 1;
  return r;
}
static_assert(Reverse16(0x0001) == 0x8000 && Reverse16(0x1234) == 0x2C48);

// Lists the symbols 0..count-1 by the length of their code, in symbol order
// within a length (a stable counting sort), and where each length starts.
// False, before anything is listed, when a length is negative or above
// `limit`. The alphabet is cut in four parts taken in turn, each with
// counters of its own: most symbols of a block share one or two lengths, and
// with a single counter every step would wait for the store of the one
// before.
bool SortByLength(const int32_t* lengths, int32_t count, uint32_t limit, uint16_t* sorted,
                  int32_t (&start)[kMaxCodeLength + 2]) {
  constexpr int kParts = 4;
  int32_t from[kParts + 1];
  for (int p = 0; p <= kParts; ++p) from[p] = count * p / kParts;
  const int32_t common = count / kParts;  // every part has at least as many symbols
  const auto forEachSymbol = [&](const auto& step) {
    for (int32_t i = 0; i < common; ++i)
      for (int p = 0; p < kParts; ++p) step(p, from[p] + i);
    for (int p = 0; p < kParts; ++p)
      for (int32_t i = from[p] + common; i < from[p + 1]; ++i) step(p, i);
  };
  // Counts first; lengths out of range are counted as kMaxCodeLength + 1.
  int32_t next[kParts][kMaxCodeLength + 2] = {};
  forEachSymbol([&](int p, int32_t i) {
    ++next[p][std::min(static_cast<uint32_t>(lengths[i]), static_cast<uint32_t>(kMaxCodeLength + 1))];
  });
  for (int p = 0; p < kParts; ++p)
    for (uint32_t len = limit + 1; len <= kMaxCodeLength + 1; ++len)
      if (next[p][len] != 0) return false;
  // A part's symbols of length L follow every shorter code and the symbols
  // of length L of the parts before it.
  int32_t position = 0;
  for (int len = 0; len <= kMaxCodeLength; ++len) {
    start[len] = position;
    for (int p = 0; p < kParts; ++p) {
      const int32_t n = next[p][len];
      next[p][len] = position;
      position += n;
    }
  }
  start[kMaxCodeLength + 1] = position;
  forEachSymbol([&](int p, int32_t i) { sorted[next[p][lengths[i]]++] = static_cast<uint16_t>(i); });
  return true;
}

}  // namespace

TAbDfDecodeHuffmanTree::TAbDfDecodeHuffmanTree(int32_t aAlphabetSize, int32_t aMaxCodeLength,
                                               TAbDfHuffmanPurpose aPurpose)
    : alphabetSize_(aAlphabetSize),
      maxAllowedLength_(aMaxCodeLength),
      purpose_(aPurpose),
      rootBitsLimit_(aAlphabetSize > 256 ? LiteralRootBitsLimit : std::clamp(aMaxCodeLength, 1, RootBitsLimit)) {
  inlineTable_[0] = TAbDfEntry::FaultOf(TAbDfFault::None);  // what an unbuilt tree decodes to
  AbAssert(aAlphabetSize >= 2, "TAbDfDecodeHuffmanTree.Create: a huffman tree must be for at least two symbols");
  if (purpose_ != DecodeOnly) {
    encodeTable_ = std::make_unique<int32_t[]>(static_cast<size_t>(aAlphabetSize));  // zeroed
  }
}

void TAbDfDecodeHuffmanTree::Build(const int32_t* aCodeLengths, int32_t aStartInx, int32_t aCount,
                                   const uint8_t* aExtraBits, int32_t aExtraOffset) {
  // The value is the symbol; the extra-bit count is what the entry consumes
  // beyond the code.
  const auto entryOf = [aExtraBits, aExtraOffset](uint32_t symbol) {
    uint32_t extra = 0;
    if (symbol >= static_cast<uint32_t>(aExtraOffset)) extra = aExtraBits[symbol - static_cast<uint32_t>(aExtraOffset)];
    return TAbDfEntry::ValueOf(symbol, extra);
  };
  BuildWith(aCodeLengths + aStartInx, aCount, entryOf, TAbDfEntry::FaultOf(TAbDfFault::None));
}

void TAbDfDecodeHuffmanTree::BuildDecoding(const int32_t* aCodeLengths, int32_t aCount, const uint32_t* aSymbolEntries,
                                           uint32_t aEmptyEntry) {
  BuildWith(
      aCodeLengths, aCount, [aSymbolEntries](uint32_t symbol) { return aSymbolEntries[symbol]; }, aEmptyEntry);
}

template <typename SymbolEntry> void TAbDfDecodeHuffmanTree::BuildWith(const int32_t* lengths, int32_t aCount,
                                                                       const SymbolEntry& symbolEntry,
                                                                       uint32_t emptyEntry) {
  AbAssert(aCount >= 0 && aCount <= kMaxSymbols && aCount <= alphabetSize_,
           "TAbDfDecodeHuffmanTree.Build: too many symbols for the alphabet");

  // 1. Check the lengths (a negative one counts as too long) and sort the
  // symbols by them; the later steps visit the codes present, one length at
  // a time.
  SortedCodes codes;
  if (!SortByLength(lengths, aCount, static_cast<uint32_t>(std::clamp(maxAllowedLength_, 0, kMaxCodeLength)),
                    codes.symbol, codes.start)) {
    throw EAssertionFailed(Format("TAbDfDecodeHuffmanTree.Build: a code length is greater than %d", maxAllowedLength_));
  }
  uint32_t longest = kMaxCodeLength;
  while (longest > 0 && codes.Count(static_cast<int32_t>(longest)) == 0) --longest;
  lookupBitLength_ = static_cast<int32_t>(longest);
  indexCheckMask_ = ~((1u << longest) - 1);

  // 2. Canonical codes: consecutive within a length, in symbol order; the
  // first code of a length is one past the last of the length before,
  // shifted left by one. Over-subscribed sets give codes wider than their
  // length; only their low bits are used. Each code is kept as the pattern
  // in which the stream delivers it (first bit in bit 0).
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code <<= 1;
    uint16_t* const pattern = codes.pattern + codes.start[len];
    const int32_t n = codes.Count(len);
    for (int32_t k = 0; k < n; ++k)
      pattern[k] =
          static_cast<uint16_t>(Reverse16(static_cast<uint16_t>(code + static_cast<uint32_t>(k))) >> (16 - len));
    code += static_cast<uint32_t>(n);
  }

  const auto entryOf = [&symbolEntry](uint32_t symbol, uint32_t len) {
    return TAbDfEntry::WithCode(symbolEntry(symbol), len);
  };

  if (purpose_ != DecodeOnly) {
    std::fill_n(encodeTable_.get(), aCount, -1);
    for (uint32_t len = 1; len <= longest; ++len) {
      for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i) {
        const uint32_t extra = TAbDfEntry::Bits(entryOf(codes.symbol[i], len)) - len;
        encodeTable_[codes.symbol[i]] = static_cast<int32_t>(codes.pattern[i] | len << 16 | extra << 24);
      }
    }
  }
  if (purpose_ == EncodeOnly) return;

  // 3. Table layout: root of rootBits, and for every root pattern that codes
  // longer than the root continue, a sub-table wide enough for the longest
  // of them.
  rootBits_ = rootBitsLimit_;
  const uint32_t rootSize = 1u << rootBits_;
  const uint32_t rootMask = rootSize - 1;
  const auto rootBits = static_cast<uint32_t>(rootBits_);
  // The codes longer than the root, the longest last.
  const int32_t longFrom = codes.start[rootBits + 1];
  uint8_t subBits[1u << LiteralRootBitsLimit];
  uint16_t subStart[1u << LiteralRootBitsLimit];
  uint32_t tableSize = rootSize;
  // Shortest first: the longest code of a root pattern sets its width.
  for (uint32_t len = rootBits + 1; len <= longest; ++len) {
    for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i)
      subBits[codes.pattern[i] & rootMask] = static_cast<uint8_t>(len - rootBits);
  }
  for (int32_t i = longFrom; i < aCount; ++i) {
    const uint32_t slot = codes.pattern[i] & rootMask;
    if (subBits[slot] & 0x80) continue;  // already placed
    subStart[slot] = static_cast<uint16_t>(tableSize);
    tableSize += 1u << subBits[slot];
    subBits[slot] |= 0x80;
  }
  if (tableSize <= kInlineEntries) {
    heapTable_.reset();
    table_ = inlineTable_;
  } else {
    heapTable_ = std::make_unique_for_overwrite<uint32_t[]>(tableSize);
    table_ = heapTable_.get();
  }
  uint32_t* const table = table_;

  // 4. Fill. Kraft's sum tells whether the lengths over-subscribe the code.
  int64_t unusedCodes = 1;
  for (int len = 1; len <= kMaxCodeLength; ++len) unusedCodes = (unusedCodes << 1) - codes.Count(len);
  if (unusedCodes < 0) {
    FillOverSubscribed(lengths, aCount, codes, entryOf, subBits, subStart, tableSize, emptyEntry);
    return;
  }
  // A prefix code: no two codes meet. The root grows length by length: the
  // entry of a code of length L repeats every 2^L slots, so once the codes up
  // to L sit in the first 2^L slots, copying those slots upwards places every
  // repeat at once, in wide copies instead of one store per slot. Patterns of
  // an incomplete code keep the empty entry.
  if (unusedCodes > 0) std::fill_n(table + rootSize, tableSize - rootSize, emptyEntry);
  table[0] = emptyEntry;
  for (uint32_t len = 1, filled = 1; len <= rootBits; ++len, filled *= 2) {
    std::memcpy(table + filled, table, filled * sizeof *table);
    for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i)
      table[codes.pattern[i]] = entryOf(codes.symbol[i], len);
  }
  for (uint32_t len = rootBits + 1; len <= longest; ++len) {
    for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i) {
      const uint32_t entry = entryOf(codes.symbol[i], len);
      const uint32_t r = codes.pattern[i];
      const uint32_t slot = r & rootMask;
      const uint32_t bits = subBits[slot] & 0x7F;
      table[slot] = TAbDfEntry::MakeLink(subStart[slot], bits);
      uint32_t* sub = table + subStart[slot];
      for (uint32_t j = r >> rootBits, n = 1u << bits; j < n; j += 1u << (len - rootBits)) sub[j] = entry;
    }
  }
  if (rootBits_ == LiteralRootBitsLimit) PairLiterals(codes, entryOf);
}

template <typename EntryOf>
void TAbDfDecodeHuffmanTree::PairLiterals(const SortedCodes& codes, const EntryOf& entryOf) {
  // A literal code of length L sits in the root slots pattern + (j << L),
  // j < 2^(rootBits - L): the bits j follow it, and the root entry at j is
  // what the next lookup finds. When that is a literal whose code lies within
  // those rootBits - L bits, the code is decided by j alone (no two codes
  // meet here) and the slot holds both literals. A slot at j may already
  // hold two; its first literal and first code are the ones that follow.
  // The work is one pass over the slots of the codes short enough to be
  // followed by the shortest literal code, at most the root's size.
  uint32_t* const table = table_;
  const auto rootBits = static_cast<uint32_t>(rootBits_);
  uint32_t shortest = 0;
  for (uint32_t len = 1; len <= rootBits / 2 && shortest == 0; ++len)
    for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i)
      if (entryOf(codes.symbol[i], len) & TAbDfEntry::Literal) {
        shortest = len;
        break;
      }
  if (shortest == 0) return;
  for (uint32_t len = shortest; len + shortest <= rootBits; ++len) {
    const uint32_t room = rootBits - len;
    for (int32_t i = codes.start[len]; i < codes.start[len + 1]; ++i) {
      const uint32_t first = entryOf(codes.symbol[i], len);
      if (!(first & TAbDfEntry::Literal)) continue;
      const uint32_t pattern = codes.pattern[i];
      for (uint32_t j = 0, n = 1u << room; j < n; ++j) {
        const uint32_t next = table[j];
        const bool pair = (next & TAbDfEntry::Literal) && TAbDfEntry::CodeLength(next) <= room;
        table[pattern | j << len] = pair ? TAbDfEntry::TwoLiteralsOf(first, next) : first;
      }
    }
  }
}

template <typename EntryOf>
void TAbDfDecodeHuffmanTree::FillOverSubscribed(const int32_t* lengths, int32_t count, const SortedCodes& codes,
                                                const EntryOf& entryOf, const uint8_t* subBits,
                                                const uint16_t* subStart, uint32_t tableSize, uint32_t emptyEntry) {
  // Where codes meet, the later symbol wins. Symbols are placed from the last
  // to the first and each entry is taken only while it is still empty, so
  // every entry is written once and the work stops as soon as every pattern
  // is decided: the cost follows the table, whatever the lengths are.
  uint32_t* const table = table_;
  const uint32_t rootSize = 1u << rootBits_;
  const uint32_t rootMask = rootSize - 1;
  const auto rootBits = static_cast<uint32_t>(rootBits_);
  std::fill_n(table, tableSize, emptyEntry);
  // Each symbol's pattern, by symbol.
  uint16_t patternOf[kMaxSymbols];
  for (int32_t i = codes.start[1]; i < count; ++i) patternOf[codes.symbol[i]] = codes.pattern[i];
  // What each root slot still has open: 1 for a plain slot, the sub-table
  // size for a linked one.
  uint16_t open[1u << LiteralRootBitsLimit];
  std::fill_n(open, rootSize, uint16_t{1});
  for (int32_t i = codes.start[rootBits + 1]; i < count; ++i) {
    const uint32_t slot = codes.pattern[i] & rootMask;
    const uint32_t bits = subBits[slot] & 0x7F;
    table[slot] = TAbDfEntry::MakeLink(subStart[slot], bits);
    open[slot] = static_cast<uint16_t>(1u << bits);
  }
  uint32_t openSlots = rootSize;
  for (int32_t s = count - 1; s >= 0 && openSlots > 0; --s) {
    const auto len = static_cast<uint32_t>(lengths[s]);
    if (len == 0) continue;
    const uint32_t entry = entryOf(static_cast<uint32_t>(s), len);
    const uint32_t r = patternOf[s];
    if (len <= rootBits) {
      for (uint32_t slot = r; slot < rootSize; slot += 1u << len) {
        if (open[slot] == 0) continue;
        if (!IsLink(table[slot])) {
          table[slot] = entry;
        } else {
          uint32_t* sub = table + subStart[slot];
          for (uint32_t j = 0, n = 1u << (subBits[slot] & 0x7F); j < n; ++j)
            if (sub[j] == emptyEntry) sub[j] = entry;
        }
        open[slot] = 0;
        --openSlots;
      }
    } else {
      const uint32_t slot = r & rootMask;
      if (open[slot] == 0) continue;
      uint32_t* sub = table + subStart[slot];
      for (uint32_t j = r >> rootBits, n = 1u << (subBits[slot] & 0x7F); j < n; j += 1u << (len - rootBits)) {
        if (sub[j] != emptyEntry) continue;
        sub[j] = entry;
        if (--open[slot] == 0) --openSlots;
      }
    }
  }
}

uint32_t TAbDfDecodeHuffmanTree::Decode(uint32_t aLookupBits) const {
  AbAssert((aLookupBits & indexCheckMask_) == 0,
           "TAbDfDecodeHuffmanTree.Decode: trying to decode too many bits, use LookupBitLength property");
  const uint32_t entry = Entry(aLookupBits);
  if (entry & TAbDfEntry::Special) return EmptyEntry;
  if (entry & TAbDfEntry::Literal)
    return TAbDfEntry::FirstLiteral(entry) | TAbDfEntry::CodeLength(entry) << 16;  // no extra bits
  const uint32_t length = TAbDfEntry::CodeLength(entry);
  return TAbDfEntry::Value(entry) | length << 16 | (TAbDfEntry::Bits(entry) - length) << 24;
}

int32_t TAbDfDecodeHuffmanTree::Encode(int32_t aSymbol) const {
  AbAssert(aSymbol >= 0 && aSymbol < alphabetSize_,
           "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet");
  const int32_t entry = encodeTable_ ? encodeTable_[aSymbol] : -1;
  AbAssert(entry != -1, "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used");
  return entry;
}

namespace {

// Base lengths of symbols 257..285 (285: the Deflate64 base; plain Deflate
// gives it 258 without extra bits) and base distances of symbols 0..31.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};

struct DecodingAlphabets {
  uint32_t literalLength[2][288];
  uint32_t distance[2][32];
  uint32_t codeLength[19];
  DecodingAlphabets() {
    for (int d64 = 0; d64 < 2; ++d64) {
      uint32_t* lit = literalLength[d64];
      for (uint32_t s = 0; s < 256; ++s) lit[s] = TAbDfEntry::LiteralOf(s);
      lit[256] = TAbDfEntry::EndOfBlockEntry();
      for (uint32_t s = 257; s < 285; ++s) lit[s] = TAbDfEntry::ValueOf(kLengthBase[s - 257], LengthExtraBits[s - 257]);
      lit[285] = d64 ? TAbDfEntry::ValueOf(kLengthBase[28], 16) : TAbDfEntry::ValueOf(258, 0);
      lit[286] = lit[287] = TAbDfEntry::FaultOf(TAbDfFault::InvalidLengthSymbol);
      uint32_t* dist = distance[d64];
      for (uint32_t s = 0; s < 32; ++s) dist[s] = TAbDfEntry::ValueOf(kDistanceBase[s], DistanceExtraBits[s]);
      if (!d64) dist[30] = dist[31] = TAbDfEntry::FaultOf(TAbDfFault::InvalidDistanceSymbol);
    }
    for (uint32_t s = 0; s < 19; ++s)
      codeLength[s] = TAbDfEntry::ValueOf(s, s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
  }
};

const DecodingAlphabets& Alphabets() {
  static const DecodingAlphabets alphabets;
  return alphabets;
}

struct FixedTrees {
  TAbDfDecodeHuffmanTree literal{288, 15, EncodeAndDecode};
  TAbDfDecodeHuffmanTree distance{32, 15, EncodeAndDecode};
  TAbDfDecodeHuffmanTree literalDecoding[2] = {{288, 15, DecodeOnly}, {288, 15, DecodeOnly}};
  TAbDfDecodeHuffmanTree distanceDecoding[2] = {{32, 15, DecodeOnly}, {32, 15, DecodeOnly}};
  FixedTrees() {
    int32_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literal.Build(lengths, 0, 288, LengthExtraBits, 257);
    for (int d64 = 0; d64 < 2; ++d64)
      literalDecoding[d64].BuildDecoding(lengths, 288, LiteralLengthEntries(d64), LiteralLengthEmptyEntry());
    std::fill(lengths, lengths + 32, 5);
    distance.Build(lengths, 0, 32, DistanceExtraBits, 0);
    for (int d64 = 0; d64 < 2; ++d64)
      distanceDecoding[d64].BuildDecoding(lengths, 32, DistanceEntries(d64), DistanceEmptyEntry(d64));
  }
};

const FixedTrees& Fixed() {
  static const FixedTrees trees;
  return trees;
}

// Builds the fixed trees at program start, before any inflate runs.
[[maybe_unused]] const FixedTrees& kBuiltAtStart = Fixed();

}  // namespace

const uint32_t* LiteralLengthEntries(bool aDeflate64) { return Alphabets().literalLength[aDeflate64]; }
const uint32_t* DistanceEntries(bool aDeflate64) { return Alphabets().distance[aDeflate64]; }
const uint32_t* CodeLengthEntries() { return Alphabets().codeLength; }
uint32_t LiteralLengthEmptyEntry() { return TAbDfEntry::FaultOf(TAbDfFault::InvalidLengthSymbol); }
uint32_t DistanceEmptyEntry(bool aDeflate64) {
  return TAbDfEntry::FaultOf(aDeflate64 ? TAbDfFault::DistanceBitCount : TAbDfFault::InvalidDistanceSymbol);
}
uint32_t CodeLengthEmptyEntry() { return TAbDfEntry::FaultOf(TAbDfFault::CodeLengthSymbol); }

const TAbDfDecodeHuffmanTree& FixedLiteralTree() { return Fixed().literal; }
const TAbDfDecodeHuffmanTree& FixedDistanceTree() { return Fixed().distance; }
const TAbDfDecodeHuffmanTree& FixedLiteralLengthDecoding(bool aDeflate64) {
  return Fixed().literalDecoding[aDeflate64];
}
const TAbDfDecodeHuffmanTree& FixedDistanceDecoding(bool aDeflate64) { return Fixed().distanceDecoding[aDeflate64]; }
