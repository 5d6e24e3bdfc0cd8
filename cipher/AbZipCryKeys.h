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

namespace detail {

// Tables for DecryptBytes, built at compile time from the CRC-32 polynomial.
struct DecryptTables {
  uint32_t crc[256];         // the CRC-32 table, as AbCrc32Table
  uint32_t lowProduct[256];  // (crc[i] & 0xFF) * the k1 multiplier
  uint32_t factorHigh[256];  // (crc[i] & 0xFFFC) << 16
  uint32_t factorLow[256];   // crc[i] & 0xFFFC
  uint8_t lowInverse[256];   // the i whose crc[i] & 0xFF is the index
};

inline constexpr uint32_t kMultiplier = 134775813u;

constexpr DecryptTables MakeDecryptTables() {
  DecryptTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.crc[i] = c;
    t.lowProduct[i] = (c & 0xFF) * kMultiplier;
    t.factorHigh[i] = (c & 0xFFFCu) << 16;
    t.factorLow[i] = c & 0xFFFCu;
  }
  // The low byte of the table is a linear map of the index over GF(2) that
  // happens to be one to one; a map that is not would stop the build here.
  bool seen[256] = {};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t low = t.crc[i] & 0xFF;
    if (seen[low]) throw "the low byte of the CRC-32 table repeats";
    seen[low] = true;
    t.lowInverse[low] = static_cast<uint8_t>(i);
  }
  return t;
}

inline constexpr DecryptTables kDecryptTables = MakeDecryptTables();

}  // namespace detail

// Decrypts in place; the keys advance with each plain byte.
//
// Every byte depends on the keys left by the byte before, so the speed is the
// length of that chain: k2 -> key byte -> low byte of k0 -> k1 -> k2. It is
// shortened with these identities:
// - The CRC table is linear over xor: crc[a ^ b] == crc[a] ^ crc[b]. So
//   k2' = crc[k1' >> 24] ^ (crc[k2 & 0xFF] ^ (k2 >> 8)), whose second half is
//   known a byte early, and k0' = crc[key ^ m] ^ (k0 >> 8) with
//   m = (cipher ^ k0) & 0xFF known before the key.
// - k1' = k1 * C + 1 + (k0' & 0xFF) * C, and k0' & 0xFF is
//   low[key ^ m] ^ low[z] with low[i] = crc[i] & 0xFF and z the index whose
//   low byte is that of k0 >> 8 (low is one to one). By linearity that is
//   low[key ^ y] with y = m ^ z, so the product (k0' & 0xFF) * C is one
//   lookup of a table of products at key ^ y: no mask and no multiply after
//   the key byte.
// - The key-stream byte t * (t ^ 1) >> 8 with t = k2 | 2 equals bits 8..15
//   of u * (u - 1) with u = k2 | 3 (the factors only swap). With the first
//   factor moved up 16 bits, (u << 16) * (u - 1) holds that byte in bits
//   24..31 and nothing above: one shift and no mask. Only bits 2..15 of u
//   vary; each factor is a table entry at k1' >> 24 (those bits of crc, in
//   place) xored with those bits of the rest of k2', known early, and the
//   fixed low bits.
// So the chain per byte is a multiply, a shift, an xor, a lookup and an add,
// a shift, and a lookup and an xor. The other key values are computed beside
// it. The empty asm keeps k1 * C + 1 apart, so that the compiler adds it with
// one add after the lookup rather than with a three-part lea, which is slower.
inline void DecryptBytes(uint32_t (&keys)[3], uint8_t* p, int64_t count) {
  const detail::DecryptTables& t = detail::kDecryptTables;
  uint32_t k0 = keys[0], k1 = keys[1], k2 = keys[2];
  // (u << 16) and u - 1, with u = (k2 | 3) & 0xFFFF.
  uint32_t factorHigh = ((k2 & 0xFFFCu) << 16) | 0x30000u;
  uint32_t factorLow = (k2 & 0xFFFCu) | 2;
  for (uint8_t* const end = p + (count > 0 ? count : 0); p != end; ++p) {
    const uint32_t cipher = *p;
    const uint32_t key = (factorHigh * factorLow) >> 24;
    *p = static_cast<uint8_t>(cipher ^ key);
    const uint32_t m = (cipher ^ k0) & 0xFF;
    const uint32_t y = m ^ t.lowInverse[(k0 >> 8) & 0xFF];
    uint32_t k1Part = k1 * detail::kMultiplier + 1;
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(k1Part));
#endif
    const uint32_t k2Rest = t.crc[k2 & 0xFF] ^ (k2 >> 8);
    k1 = k1Part + t.lowProduct[key ^ y];
    k0 = t.crc[key ^ m] ^ (k0 >> 8);
    const uint32_t index = k1 >> 24;
    k2 = t.crc[index] ^ k2Rest;
    factorHigh = t.factorHigh[index] ^ (((k2Rest & 0xFFFCu) << 16) | 0x30000u);
    factorLow = t.factorLow[index] ^ ((k2Rest & 0xFFFCu) | 2);
  }
  keys[0] = k0;
  keys[1] = k1;
  keys[2] = k2;
}

}  // namespace zipcrypto
