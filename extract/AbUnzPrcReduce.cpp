// Methods 2 to 5 (reduced with factor 1 to 4): follower-set coded bytes with
// run-length copies from earlier output.
#include <array>
#include <vector>

#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcHelper.h"
#include "support/AbExcept.h"

namespace {

constexpr int kMaxFollowers = 32;
constexpr uint8_t kRunMark = 0x90;

struct FollowerSet {
  int Count = 0;
  int IndexBits = 1;  // bits of (Count - 1), at least 1
  // Zero-filled to 32 entries, so a 5-bit index beyond Count still lands inside the array and
  // yields 0.
  std::array<uint8_t, kMaxFollowers> Bytes{};
};

int IndexBitsFor(int Count) {
  int bits = 1;
  while ((1 << bits) < Count) ++bits;
  return bits;
}

}  // namespace

void TAbUnzipHelper::Unreduce() {
  const int factor = CompressionMethod - 1;
  static constexpr uint8_t kLengthMask[5] = {0, 0x7F, 0x3F, 0x1F, 0x0F};
  const uint8_t lengthMask = (factor >= 1 && factor <= 4) ? kLengthMask[factor] : 0;

  std::vector<FollowerSet> sets(256);
  for (int i = 255; i >= 0; --i) {
    FollowerSet& set = sets[i];
    set.Count = static_cast<int>(GetBits(6));
    if (set.Count > kMaxFollowers) throw EAbZipCorruptData("reduce follower set above 32 bytes");
    set.IndexBits = IndexBitsFor(set.Count);
    for (int j = 0; j < set.Count; ++j) set.Bytes[j] = static_cast<uint8_t>(GetBits(8));
  }

  // 0 expects a literal or the mark, 1 the byte after the mark, 2 an extra length byte, 3 the low
  // distance byte.
  int state = 0;
  uint8_t previous = 0;
  int length = 0;
  uint8_t v = 0;
  while (!InputEnded() && OutputCount() < UnCompressedSize) {
    const FollowerSet& set = sets[previous];
    uint8_t c;
    // An empty set has no flag bit in the data; the short circuit keeps GetBits(1) from consuming
    // one.
    if (set.Count == 0 || GetBits(1) == 1)
      c = static_cast<uint8_t>(GetBits(8));
    else
      c = set.Bytes[GetBits(set.IndexBits)];
    // The next set is chosen by the last decoded byte, even when that byte belongs to a run.
    previous = c;
    // A byte padded with zero bits past the end of the data is dropped.
    if (InputEnded()) break;

    switch (state) {
      case 0:
        if (c == kRunMark)
          state = 1;
        else
          EmitByte(c);
        break;
      case 1:
        if (c == 0) {
          EmitByte(kRunMark);
          state = 0;
        } else {
          v = c;
          length = c & lengthMask;
          // All length bits set means that another byte adds to the length.
          state = length == lengthMask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        int high;
        switch (factor) {
          case 1: high = v >> 7; break;
          case 2: high = v >> 6; break;
          case 3: high = v >> 5; break;
          case 4: high = v >> 4; break;
          default: throw EAbZipInvalidFactor();
        }
        // With factor 2, v = 0xC5 and c = 10, the length bits give 5 and the high bits 3: distance
        // is 779 and 8 bytes are copied.
        const int distance = high * 256 + c + 1;
        CopyFromOutput(OutputCount() - distance, length + 3);
        state = 0;
        break;
      }
    }
  }
}
