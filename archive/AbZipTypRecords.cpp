// Reading and writing of the ZIP on-disk records.
#include <cstring>

#include "archive/AbZipTyp.h"
#include "archive/AbZipTypChecks.h"
#include "platform/ByteOrder.h"

namespace {

// The fixed part of a record, read in one go (a record may straddle two
// volumes of a span stream) and taken apart field by field. A field that the
// stream did not fully supply keeps its earlier value.
class FixedPart {
public:
  FixedPart(TStream& Stream, int32_t Size) : FSize(Stream.ReadFully(FBytes, Size)) {}

  FixedPart& operator>>(uint16_t& Field) { return Take(Field, LoadLE16); }
  FixedPart& operator>>(uint32_t& Field) { return Take(Field, LoadLE32); }
  FixedPart& operator>>(uint64_t& Field) { return Take(Field, LoadLE64); }

private:
  template <typename T> FixedPart& Take(T& Field, T (*Load)(const void*)) {
    if (FOffset + static_cast<int32_t>(sizeof(T)) <= FSize) Field = Load(FBytes + FOffset);
    FOffset += sizeof(T);
    return *this;
  }

  unsigned char FBytes[64];
  int32_t FSize;
  int32_t FOffset = 0;
};

// Reads a variable part of Length bytes into a zero-terminated buffer. With
// AlwaysAllocate the buffer exists even for a length of 0.
void ReadPart(TStream& Stream, uint16_t Length, TAbZipBytes& Part, bool AlwaysAllocate,
              TAbZipBytePool* Pool = nullptr) {
  if (Length == 0 && !AlwaysAllocate) {
    Part.clear();
    return;
  }
  char* bytes = Part.Reserve(static_cast<size_t>(Length) + 1, Pool);
  // The zero after the part, and zeros where the stream ended early.
  const int32_t got = Stream.ReadFully(bytes, Length);
  std::memset(bytes + got, 0, static_cast<size_t>(Length - got) + 1);
}

void WriteField(TStream& Stream, uint16_t Value) {
  unsigned char bytes[sizeof Value];
  StoreLE16(bytes, Value);
  Stream.WriteBuffer(bytes, sizeof bytes);
}

void WriteField(TStream& Stream, uint32_t Value) {
  unsigned char bytes[sizeof Value];
  StoreLE32(bytes, Value);
  Stream.WriteBuffer(bytes, sizeof bytes);
}

void WritePart(TStream& Stream, uint16_t Length, const TAbZipBytes& Part) {
  if (Length > 0) Stream.WriteBuffer(Part.data(), Length);
}

// A 64-bit value where the record has room for 32 bits only: the marker
// says that the ZIP64 extra field holds it.
void WriteField(TStream& Stream, uint64_t Value) {
  WriteField(Stream, Value >= Ab_Zip64Marker32 ? Ab_Zip64Marker32 : static_cast<uint32_t>(Value));
}

std::string TextOf(const TAbZipBytes& Part) {
  if (Part.empty()) return std::string();
  return std::string(Part.data(), strnlen(Part.data(), Part.size()));
}

void SetPart(const std::string& Value, uint16_t& Length, TAbZipBytes& Part) {
  if (Value.empty()) {
    Part.clear();
    Length = 0;
    return;
  }
  const size_t length = std::min<size_t>(Value.size(), 0xFFFF);
  Part.assign(length + 1, '\0');
  std::memcpy(Part.data(), Value.data(), length);
  Length = static_cast<uint16_t>(length);
}

// The fields common to both headers, after the central header's "version
// made by"; the sizes as their 32-bit fields hold them.
void ReadCommonFields(FixedPart& Part, TAbZipFileHeader& Header) {
  uint32_t packed = static_cast<uint32_t>(Header.PackedSize);
  uint32_t unpacked = static_cast<uint32_t>(Header.UnpackedSize);
  Part >> Header.VersionNeeded >> Header.GeneralFlags >> Header.Method >> Header.ModTime >> Header.ModDate >>
      Header.Crc32 >> packed >> unpacked >> Header.NameLength >> Header.ExtraLength;
  Header.PackedSize = packed;
  Header.UnpackedSize = unpacked;
}

// Takes the 8-byte values of a ZIP64 extra field in their fixed order, each
// present only where its header field holds the marker.
class Zip64Values {
public:
  explicit Zip64Values(const std::string& Field) : FField(Field) {}

