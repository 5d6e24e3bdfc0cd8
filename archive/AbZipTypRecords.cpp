// Reading and writing of the ZIP on-disk records.
#include <cstring>

#include "archive/AbZipTyp.h"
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

// The fields common to both headers, after the central header's "version made by".
void ReadCommonFields(FixedPart& Part, TAbZipFileHeader& Header) {
  Part >> Header.VersionNeeded >> Header.GeneralFlags >> Header.Method >> Header.ModTime >> Header.ModDate >>
      Header.Crc32 >> Header.PackedSize >> Header.UnpackedSize >> Header.NameLength >> Header.ExtraLength;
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
  part >> CommentLength >> StartDisk >> InternalAttributes >> ExternalAttributes >> LocalHeaderOffset;
  ReadPart(Stream, NameLength, NameBytes, true, Pool);
  ReadPart(Stream, ExtraLength, ExtraBytes, false, Pool);
  ReadPart(Stream, CommentLength, CommentBytes, false, Pool);
  if (!SignatureOk()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileHeader::WriteTo(TStream& Stream) const {
  WriteField(Stream, ExpectedSignature());
  WriteField(Stream, VersionMadeBy);
  WriteCommonFields(Stream, *this);
  WriteField(Stream, CommentLength);
  WriteField(Stream, StartDisk);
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

void TAbZipDataDescriptor::WriteTo(TStream& Stream) const {
  WriteField(Stream, Crc32);
  WriteField(Stream, PackedSize);
  WriteField(Stream, UnpackedSize);
}
