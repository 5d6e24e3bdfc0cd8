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
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldWithCarryless(uint32_t crc, const uint8_t* p, size_t count) {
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

// The wide fold: VPCLMULQDQ multiplies the four 16-byte blocks of a 64-byte
// register at once, so four such registers advance 256 bytes per step.
constexpr uint64_t kAdvance256Low = PowerOfXModP(2048 + 64 - 1);
constexpr uint64_t kAdvance256High = PowerOfXModP(2048 - 1);

#define ORVADE_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse2")))

ORVADE_WIDE_TARGET inline __m512i AdvanceWide(__m512i block, __m512i constants) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(block, constants, 0x00),
                          _mm512_clmulepi64_epi128(block, constants, 0x11));
}

ORVADE_WIDE_TARGET inline __m512i LoadWide(const uint8_t* p) { return _mm512_loadu_si512(p); }

ORVADE_WIDE_TARGET inline __m512i Broadcast(uint64_t high, uint64_t low) {
  const auto h = static_cast<long long>(high), l = static_cast<long long>(low);
  return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

ORVADE_WIDE_TARGET uint32_t FoldWithWideCarryless(uint32_t crc, const uint8_t* p, size_t count) {
  const __m512i advance256 = Broadcast(kAdvance256High, kAdvance256Low);
  const __m512i advance64 = Broadcast(kAdvance64High, kAdvance64Low);
  const __m128i advance16 =
      _mm_set_epi64x(static_cast<long long>(kAdvance16High), static_cast<long long>(kAdvance16Low));

  // The starting register joins the data as its first four bytes.
  __m512i x0 = _mm512_xor_si512(LoadWide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i x1 = LoadWide(p + 64);
  __m512i x2 = LoadWide(p + 128);
  __m512i x3 = LoadWide(p + 192);
  p += 256;
  count -= 256;
  for (; count >= 256; count -= 256, p += 256) {
    x0 = _mm512_xor_si512(AdvanceWide(x0, advance256), LoadWide(p));
    x1 = _mm512_xor_si512(AdvanceWide(x1, advance256), LoadWide(p + 64));
    x2 = _mm512_xor_si512(AdvanceWide(x2, advance256), LoadWide(p + 128));
    x3 = _mm512_xor_si512(AdvanceWide(x3, advance256), LoadWide(p + 192));
  }
  __m512i x = _mm512_xor_si512(AdvanceWide(x0, advance64), x1);
  x = _mm512_xor_si512(AdvanceWide(x, advance64), x2);
  x = _mm512_xor_si512(AdvanceWide(x, advance64), x3);
  for (; count >= 64; count -= 64, p += 64) x = _mm512_xor_si512(AdvanceWide(x, advance64), LoadWide(p));

  // The register's four 16-byte blocks stand one after the other.
  alignas(64) uint8_t blocks[64];
  _mm512_store_si512(blocks, x);
  __m128i y = Load(blocks);
  y = _mm_xor_si128(Advance(y, advance16), Load(blocks + 16));
  y = _mm_xor_si128(Advance(y, advance16), Load(blocks + 32));
  y = _mm_xor_si128(Advance(y, advance16), Load(blocks + 48));
  for (; count >= 16; count -= 16, p += 16) y = _mm_xor_si128(Advance(y, advance16), Load(p));

  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), y);
  return Crc32FoldTables(Crc32FoldTables(0, last, 16), p, count);
}

}  // namespace

bool Crc32CarrylessWideAvailable() {
  static const bool available = Crc32CarrylessAvailable() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
  return available;
}

uint32_t Crc32FoldCarrylessWide(uint32_t crc, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  // The four wide accumulators need 256 bytes to start with.
  if (count < 256 || !Crc32CarrylessWideAvailable()) return Crc32FoldCarryless(crc, p, count);
  return FoldWithWideCarryless(crc, p, count);
}

uint32_t Crc32FoldCarryless(uint32_t crc, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  // The four accumulators need 64 bytes to start with.
  if (count < 64 || !Crc32CarrylessAvailable()) return Crc32FoldTables(crc, p, count);
  return FoldWithCarryless(crc, p, count);
}

#else

bool Crc32CarrylessAvailable() { return false; }
bool Crc32CarrylessWideAvailable() { return false; }

uint32_t Crc32FoldCarrylessWide(uint32_t crc, const void* buffer, size_t count) {
  return Crc32FoldTables(crc, buffer, count);
}

uint32_t Crc32FoldCarryless(uint32_t crc, const void* buffer, size_t count) {
  return Crc32FoldTables(crc, buffer, count);
}

#endif