  // Replaces Value by the next 8-byte value when Marked; false when the
  // field has no such value.
  bool Take(bool Marked, uint64_t& Value) {
    if (!Marked) return true;
    if (FField.size() - FOffset < 8) return false;
    Value = LoadLE64(FField.data() + FOffset);
    FOffset += 8;
    return true;
  }
  bool Take(bool Marked, uint32_t& Value) {
    if (!Marked) return true;
    if (FField.size() - FOffset < 4) return false;
    Value = LoadLE32(FField.data() + FOffset);
    FOffset += 4;
    return true;
  }

private:
  const std::string& FField;
  size_t FOffset = 0;
};

[[noreturn]] void RefuseZip64Extra() {
  throw EAbZipDamagedDirectory("an entry's ZIP64 extra field lacks a value that its header marks");
}

void WriteCommonFields(TStream& Stream, const TAbZipFileHeader& Header) {
  WriteField(Stream, Header.VersionNeeded);
  WriteField(Stream, Header.GeneralFlags);
  WriteField(Stream, Header.Method);
  WriteField(Stream, Header.ModTime);
  WriteField(Stream, Header.ModDate);
  WriteField(Stream, Header.Crc32);
  WriteField(Stream, Header.PackedSize);
  WriteField(Stream, Header.UnpackedSize);
  WriteField(Stream, Header.NameLength);
  WriteField(Stream, Header.ExtraLength);
}

}  // namespace

std::string ZipMethodName(TAbZipMethod Method) {
  static const char* const names[] = {"Stored",       "Shrunk",     "Reduced",   "Reduced",  "Reduced",
                                      "Reduced",      "Imploded",   "Tokenized", "Deflated", "Enhanced Deflation",
                                      "DCL Imploded", "Best Method"};
  return Method <= zmBestMethod ? names[Method] : std::string();
}

TAbZipDictionarySize TAbZipFileHeader::ImplodeDictionary() const {
  if (Method != zmImploded) return dsNone;
  return (GeneralFlags & 0x0002) ? ds8K : ds4K;
}

TAbZipTreeCount TAbZipFileHeader::ImplodeTreeCount() const {
  if (Method != zmImploded) return tcNone;
  return (GeneralFlags & 0x0004) ? tcThree : tcTwo;
}

std::string TAbZipFileHeader::ExtraSubField(uint16_t Id) const {
  // Sub-fields: a 2-byte id and a 2-byte length before their data. A
  // sub-field that runs past the end of the extra field ends the search.
  const size_t length = ExtraBytes.empty() ? 0 : ExtraLength;
  size_t at = 0;
  while (length - at >= 4 && at < length) {
    const uint16_t id = LoadLE16(ExtraBytes.data() + at);
    const size_t size = LoadLE16(ExtraBytes.data() + at + 2);
    if (size > length - at - 4) break;
    if (id == Id) return std::string(ExtraBytes.data() + at + 4, size);
    at += 4 + size;
  }
  return std::string();
}

std::string TAbZipFileHeader::Name() const { return TextOf(NameBytes); }
std::string TAbZipFileHeader::Extra() const { return TextOf(ExtraBytes); }
void TAbZipFileHeader::SetName(const std::string& Value) { SetPart(Value, NameLength, NameBytes); }
void TAbZipFileHeader::SetExtra(const std::string& Value) { SetPart(Value, ExtraLength, ExtraBytes); }

void TAbZipLocalFileHeader::ReadFrom(TStream& Stream) {
  FixedPart part(Stream, Ab_LocalFileHeaderSize);
  part >> Signature;
  ReadCommonFields(part, *this);
  ReadPart(Stream, NameLength, NameBytes, true);
  ReadPart(Stream, ExtraLength, ExtraBytes, false);
  if (!SignatureOk()) throw EAbZipInvalid();
  // A local ZIP64 field holds both sizes whenever either is marked; its
  // values are only compared with the central ones, so a short field leaves
  // the marker in place.
  const std::string zip64 = ExtraSubField(Ab_Zip64ExtraId);
  SetZip64Extra(!zip64.empty());
  const bool marked = PackedSize == Ab_Zip64Marker32 || UnpackedSize == Ab_Zip64Marker32;
  if (marked && zip64.size() >= 16) {
    UnpackedSize = LoadLE64(zip64.data());
    PackedSize = LoadLE64(zip64.data() + 8);
  }
}

void TAbZipLocalFileHeader::WriteTo(TStream& Stream) const {
  WriteField(Stream, ExpectedSignature());
  WriteCommonFields(Stream, *this);
  WritePart(Stream, NameLength, NameBytes);
  WritePart(Stream, ExtraLength, ExtraBytes);
}

