// The key schedule shared by both decrypting forms of the traditional ZIP
// cipher: three keys stirred by every plain byte.
#pragma once

#include <cstdint>
#include <string>

#include "support/AbUtils.h"

namespace zipcrypto {

inline void InitKeys(uint32_t (&keys)[3]) {
  keys[0] = 0x12345678;
  keys[1] = 0x23456789;
  keys[2] = 0x34567890;
}

inline void UpdateKeys(uint32_t (&keys)[3], uint8_t plain) {
  keys[0] = AbCrc32Table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
  keys[2] = AbCrc32Table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
}

inline void InitKeys(uint32_t (&keys)[3], const std::string& password) {
  InitKeys(keys);
  for (char c : password) UpdateKeys(keys, static_cast<uint8_t>(c));
}

// The next key-stream byte.
inline uint8_t DecryptByte(const uint32_t (&keys)[3]) {
  const uint32_t t = (keys[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

// Decrypts in place; the keys advance with each plain byte.
//
// Every byte depends on the keys left by the byte before, so the speed is the
// length of that chain of operations. The loop keeps the keys in locals (byte
// stores could alias them otherwise) and shortens the chain with identities:
// - the key-stream byte t * (t ^ 1) with t = k2 | 2 equals u * (u - 1) with
//   u = k2 | 3 (the two factors only swap), one operation less;
// - (k0 ^ plain) is (k0 ^ cipher) ^ key, of which k0 ^ cipher is known early;
// - (k1 + b) * C + 1 is (k1 * C + 1) + b * C, where k1 * C + 1 is computed
//   while k0 is still being looked up. The empty asm keeps the compiler from
//   folding the two products back into one.
inline void DecryptBytes(uint32_t (&keys)[3], uint8_t* p, int64_t count) {
  constexpr uint32_t kMultiplier = 134775813u;
  uint32_t k0 = keys[0], k1 = keys[1], k2 = keys[2];
  const uint32_t* const table = AbCrc32Table;
  for (uint8_t* const end = p + (count > 0 ? count : 0); p != end; ++p) {
    const uint32_t cipher = *p;
    const uint32_t u = k2 | 3;
    const uint32_t key = (u * (u - 1)) >> 8;  // only the low 8 bits count
    *p = static_cast<uint8_t>(cipher ^ key);
    uint32_t k1Part = k1 * kMultiplier + 1;
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(k1Part));
#endif
    k0 = table[(key ^ cipher ^ k0) & 0xFF] ^ (k0 >> 8);
    k1 = k1Part + (k0 & 0xFF) * kMultiplier;
    k2 = table[((k1 >> 24) ^ k2) & 0xFF] ^ (k2 >> 8);
  }
  keys[0] = k0;
  keys[1] = k1;
  keys[2] = k2;
}

}  // namespace zipcrypto
