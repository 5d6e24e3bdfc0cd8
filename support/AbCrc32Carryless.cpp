// CRC-32 by carry-less multiplication. A 16-byte block X that is followed by
// n zero bytes leaves the same register as the block X * x^(8n) mod P; with
// PCLMULQDQ that product costs two multiplications, so four 16-byte
// accumulators advance 64 bytes per step. The final 16 bytes go through the
// table fold, so no reduction step is needed.
//
// Bit order: the CRC is reflected, so bit i of a loaded 64-bit half stands for
// x^(63-i). The carry-less product of two such halves comes out multiplied by
// an extra x, which the constants absorb (x^(k-1) instead of x^k).
#include "support/AbCrc32Fold.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

bool Crc32CarrylessAvailable() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return available;
}

namespace {

// x^n mod P as a reflected 64-bit constant (the 32 remainder bits on top).
constexpr uint64_t PowerOfXModP(int n) {
  uint32_t r = 0x80000000u;  // the polynomial 1
  while (n-- > 0) r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
  return static_cast<uint64_t>(r) << 32;
}

// Low half: multiplier of the block's first 8 bytes; high half: of its last 8.
constexpr uint64_t kAdvance64Low = PowerOfXModP(512 + 64 - 1);
constexpr uint64_t kAdvance64High = PowerOfXModP(512 - 1);
constexpr uint64_t kAdvance16Low = PowerOfXModP(128 + 64 - 1);
constexpr uint64_t kAdvance16High = PowerOfXModP(128 - 1);

__attribute__((target("pclmul,sse2"))) inline __m128i Advance(__m128i block, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                       _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldWithCarryless(uint32_t crc, const uint8_t* p,
                                                                  size_t count) {
  const __m128i advance64 =
      _mm_set_epi64x(static_cast<long long>(kAdvance64High), static_cast<long long>(kAdvance64Low));
  const __m128i advance16 =
      _mm_set_epi64x(static_cast<long long>(kAdvance16High), static_cast<long long>(kAdvance16Low));

  // The starting register joins the data as its first four bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  count -= 64;
  for (; count >= 64; count -= 64, p += 64) {
    x0 = _mm_xor_si128(Advance(x0, advance64), Load(p));
    x1 = _mm_xor_si128(Advance(x1, advance64), Load(p + 16));
    x2 = _mm_xor_si128(Advance(x2, advance64), Load(p + 32));
    x3 = _mm_xor_si128(Advance(x3, advance64), Load(p + 48));
  }
  __m128i x = _mm_xor_si128(Advance(x0, advance16), x1);
  x = _mm_xor_si128(Advance(x, advance16), x2);
  x = _mm_xor_si128(Advance(x, advance16), x3);
  for (; count >= 16; count -= 16, p += 16) x = _mm_xor_si128(Advance(x, advance16), Load(p));

  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return Crc32FoldTables(Crc32FoldTables(0, last, 16), p, count);
}

}  // namespace

uint32_t Crc32FoldCarryless(uint32_t crc, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  // The four accumulators need 64 bytes to start with.
  if (count < 64 || !Crc32CarrylessAvailable()) return Crc32FoldTables(crc, p, count);
  return FoldWithCarryless(crc, p, count);
}

#else

bool Crc32CarrylessAvailable() { return false; }

uint32_t Crc32FoldCarryless(uint32_t crc, const void* buffer, size_t count) {
  return Crc32FoldTables(crc, buffer, count);
}

#endif