void TAbZipDirectoryFileHeader::ReadFrom(TStream& Stream, TAbZipBytePool* Pool) {
  FixedPart part(Stream, Ab_CentralFileHeaderSize);
  part >> Signature >> VersionMadeBy;
  ReadCommonFields(part, *this);
  uint16_t startDisk = static_cast<uint16_t>(StartDisk);
  uint32_t offset = static_cast<uint32_t>(LocalHeaderOffset);
  part >> CommentLength >> startDisk >> InternalAttributes >> ExternalAttributes >> offset;
  StartDisk = startDisk;
  LocalHeaderOffset = offset;
  ReadPart(Stream, NameLength, NameBytes, true, Pool);
  ReadPart(Stream, ExtraLength, ExtraBytes, false, Pool);
  ReadPart(Stream, CommentLength, CommentBytes, false, Pool);
  if (!SignatureOk()) throw EAbZipInvalid();

  // Marked fields take their values from the ZIP64 extra field, in the
  // format's order; a marked value the field lacks is a damaged directory.
  const std::string zip64 = ExtraSubField(Ab_Zip64ExtraId);
  SetZip64Extra(!zip64.empty());
  Zip64Values values(zip64);
  if (!values.Take(UnpackedSize == Ab_Zip64Marker32, UnpackedSize) ||
      !values.Take(PackedSize == Ab_Zip64Marker32, PackedSize) ||
      !values.Take(LocalHeaderOffset == Ab_Zip64Marker32, LocalHeaderOffset) ||
      !values.Take(StartDisk == Ab_Zip64Marker16, StartDisk))
    RefuseZip64Extra();
}

void TAbZipDirectoryFileHeader::WriteTo(TStream& Stream) const {
  WriteField(Stream, ExpectedSignature());
  WriteField(Stream, VersionMadeBy);
  WriteCommonFields(Stream, *this);
  WriteField(Stream, CommentLength);
  WriteField(Stream, StartDisk >= Ab_Zip64Marker16 ? Ab_Zip64Marker16 : static_cast<uint16_t>(StartDisk));
  WriteField(Stream, InternalAttributes);
  WriteField(Stream, ExternalAttributes);
  WriteField(Stream, LocalHeaderOffset);
  WritePart(Stream, NameLength, NameBytes);
  WritePart(Stream, ExtraLength, ExtraBytes);
  WritePart(Stream, CommentLength, CommentBytes);
}

void TAbZipDirectoryFileFooter::ReadFrom(TStream& Stream) {
  FixedPart part(Stream, Ab_EndRecordSize);
  part >> Signature >> ThisDisk >> DirectoryDisk >> EntriesHere >> TotalEntries >> DirectorySize >> DirectoryOffset >>
      CommentLength;
  ReadPart(Stream, CommentLength, CommentBytes, false);
  if (!SignatureOk()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileFooter::WriteTo(TStream& Stream) const {
  WriteField(Stream, ExpectedSignature);
  WriteField(Stream, ThisDisk);
  WriteField(Stream, DirectoryDisk);
  WriteField(Stream, EntriesHere);
  WriteField(Stream, TotalEntries);
  WriteField(Stream, DirectorySize);
  WriteField(Stream, DirectoryOffset);
  WriteField(Stream, CommentLength);
  WritePart(Stream, CommentLength, CommentBytes);
}

std::string TAbZipDirectoryFileFooter::Comment() const { return TextOf(CommentBytes); }

void TAbZip64EndRecord::ReadFrom(TStream& Stream) {
  FixedPart part(Stream, Ab_Zip64EndRecordSize);
  part >> Signature >> RecordSize >> VersionMadeBy >> VersionNeeded >> ThisDisk >> DirectoryDisk >> EntriesHere >>
      TotalEntries >> DirectorySize >> DirectoryOffset;
  if (Signature != Ab_Zip64EndRecordSignature) throw EAbZipInvalid();
}

bool TAbZip64Locator::ReadFrom(TStream& Stream) {
  uint32_t signature = 0;
  FixedPart part(Stream, Ab_Zip64LocatorSize);
  part >> signature >> EndRecordDisk >> EndRecordOffset >> TotalDisks;
  return signature == Ab_Zip64LocatorSignature;
}

void TAbZipDataDescriptor::WriteTo(TStream& Stream) const {
  WriteField(Stream, Crc32);
  WriteField(Stream, PackedSize);
  WriteField(Stream, UnpackedSize);
}
