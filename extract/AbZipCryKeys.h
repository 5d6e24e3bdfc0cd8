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
inline void DecryptBytes(uint32_t (&keys)[3], uint8_t* p, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t plain = p[i] ^ DecryptByte(keys);
    p[i] = plain;
    UpdateKeys(keys, plain);
  }
}

}  // namespace zipcrypto
