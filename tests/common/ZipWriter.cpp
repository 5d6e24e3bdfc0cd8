/*
 * Turns Entry values into the bytes of a ZIP archive held in one string. Stored, or Deflated on
 * top of it, fills an Entry from plain content; Encrypt may then replace its payload and set a
 * flag; BuildLayout writes the fields as they stand, without checking them against each other.
 * Flags, time and CRC therefore have to be final before Encrypt derives its header from them, and
 * WithFlags called afterwards would overwrite the encryption bit. CrcStep serves two users: Crc32
 * runs it over content, and ZipCrypto advances two of its three keys with it.
 */
#include "tests/common/ZipWriter.h"

#include <array>

#ifdef ORVADE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace testzip {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Each round shifts out one bit and folds in the polynomial when that bit was 1. For n =
      // 128, seven rounds move the bit down to 1 and the eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Leaves out the inversions before and after, which belong to Crc32: the cipher's keys need the
// bare step.
uint32_t CrcStep(uint32_t crc, uint8_t byte) { return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndRecord = 0x06054B50;

}  // namespace

uint32_t Crc32(const void* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = CrcStep(crc, bytes[i]);
  return ~crc;
}

uint32_t Crc32(std::string_view bytes) { return Crc32(bytes.data(), bytes.size()); }

Entry Stored(const std::string& name, const std::string& content) {
  Entry e;
  e.Name = name;
  e.Payload = content;
  e.Crc = Crc32(content);
  e.UnpackedSize = static_cast<uint32_t>(content.size());
  return e;
}

#ifdef ORVADE_HAVE_ZLIB
std::string RawDeflate(const std::string& content) {
  z_stream z{};
  // Negative window bits drop zlib's own header and trailer, which a ZIP entry does not hold.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, so that the single deflate call with Z_FINISH has room to end the
  // stream.
  std::string out(deflateBound(&z, content.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Entry Deflated(const std::string& name, const std::string& content) {
  Entry e = Stored(name, content);
  e.Payload = RawDeflate(content);
  e.Method = 8;
  return e;
}
#endif

ZipCrypto::ZipCrypto(const std::string& password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

uint8_t ZipCrypto::Encrypt(uint8_t plain) {
  const uint16_t t = static_cast<uint16_t>((keys_[2] & 0xFFFF) | 2);
  // Widened to uint32_t because 16-bit factors are promoted to int, which 65535 * 65534 would
  // overflow.
  const uint8_t cipher = plain ^ static_cast<uint8_t>((uint32_t{t} * (t ^ 1u)) >> 8);
  // The keys advance with the plain byte, after the cipher byte is made, so a decryptor can keep
  // step with what it has just recovered.
  Update(plain);
  return cipher;
}

void ZipCrypto::Update(uint8_t c) {
  keys_[0] = CrcStep(keys_[0], c);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
  keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void Encrypt(Entry& entry, const std::string& password) {
  // With flag bit 3 and Time 0x2000 this is 0x20000000, so the header's last byte is 0x20 before
  // encryption.
  const uint32_t checkValue = (entry.Flags & 8) ? static_cast<uint32_t>(entry.Time) << 16 : entry.Crc;
  ZipCrypto cipher(password);
  std::string out;
  // Fixed filler keeps the output the same on each run. The cast wraps: i = 7 gives 264, stored as
  // 8.
  for (int i = 0; i < 11; ++i) out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(i * 37 + 5)));
  out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(checkValue >> 24)));
  for (char c : entry.Payload) out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(c)));
  entry.Payload = out;
  entry.Flags |= 1;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

namespace {

// The fields both headers hold, in the same order: from the version needed
// to the length of the extra field.
void PutSharedFields(std::string& out, const Entry& e) {
  Put16(out, e.VersionNeeded);
  Put16(out, e.Flags);
  Put16(out, e.Method);
  Put16(out, e.Time);
  Put16(out, e.Date);
  Put32(out, e.Crc);
  // Measured from the payload, so after Encrypt it includes the 12 header bytes, while
  // UnpackedSize stays that of the content.
  Put32(out, static_cast<uint32_t>(e.Payload.size()));
  Put32(out, e.UnpackedSize);
  Put16(out, static_cast<uint32_t>(e.Name.size()));
  Put16(out, static_cast<uint32_t>(e.Extra.size()));
}

}  // namespace

Layout BuildLayout(const std::vector<Entry>& entries, const BuildOptions& options) {
  Layout layout;
  std::string& out = layout.Bytes;
  out = options.Prefix;
  std::string central;
  for (const Entry& e : entries) {
    // Taken before the header is written, since the central record must point at its signature.
    // Without a prefix or extra field, a 5-byte name and a 3-byte payload put the next entry at 30
    // + 5 + 3 = 38.
    const auto offset = static_cast<uint32_t>(out.size());
    layout.LocalOffsets.push_back(offset);
    Put32(out, kLocalHeader);
    PutSharedFields(out, e);
    out += e.Name;
    out += e.Extra;
    out += e.Payload;

    Put32(central, kCentralHeader);
    Put16(central, e.VersionMadeBy);
    PutSharedFields(central, e);
    Put16(central, 0);  // comment
    Put16(central, 0);  // start disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.ExternalAttributes);
    Put32(central, offset);
    central += e.Name;
    central += e.Extra;
  }
  layout.DirectoryOffset = static_cast<uint32_t>(out.size());
  out += central;
  layout.EndRecordOffset = static_cast<uint32_t>(out.size());
  Put32(out, kEndRecord);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the directory's disk
  // The count goes in twice, for this disk and for the whole archive; Put16 keeps the low 16 bits,
  // so 65536 entries would read as 0.
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, layout.DirectoryOffset);
  Put16(out, static_cast<uint32_t>(options.Comment.size()));
  out += options.Comment;
  return layout;
}

}  // namespace testzip
