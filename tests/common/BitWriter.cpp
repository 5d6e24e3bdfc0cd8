/*
 * Appends bits to a byte string, filling each byte from its low bit up, with used_ tracking the
 * fill.
 */
#include "tests/common/BitWriter.h"

namespace testcommon {

void BitWriter::Put(uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    if (used_ == 0) bytes_.push_back('\0');
    if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
    used_ = (used_ + 1) % 8;
  }
}

void BitWriter::PutCode(uint32_t code, int length) {
  // Code 110 of length 3 on a fresh byte gives 0x03, where Put would give 0x06.
  for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
}

void BitWriter::PutBytes(std::string_view bytes) {
  AlignToByte();
  bytes_.append(bytes);
}

void BitWriter::PutBytes(const std::vector<uint8_t>& bytes) {
  AlignToByte();
  bytes_.append(bytes.begin(), bytes.end());
}

}  // namespace testcommon
