// Little-endian loads and stores of 16, 32 and 64 bits, the byte order of
// every on-disk number the engine reads or writes (ZIP records, Deflate
// stored-block lengths, UTF-16LE text). The pointers need no alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace byteorder_detail {

template <typename T> constexpr T Swapped(T value) {
  T result = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    result = static_cast<T>((result << 8) | (value & 0xFF));
    value = static_cast<T>(value >> 8);
  }
  return result;
}

template <typename T> inline T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = Swapped(value);
  return value;
}

template <typename T> inline void Store(void* p, T value) {
  if constexpr (std::endian::native == std::endian::big) value = Swapped(value);
  std::memcpy(p, &value, sizeof value);
}

}  // namespace byteorder_detail

inline uint16_t LoadLE16(const void* p) { return byteorder_detail::Load<uint16_t>(p); }
inline uint32_t LoadLE32(const void* p) { return byteorder_detail::Load<uint32_t>(p); }
inline uint64_t LoadLE64(const void* p) { return byteorder_detail::Load<uint64_t>(p); }
inline void StoreLE16(void* p, uint16_t value) { byteorder_detail::Store(p, value); }
inline void StoreLE32(void* p, uint32_t value) { byteorder_detail::Store(p, value); }
inline void StoreLE64(void* p, uint64_t value) { byteorder_detail::Store(p, value); }
