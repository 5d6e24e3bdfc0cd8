// Writes bit streams by hand, least significant bit first, as Deflate and the
// legacy ZIP methods (shrink, reduce, implode) lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testcommon {

class BitWriter {
public:
  // The low `count` bits of value, lowest first.
  void Put(uint32_t value, int count);
  // A Huffman code, most significant bit first.
  void PutCode(uint32_t code, int length);
  // The rest of the current byte stays zero; the next bit starts a new byte.
  void AlignToByte() { used_ = 0; }
  // Whole bytes after aligning.
  void PutBytes(std::string_view bytes);
  void PutBytes(const std::vector<uint8_t>& bytes);

  const std::string& Bytes() const { return bytes_; }
  std::vector<uint8_t> Vector() const { return {bytes_.begin(), bytes_.end()}; }

private:
  std::string bytes_;
  int used_ = 0;  // bits used of the last byte; 0: a new byte starts
};

}  // namespace testcommon
