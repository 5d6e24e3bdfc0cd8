#include "extract/AbUnzPrcWholeReads.h"

#include <cstdint>

int32_t TAbWholeReadStream::Read(void* Buffer, int32_t Count) {
  auto* bytes = static_cast<uint8_t*>(Buffer);
  int32_t total = 0;
  while (total < Count) {
    const int32_t got = FSource.Read(bytes + total, Count - total);
    if (got <= 0) break;
    total += got;
  }
  return total;
}
