// The simplest valid streams of the legacy methods, for tests that need an
// honest entry of some size: every byte coded on its own, no matches.
#pragma once

#include <cstdint>
#include <string>

#include "tests/common/BitWriter.h"
#include "tests/common/ZipWriter.h"

namespace testzip {

// Shrink: one 9-bit code per byte (each also defines a code nobody uses).
inline std::string ShrinkLiterals(const std::string& content) {
  testcommon::BitWriter bits;
  for (char c : content) bits.Put(static_cast<uint8_t>(c), 9);
  return bits.Bytes();
}

// Reduce (any factor): empty follower sets, every byte as 8 bits, the run
// mark 0x90 escaped by a following 0.
inline testcommon::BitWriter ReduceLiterals(const std::string& content) {
  testcommon::BitWriter bits;
  for (int i = 0; i < 256; ++i) bits.Put(0, 6);
  for (char c : content) {
    bits.Put(static_cast<uint8_t>(c), 8);
    if (static_cast<uint8_t>(c) == 0x90) bits.Put(0, 8);
  }
  return bits;
}

// Implode with two trees: a flat tree of 64 six-bit codes (four
// descriptions of 16 entries), and the code of value v in it.
inline void PutFlatTree64(testcommon::BitWriter& bits) {
  bits.Put(3, 8);
  for (int i = 0; i < 4; ++i) bits.Put(0xF5, 8);
}
inline void PutFlatCode(testcommon::BitWriter& bits, int value) {
  const int code = 63 - value;  // codes are handed out from the last entry down
  int reversed = 0;
  for (int i = 0; i < 6; ++i) reversed |= ((code >> i) & 1) << (5 - i);
  bits.Put(static_cast<uint32_t>(reversed), 6);
}

// Implode (two trees, 4 KiB dictionary): both trees flat, each byte a 1 bit
// and 8 plain bits.
inline testcommon::BitWriter ImplodeLiterals(const std::string& content) {
  testcommon::BitWriter bits;
  PutFlatTree64(bits);
  PutFlatTree64(bits);
  for (char c : content) {
    bits.Put(1, 1);
    bits.Put(static_cast<uint8_t>(c), 8);
  }
  return bits;
}

// An entry of the given method whose payload decodes to content.
inline Entry LegacyEntry(const std::string& name, uint16_t method, const std::string& content) {
  Entry entry = Stored(name, content);
  entry.Method = method;
  if (method == 1)
    entry.Payload = ShrinkLiterals(content);
  else if (method >= 2 && method <= 5)
    entry.Payload = ReduceLiterals(content).Bytes();
  else if (method == 6)
    entry.Payload = ImplodeLiterals(content).Bytes();
  return entry;
}

}  // namespace testzip
