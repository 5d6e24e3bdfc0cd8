// Inflates arbitrary bytes in both modes. The first byte chooses the options
// (bit 0 Deflate64, bit 1 count only, bit 2 Adler-32, bit 3 a partial limit
// taken from the next two bytes); the rest is the stream. A data error must
// come out as EAbInflateError and nothing else. Where zlib decodes a plain
// Deflate stream completely, ours must produce the same bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "platform/Stream.h"

// zlib is the reference where the fuzz build links it; without it the
// differential check is skipped.
#pragma weak inflateInit2_
#pragma weak inflate
#pragma weak inflateEnd

namespace {

struct OutputCapReached {};

// A memory destination that stops the run once the output gets large, so
// that streams expanding without end do not slow the search down.
class CappedStream : public TMemoryStream {
public:
  int32_t Write(const void* buffer, int32_t count) override {
    if (Size() + count > kCap) throw OutputCapReached{};
    return TMemoryStream::Write(buffer, count);
  }
  static constexpr int64_t kCap = 1 << 20;
};

// Decodes into a buffer kept between runs; returns the output length, or -1
// when zlib does not reach the end of the stream within the cap.
int64_t ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.resize(CappedStream::kCap);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return -1;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const auto produced = static_cast<int64_t>(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? produced : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  TAbDeflateHelper helper;
  uint32_t bits = helper.OptionBits();
  if (mode & 1) bits |= Deflate64Bit;
  if (mode & 2) bits |= CountOnlyBit;
  if (mode & 4) bits |= Adler32Bit;
  helper.SetOptionBits(bits);
  if ((mode & 8) && size >= 2) {
    helper.PartialLimit = data[0] | data[1] << 8;
    data += 2;
    size -= 2;
  }

  TMemoryStream source;
  source.WriteBuffer(data, static_cast<int32_t>(size));
  source.SetPosition(0);
  CappedStream dest;
  bool ok = false;
  try {
    Inflate(&source, &dest, &helper);
    ok = true;
  } catch (const EAbInflateError&) {
  } catch (const OutputCapReached&) {
    return 0;
  }
  if (ok && helper.CompressedCount > static_cast<int32_t>(size) + 3) __builtin_trap();

  // Differential check in the plain configuration only.
  if ((mode & 0x0F) == 0 && &inflateInit2_ != nullptr) {
    static std::vector<uint8_t> expected;
    const int64_t produced = ZlibInflate(data, size, expected);
    if (produced >= 0 && produced < CappedStream::kCap) {
      if (!ok || dest.Size() != produced ||
          (produced > 0 && std::memcmp(dest.Memory(), expected.data(), static_cast<size_t>(produced)) != 0))
        __builtin_trap();
    }
  }
  return 0;
}
