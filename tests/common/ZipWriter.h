// Builds small ZIP archives for tests, byte by byte: any name, method, flags,
// times, extra field and payload, encrypted with the traditional cipher when
// asked, behind a prefix (a self-extracting stub, an earlier volume) and with
// an archive comment. It shares no code with the engine (not even its CRC-32
// or its record constants), so that a fault of the reader cannot hide behind
// the same fault in the writer. Fields can be set to wrong values on purpose
// (a CRC, a size, a version), and the layout gives the offsets of every record
// so that a test can damage one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testzip {

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320), computed here.
uint32_t Crc32(std::string_view bytes);
uint32_t Crc32(const void* data, size_t size);

struct Entry {
  std::string Name;
  std::string Payload;  // the entry's data as stored (compressed, encrypted)
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint32_t Crc = 0;
  uint32_t UnpackedSize = 0;
  uint16_t VersionNeeded = 20;
  uint16_t VersionMadeBy = 20;  // host 0 (MS-DOS)
  uint16_t Time = 0x2000;       // 04:00:00
  uint16_t Date = 0x2A43;       // 2001-02-03
  uint32_t ExternalAttributes = 0;
  std::string Extra;  // the extra field, written in both headers

  // Changes that read as one line where an archive is listed.
  Entry& WithExtra(std::string extra) {
    Extra = std::move(extra);
    return *this;
  }
  Entry& MadeBy(uint16_t versionMadeBy) {
    VersionMadeBy = versionMadeBy;
    return *this;
  }
  Entry& WithFlags(uint16_t flags) {
    Flags = flags;
    return *this;
  }
  Entry& WithDate(uint16_t date) {
    Date = date;
    return *this;
  }
  Entry& WithExternalAttributes(uint32_t attributes) {
    ExternalAttributes = attributes;
    return *this;
  }
};

// A stored entry of `content`; CRC and sizes follow from it.
Entry Stored(const std::string& name, const std::string& content);

#ifdef ORVADE_HAVE_ZLIB
// Raw Deflate by zlib (level 9), and a deflated entry of `content`.
std::string RawDeflate(const std::string& content);
Entry Deflated(const std::string& name, const std::string& content);
#endif

// The traditional PKWARE cipher, encrypting side.
class ZipCrypto {
public:
  explicit ZipCrypto(const std::string& password);
  uint8_t Encrypt(uint8_t plain);

private:
  void Update(uint8_t c);
  uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// Encrypts the entry's payload: a 12-byte header whose last byte is the high
// byte of the check value (the CRC, or with flag bit 3 the time shifted left
// by 16), then the data; sets flag bit 0.
void Encrypt(Entry& entry, const std::string& password);

struct BuildOptions {
  std::string Comment;  // the archive comment
  std::string Prefix;   // bytes before the first local header, counted in the offsets
};
inline BuildOptions Commented(std::string comment) {
  BuildOptions options;
  options.Comment = std::move(comment);
  return options;
}
inline BuildOptions Prefixed(std::string prefix) {
  BuildOptions options;
  options.Prefix = std::move(prefix);
  return options;
}

// Where the records of a built archive lie.
struct Layout {
  std::string Bytes;
  std::vector<uint32_t> LocalOffsets;
  uint32_t DirectoryOffset = 0;
  uint32_t EndRecordOffset = 0;
};

// The whole archive: the prefix, local headers with data, the central
// directory and the end record with the comment.
Layout BuildLayout(const std::vector<Entry>& entries, const BuildOptions& options = {});
inline std::string Build(const std::vector<Entry>& entries, const BuildOptions& options = {}) {
  return BuildLayout(entries, options).Bytes;
}

// Little-endian fields, for records a test writes by hand.
void Put16(std::string& out, uint32_t value);
void Put32(std::string& out, uint32_t value);
void Put16(std::vector<uint8_t>& out, uint32_t value);
void Put32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace testzip
