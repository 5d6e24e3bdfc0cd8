// Method 6 (imploded): Shannon-Fano coded literals, lengths and distances
// over a 4 KiB or 8 KiB dictionary.
#include <algorithm>
#include <array>
#include <vector>

#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcHelper.h"

namespace {

constexpr int kMaxCodeLength = 16;
constexpr uint8_t kDictionary8K = 2;

struct SFEntry {
  uint16_t Code = 0;
  uint8_t Value = 0;
  uint8_t Length = 0;  // 0 for entries the description did not reach
};

// A Shannon-Fano tree sorted by code length, with the range of entries of
// each length so that decoding scans only the candidates of the current length.
struct SFTree {
  std::vector<SFEntry> Entries;
  std::array<int, kMaxCodeLength + 1> End{};  // End[k]: entries of length <= k
};

uint16_t Reverse16(uint16_t value) {
  uint16_t result = 0;
  for (int i = 0; i < 16; ++i) {
    result = static_cast<uint16_t>((result << 1) | (value & 1));
    value >>= 1;
  }
  return result;
}

// Decodes one value: bits are added one at a time, first bit lowest, until an
// entry of exactly that many bits has the same code; 0 when none can match.
template <typename BitSource> uint8_t DecodeWith(const SFTree& tree, BitSource nextBit) {
  const int n = static_cast<int>(tree.Entries.size());
  uint32_t acc = 0;
  for (int k = 1; k <= kMaxCodeLength; ++k) {
    acc |= nextBit() << (k - 1);
    int index = tree.End[k - 1];  // the first entry of exactly k bits
    for (; index < tree.End[k]; ++index)
      if (tree.Entries[index].Code == acc) return tree.Entries[index].Value;
    if (index >= n) return 0;
  }
  return 0;
}

}  // namespace

void TAbUnzipHelper::Explode() {
  const int lowBits = Dictionary == kDictionary8K ? 7 : 6;
  const int minMatch = SFTreeCount;

  auto readTree = [this](int n) {
    SFTree tree;
    tree.Entries.resize(n);
    for (int i = 0; i < n; ++i) tree.Entries[i].Value = static_cast<uint8_t>(i);
    const int descriptions = static_cast<int>(GetBits(8)) + 1;
    int next = 0;
    for (int d = 0; d < descriptions; ++d) {
      const uint32_t b = GetBits(8);
      const int length = static_cast<int>(b & 15) + 1;
      const int repeat = static_cast<int>(b >> 4) + 1;
      if (next + repeat > n) throw EAbZipCorruptData("implode tree with too many entries");
      for (int r = 0; r < repeat; ++r, ++next) tree.Entries[next].Length = static_cast<uint8_t>(length);
    }
    // Values are unique, so this order is the one any sort by (length, value) gives.
    std::sort(tree.Entries.begin(), tree.Entries.end(), [](const SFEntry& a, const SFEntry& b) {
      return a.Length != b.Length ? a.Length < b.Length : a.Value < b.Value;
    });
    uint16_t code = 0, increment = 0;
    int lastLength = 0;
    for (int i = n - 1; i >= 0; --i) {
      code = static_cast<uint16_t>(code + increment);
      if (tree.Entries[i].Length != lastLength) {
        lastLength = tree.Entries[i].Length;
        increment = static_cast<uint16_t>(1u << (16 - lastLength));
      }
      tree.Entries[i].Code = code;
    }
    for (SFEntry& entry : tree.Entries) entry.Code = Reverse16(entry.Code);
    for (int k = 0; k <= kMaxCodeLength; ++k)
      tree.End[k] = static_cast<int>(std::upper_bound(tree.Entries.begin(), tree.Entries.end(), k,
                                                      [](int length, const SFEntry& e) { return length < e.Length; }) -
                                     tree.Entries.begin());
    return tree;
  };

  SFTree literals;
  if (SFTreeCount == 3) literals = readTree(256);
  const SFTree lengths = readTree(64);
  const SFTree distances = readTree(64);
  auto bit = [this] { return GetBits(1); };

  while (!InputEnded() && OutputCount() < UnCompressedSize) {
    if (GetBits(1) == 1) {
      const uint8_t literal = SFTreeCount == 3 ? DecodeWith(literals, bit) : static_cast<uint8_t>(GetBits(8));
      if (InputEnded()) break;
      EmitByte(literal);
    } else {
      int64_t distance = GetBits(lowBits);
      distance |= static_cast<int64_t>(DecodeWith(distances, bit)) << lowBits;
      int length = DecodeWith(lengths, bit);
      if (length == 63) length += static_cast<int>(GetBits(8));
      length += minMatch;
      if (InputEnded()) break;
      CopyFromOutput(OutputCount() - distance - 1, length);
    }
  }
}
