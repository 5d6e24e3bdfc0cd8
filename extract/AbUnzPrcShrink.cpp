// Method 1 (shrunk): LZW with codes of 9 to 13 bits and partial clearing.
#include <vector>

#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcHelper.h"

namespace {

constexpr int kTableSize = 8193;  // codes 0..8192
constexpr int kFirstFree = 257;
constexpr int kCodeLimit = 8192;
constexpr int kMaxCodeSize = 13;
constexpr int16_t kFree = -1;

// Frees every code from 257 on that is not the prefix of another code (the
// leaves of the string tree); returns the first free code.
int PartialClear(std::vector<int16_t>& Prefix, int NextFree) {
  std::vector<bool> leaf(kTableSize, false);
  for (int code = kFirstFree; code < NextFree; ++code)
    if (Prefix[code] != kFree) leaf[code] = true;
  // Leaves are settled before any code is freed, so a prefix that loses its last child here
  // survives this pass. With 257 built on 65 and 258 on 257, only 258 is freed and returned.
  for (int code = kFirstFree; code < NextFree; ++code)
    if (Prefix[code] != kFree && Prefix[code] >= kFirstFree) leaf[Prefix[code]] = false;
  for (int code = kFirstFree; code < NextFree; ++code)
    if (leaf[code]) Prefix[code] = kFree;
  int next = kFirstFree;
  while (next < kCodeLimit && Prefix[next] != kFree) ++next;
  return next;
}

}  // namespace

// Each code is unwound from its last byte to its first through prefix, so the bytes go onto a
// stack and are emitted in reverse.
void TAbUnzipHelper::Unshrink() {
  std::vector<int16_t> prefix(kTableSize, kFree);
  std::vector<uint8_t> suffix(kTableSize, 0);
  std::vector<uint8_t> stack(kTableSize);
  for (int i = 0; i < 256; ++i) {
    prefix[i] = 0;
    suffix[i] = static_cast<uint8_t>(i);
  }
  int codeSize = 9;
  int nextFree = kFirstFree;

  int oldCode = static_cast<int>(GetBits(codeSize));
  if (InputEnded()) return;
  uint8_t finalByte = static_cast<uint8_t>(oldCode);
  EmitByte(finalByte);

  while (!InputEnded()) {
    int code = static_cast<int>(GetBits(codeSize));
    while (code == 256 && !InputEnded()) {
      const uint32_t subCode = GetBits(codeSize);
      if (InputEnded()) break;
      if (subCode == 1) {
        // The width grows only on this control code and is not reset by a partial clear.
        if (++codeSize > kMaxCodeSize) throw EAbZipCorruptData("shrink code size above 13 bits");
      } else if (subCode == 2) {
        nextFree = PartialClear(prefix, nextFree);
      }
      code = static_cast<int>(GetBits(codeSize));
    }
    if (InputEnded()) return;

    const int incoming = code;
    int depth = 0;
    auto push = [&](uint8_t value) {
      // Every step of the walk below pushes one byte, so a prefix chain that loops ends here
      // instead of running forever.
      if (depth == kTableSize) throw EAbZipCorruptData("shrink string longer than its stack");
      stack[depth++] = value;
    };
    // Its string is the previous one plus that string's first byte. If oldCode is 65 and 257
    // arrives while still free, 65 is emitted twice and 257 is then defined as that pair.
    if (prefix[code] == kFree) {  // the code being defined by this very step
      push(finalByte);
      code = oldCode;
    }
    while (code >= kFirstFree) {
      if (prefix[code] == kFree) {
        push(finalByte);
        code = oldCode;
      } else {
        push(suffix[code]);
        code = prefix[code];
      }
    }
    finalByte = suffix[code];
    EmitByte(finalByte);
    while (depth > 0) EmitByte(stack[--depth]);

    // A full table takes no new strings until a partial clear frees codes. Otherwise the new
    // string is the previous one plus the first byte of the current one.
    if (nextFree < kCodeLimit) {
      prefix[nextFree] = static_cast<int16_t>(oldCode);
      suffix[nextFree] = finalByte;
      while (nextFree < kCodeLimit && prefix[nextFree] != kFree) ++nextFree;
    }
    oldCode = incoming;
  }
}
