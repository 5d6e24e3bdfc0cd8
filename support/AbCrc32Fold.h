#pragma once
// The ways Crc32Fold (AbUtils.h) can fold a buffer into a CRC-32 register.
// All give exactly the register of the byte-wise table fold; Crc32Fold picks
// the fastest the processor offers. Exposed so that tests and benchmarks can
// check and measure each one.
#include <cstddef>
#include <cstdint>

// One byte at a time through AbCrc32Table.
uint32_t Crc32FoldBytes(uint32_t crc, const void* buffer, size_t count);

// Eight bytes per step with tables derived from AbCrc32Table, on several
// independent lanes so that table loads overlap. Any processor.
uint32_t Crc32FoldTables(uint32_t crc, const void* buffer, size_t count);

// Carry-less multiplication (x86 PCLMULQDQ) folds 64 bytes per step; the last
// 16 bytes and the tail go through the tables. Where the processor lacks the
// instruction (Crc32CarrylessAvailable() false) it is the table fold.
bool Crc32CarrylessAvailable();
uint32_t Crc32FoldCarryless(uint32_t crc, const void* buffer, size_t count);

// The same with 512-bit registers (AVX-512 VPCLMULQDQ): 256 bytes per step.
// Where the processor lacks it (Crc32CarrylessWideAvailable() false) it is
// Crc32FoldCarryless.
bool Crc32CarrylessWideAvailable();
uint32_t Crc32FoldCarrylessWide(uint32_t crc, const void* buffer, size_t count);

// Below this many bytes the table fold is as fast.
constexpr size_t kCrc32CarrylessMinimum = 128;
// From this many bytes on the wide fold is faster than the 128-bit one.
constexpr size_t kCrc32CarrylessWideMinimum = 512;
