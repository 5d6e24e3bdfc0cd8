// Helpers shared by the inflate tests: zlib as the independent encoder, the
// common bit writer for hand-made streams, and a small reader of ZIP entries.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "platform/Stream.h"
#include "tests/common/BitWriter.h"
#include "tests/common/Files.h"

namespace inflatetest {

using Bytes = std::vector<uint8_t>;

// Window bits of -15 make zlib write bare Deflate data with no header or trailer. One Z_FINISH
// call must complete the stream, since the buffer is sized for the worst case; any other result
// throws. Level 0 gives stored blocks and Z_HUFFMAN_ONLY gives literals without matches, which is
// how callers pick the decoder path they want to reach.
inline Bytes RawDeflate(const Bytes& input, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // The bound depends on the level and strategy, so it is asked for only after deflateInit2 has
  // set them.
  Bytes out(deflateBound(&z, input.size()) + 16);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib inverts the CRC on entry and exit, so the start value is 0 and the result is already the
// finished checksum.
inline uint32_t ZlibCrc32(const Bytes& b) {
  return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}
// Adler-32 starts from 1, so empty input gives 1.
inline uint32_t ZlibAdler32(const Bytes& b) {
  return static_cast<uint32_t>(adler32(1, b.data(), static_cast<uInt>(b.size())));
}

// Text-like data: words from a small vocabulary, with numbers.
inline Bytes MakeText(size_t size, uint32_t seed) {
  static const char* words[] = {"inflate ", "window ",   "the ",    "stream ",         "of ",   "bits\n", "table ",
                                "Huffman ", "distance ", "length ", "{ return x; }\n", "0x1F ", "a "};
  // The generator's sequence is fixed by the standard and only its raw values are used, so the
  // same size and seed always give the same text. Callers build the same data twice and count on
  // that.
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % (sizeof words / sizeof *words)];
    out.insert(out.end(), w, w + std::strlen(w));
    if (rng() % 7 == 0) {
      const std::string n = std::to_string(rng() % 100000);
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  // The last word or number usually overshoots; cutting it, if need be in mid-word, gives exactly
  // `size` bytes.
  out.resize(size);
  return out;
}

// Binary data: random bytes mixed with repeated runs and copies from far back.
inline Bytes MakeBinary(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    // Values 2 and 3 both reach the default branch, so about half the rounds are copies.
    switch (rng() % 4) {
      case 0:
        for (int i = 0, n = static_cast<int>(rng() % 200); i < n; ++i) out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 1: out.insert(out.end(), rng() % 300, static_cast<uint8_t>(rng())); break;
      default:
        // Besides giving the copy something to repeat, this keeps the modulus below from being
        // zero.
        if (out.size() > 10) {
          // The distance back is 1 to 40000, or to size - 1 while the data is short. Some sources
          // therefore lie beyond the 32768 bytes that Deflate can reach.
          const size_t from = out.size() - 1 - rng() % std::min<size_t>(out.size() - 1, 40000);
          // `out` grows with `i`, so the remainder is `i` itself and the source runs on into the
          // bytes just added, as in an overlapping match. From distance 1 this repeats the last
          // byte 3 to 402 times.
          for (size_t i = 0, n = 3 + rng() % 400; i < n; ++i) out.push_back(out[from + i % (out.size() - from)]);
        }
        break;
    }
  }
  out.resize(size);
  return out;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Replaces whatever the stream held and leaves it rewound, so that the next read starts at the
// first byte.
inline void Load(TMemoryStream& s, const Bytes& b) {
  s.SetSize(0);
  if (!b.empty()) s.WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
  s.SetPosition(0);
}

inline Bytes Contents(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// `result` is what Inflate returned: the tests compare it with zlib's CRC-32, and expect 0 when a
// partial limit stopped the run.
struct InflateRun {
  uint32_t result = 0;
  Bytes output;
  int32_t compressedCount = -1;
  int32_t uncompressedCount = -1;
};

// Inflates `stream` from a memory stream with the given options.
inline InflateRun RunInflate(const Bytes& stream, TAbDeflateHelper helper = TAbDeflateHelper()) {
  TMemoryStream source, dest;
  Load(source, stream);
  // The helper is a copy, so the caller's options stay as they were. With both counts reset, a -1
  // in the result means that Inflate did not set that count.
  helper.CompressedCount = -1;
  helper.UncompressedCount = -1;
  InflateRun run;
  // An exception passes through and the output is lost with `dest`; tests that expect a failure
  // call Inflate on streams of their own.
  run.result = Inflate(&source, &dest, &helper);
  run.output = Contents(dest);
  run.compressedCount = helper.CompressedCount;
  run.uncompressedCount = helper.UncompressedCount;
  return run;
}

// Adds to the default options instead of replacing them; 0 leaves the defaults alone.
inline TAbDeflateHelper HelperWith(uint32_t extraBits) {
  TAbDeflateHelper h;
  h.SetOptionBits(h.OptionBits() | extraBits);
  return h;
}

inline std::string InflateErrorText(const std::string& internal) {
  return "Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: " + internal + ")";
}

using testcommon::BitWriter;

// Canonical codes for a list of lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  // Lengths index these arrays, so they must lie in 0..15.
  int count[16] = {};
  for (int l : lengths) ++count[l];
  // Length 0 marks a symbol without a code; counting it would push up the first code of length 1.
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  // For lengths {2, 1, 3, 3} the first codes are 0, 2 and 6 for lengths 1, 2 and 3, so the symbols
  // get binary 10, 0, 110 and 111.
  for (int len = 1; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// The fixed codes.
inline void PutFixedLiteral(BitWriter& w, int symbol) {
  // Symbol 65 becomes 0x71 in 8 bits, 200 becomes 0x1C8 in 9, 256 becomes 0 in 7 and 285 becomes
  // 0xC5 in 8.
  if (symbol < 144)
    w.PutCode(0x30 + symbol, 8);
  else if (symbol < 256)
    w.PutCode(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    w.PutCode(symbol - 256, 7);
  else
    w.PutCode(0xC0 + symbol - 280, 8);
}
inline void PutFixedDistance(BitWriter& w, int symbol) { w.PutCode(static_cast<uint32_t>(symbol), 5); }

// Header of a dynamic block whose code lengths are sent one by one with a
// code-length code giving each of the symbols 0..15 four bits.
inline void PutDynamicHeader(BitWriter& w, bool final, const std::vector<int>& litLengths,
                             const std::vector<int>& distLengths) {
  w.Put(final ? 1 : 0, 1);
  w.Put(2, 2);
  // At least 257 literal/length entries and one distance entry are needed, or these subtractions
  // wrap.
  w.Put(static_cast<uint32_t>(litLengths.size() - 257), 5);
  w.Put(static_cast<uint32_t>(distLengths.size() - 1), 5);
  w.Put(15, 4);  // all 19 code-length lengths follow
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // Symbols 16 to 18, the repeat codes, get length 0. The other sixteen codes of 4 bits fill the
  // code space exactly.
  for (int i = 0; i < 19; ++i) w.Put(order[i] <= 15 ? 4 : 0, 3);
  // With sixteen 4-bit codes, symbol s has code s.
  for (int l : litLengths) w.PutCode(static_cast<uint32_t>(l), 4);
  for (int l : distLengths) w.PutCode(static_cast<uint32_t>(l), 4);
}

// One entry of a ZIP file, read through its central directory record.
struct ZipEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t dataOffset = 0;  // first byte after the local header
};

using testcommon::ReadFileBytes;

// Little-endian: bytes 50 4B 05 06 read as 0x06054b50. Reading past the end throws through `at`.
inline uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

inline std::vector<ZipEntry> ReadZipEntries(const Bytes& zip) {
  // The end record takes 22 bytes when no comment follows it. The search starts at that last
  // possible place and steps back over a comment; the file must have at least 22 bytes.
  size_t eocd = zip.size() - 22;
  while (Le(zip, eocd, 4) != 0x06054b50) {
    if (eocd == 0) throw std::runtime_error("no end record");
    --eocd;
  }
  const uint32_t count = Le(zip, eocd + 10, 2);
  size_t at = Le(zip, eocd + 16, 4);
  std::vector<ZipEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    ZipEntry e;
    e.flags = static_cast<uint16_t>(Le(zip, at + 8, 2));
    e.method = static_cast<uint16_t>(Le(zip, at + 10, 2));
    e.dosTime = static_cast<uint16_t>(Le(zip, at + 12, 2));
    e.crc = Le(zip, at + 16, 4);
    e.compressedSize = Le(zip, at + 20, 4);
    e.uncompressedSize = Le(zip, at + 24, 4);
    const uint32_t nameLength = Le(zip, at + 28, 2);
    const uint32_t extraLength = Le(zip, at + 30, 2);
    const uint32_t commentLength = Le(zip, at + 32, 2);
    const uint32_t local = Le(zip, at + 42, 4);
    e.name.assign(reinterpret_cast<const char*>(zip.data() + at + 46), nameLength);
    // The name and extra lengths come from the local header because its extra field may differ
    // from the central one. A header at 0 with a 5-byte name and no extra field puts the data at
    // 35.
    e.dataOffset = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    // The local header's own time (the check value of entries with bit 3).
    e.dosTime = static_cast<uint16_t>(Le(zip, local + 10, 2));
    entries.push_back(e);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

inline std::string Fixture(const std::string& relative) { return std::string(ORVADE_FIXTURES_DIR) + "/" + relative; }

}  // namespace inflatetest
