// The little-endian loads and stores: a table of byte sequences and the values
// they stand for, read and written at every alignment.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/ByteOrder.h"

namespace {

// Checks the 16, 32 and 64-bit little-endian loads and stores against one table. Each row pairs
// eight bytes with the values that the first two, four and eight of them form, so it serves the
// three widths in both directions. The tests place it at offsets 0 to 7 to cover unaligned
// addresses.
struct Case {
  std::array<uint8_t, 8> bytes;
  uint16_t value16;
  uint32_t value32;
  uint64_t value64;
};

// The bytes 12 34 56 78 load as 0x3412 and 0x78563412. The bytes 00 80 give 0x8000, which must
// stay 0x00008000 in the wider load; a sign extension would show here.
constexpr Case kCases[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    {{0x01, 0, 0, 0, 0, 0, 0, 0}, 0x0001, 0x00000001, 0x0000000000000001},
    {{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0}, 0x4B50, 0x06054B50, 0x0000000006054B50},
    {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 0x3412, 0x78563412, 0xF0DEBC9A78563412},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 0xFFFF, 0xFFFFFFFF, 0x80FFFFFFFFFFFFFF},
    {{0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 0x8000, 0x00008000, 0x0100000000008000},
};

}  // namespace

TEST(ByteOrder, LoadsReadTheLowByteFirstAtAnyAlignment) {
  for (const Case& c : kCases) {
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.value64 << " at offset " << offset);
      // The largest offset, 7, plus 8 bytes ends at 15, within the buffer.
      uint8_t buffer[16] = {};
      std::memcpy(buffer + offset, c.bytes.data(), c.bytes.size());
      EXPECT_EQ(LoadLE16(buffer + offset), c.value16);
      EXPECT_EQ(LoadLE32(buffer + offset), c.value32);
      EXPECT_EQ(LoadLE64(buffer + offset), c.value64);
    }
  }
}

TEST(ByteOrder, StoresWriteTheLowByteFirstAndNothingElse) {
  for (const Case& c : kCases) {
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.value64 << " at offset " << offset);
      struct Width {
        size_t size;
        void (*store)(uint8_t*, const Case&);
      };
      const Width widths[] = {
          {2, [](uint8_t* p, const Case& k) { StoreLE16(p, k.value16); }},
          {4, [](uint8_t* p, const Case& k) { StoreLE32(p, k.value32); }},
          {8, [](uint8_t* p, const Case& k) { StoreLE64(p, k.value64); }},
      };
      for (const Width& w : widths) {
        // At least 9 bytes stay free behind the widest store, so a store that writes too much is
        // caught by the 0xA5 filling and does not leave the buffer.
        uint8_t buffer[24];
        std::memset(buffer, 0xA5, sizeof buffer);
        w.store(buffer + offset, c);
        EXPECT_EQ(std::memcmp(buffer + offset, c.bytes.data(), w.size), 0) << w.size << " bytes";
        for (size_t i = 0; i < sizeof buffer; ++i) {
          if (i < offset || i >= offset + w.size) {
            EXPECT_EQ(buffer[i], 0xA5) << "byte " << i;
          }
        }
      }
    }
  }
}
