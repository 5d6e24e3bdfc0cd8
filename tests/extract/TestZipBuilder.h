// Builds small ZIP archives in memory for tests: any name, method, flags and
// payload, optionally encrypted with the traditional cipher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/AbUtils.h"

#ifdef ORVADE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace testzip {

inline uint32_t Crc32Of(const std::string& bytes) {
  return ~Crc32Fold(0xFFFFFFFF, bytes.data(), bytes.size());
}

struct Entry {
  std::string Name;
  std::string Payload;        // the entry's data as stored (compressed, encrypted)
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint32_t Crc = 0;
  uint32_t UnpackedSize = 0;
  uint16_t VersionNeeded = 20;
  uint16_t VersionMadeBy = 20;  // host 0 (MS-DOS)
  uint16_t Time = 0x2000;       // 04:00:00
  uint16_t Date = 0x2A43;       // 2001-02-03
  uint32_t ExternalAttributes = 0;
};

// A stored entry of Content; Crc and sizes follow from it.
inline Entry Stored(const std::string& name, const std::string& content) {
  Entry e;
  e.Name = name;
  e.Payload = content;
  e.Crc = Crc32Of(content);
  e.UnpackedSize = static_cast<uint32_t>(content.size());
  return e;
}

#ifdef ORVADE_HAVE_ZLIB
inline std::string RawDeflate(const std::string& content) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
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

inline Entry Deflated(const std::string& name, const std::string& content) {
  Entry e = Stored(name, content);
  e.Payload = RawDeflate(content);
  e.Method = 8;
  return e;
}
#endif

// The traditional PKWARE cipher, encrypting side.
class ZipCrypto {
public:
  explicit ZipCrypto(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  uint8_t Encrypt(uint8_t plain) {
    const uint16_t t = static_cast<uint16_t>((keys_[2] & 0xFFFF) | 2);
    const uint8_t cipher = plain ^ static_cast<uint8_t>((uint32_t{t} * (t ^ 1u)) >> 8);
    Update(plain);
    return cipher;
  }

private:
  static uint32_t CrcStep(uint32_t crc, uint8_t b) {
    return AbCrc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  void Update(uint8_t c) {
    keys_[0] = CrcStep(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// Encrypts the entry's payload: a 12-byte header whose last byte is the high
// byte of checkValue (the CRC, or the time shifted left by 16 with bit 3).
inline void Encrypt(Entry& entry, const std::string& password) {
  const uint32_t checkValue =
      (entry.Flags & 8) ? static_cast<uint32_t>(entry.Time) << 16 : entry.Crc;
  ZipCrypto cipher(password);
  std::string out;
  for (int i = 0; i < 11; ++i) out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(i * 37 + 5)));
  out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(checkValue >> 24)));
  for (char c : entry.Payload) out += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(c)));
  entry.Payload = out;
  entry.Flags |= 1;
}

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The whole archive: local headers with data, central directory, end record.
inline std::string Build(const std::vector<Entry>& entries) {
  std::string out, central;
  for (const Entry& e : entries) {
    const auto offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034B50);
    Put16(out, e.VersionNeeded);
    Put16(out, e.Flags);
    Put16(out, e.Method);
    Put16(out, e.Time);
    Put16(out, e.Date);
    Put32(out, e.Crc);
    Put32(out, static_cast<uint32_t>(e.Payload.size()));
    Put32(out, e.UnpackedSize);
    Put16(out, static_cast<uint32_t>(e.Name.size()));
    Put16(out, 0);
    out += e.Name;
    out += e.Payload;

    Put32(central, 0x02014B50);
    Put16(central, e.VersionMadeBy);
    Put16(central, e.VersionNeeded);
    Put16(central, e.Flags);
    Put16(central, e.Method);
    Put16(central, e.Time);
    Put16(central, e.Date);
    Put32(central, e.Crc);
    Put32(central, static_cast<uint32_t>(e.Payload.size()));
    Put32(central, e.UnpackedSize);
    Put16(central, static_cast<uint32_t>(e.Name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // start disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.ExternalAttributes);
    Put32(central, offset);
    central += e.Name;
  }
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

// Writes bits least significant first, as the legacy methods read them.
class BitWriter {
public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bits_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << bits_));
      bits_ = (bits_ + 1) % 8;
    }
  }
  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
  int bits_ = 0;
};

}  // namespace testzip
