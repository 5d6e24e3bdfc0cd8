#pragma once
// The ZIP container: on-disk records, the ZIP entry and the ZIP archive with
// its directory reader and volume handling.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/AbArcTyp.h"
#include "archive/AbSpanSt.h"
#include "archive/AbZipTypBytes.h"
#include "platform/Stream.h"

// Record signatures as stored (little-endian).
inline constexpr uint32_t Ab_ZipLocalFileHeaderSignature = 0x04034B50;
inline constexpr uint32_t Ab_ZipCentralDirectorySignature = 0x02014B50;
inline constexpr uint32_t Ab_ZipEndCentralDirectorySignature = 0x06054B50;
inline constexpr uint32_t Ab_ZipSpannedSetSignature = 0x08074B50;
inline constexpr uint32_t Ab_ZipPossiblySpannedSignature = 0x30304B50;
inline constexpr uint16_t Ab_WindowsExeSignature = 0x5A4D;
inline constexpr uint32_t Ab_LinuxExeSignature = 0x464C457F;
inline constexpr uint32_t Ab_Zip64EndRecordSignature = 0x06064B50;
inline constexpr uint32_t Ab_Zip64LocatorSignature = 0x07064B50;

// Sizes of the fixed parts of the records.
inline constexpr int Ab_LocalFileHeaderSize = 30;
inline constexpr int Ab_CentralFileHeaderSize = 46;
inline constexpr int Ab_EndRecordSize = 22;
inline constexpr int Ab_Zip64EndRecordSize = 56;
inline constexpr int Ab_Zip64LocatorSize = 20;

// A 16- or 32-bit field holding this value says that the real value is in a
// ZIP64 record (the extra field 0x0001 or the ZIP64 end record).
inline constexpr uint16_t Ab_Zip64Marker16 = 0xFFFF;
inline constexpr uint32_t Ab_Zip64Marker32 = 0xFFFFFFFF;
// The extra field that holds an entry's 64-bit sizes, offset and volume.
inline constexpr uint16_t Ab_Zip64ExtraId = 0x0001;

// General purpose flag bits the reader looks at.
inline constexpr uint16_t Ab_GeneralFlagEncrypted = 0x0001;
inline constexpr uint16_t Ab_GeneralFlagDataDescriptor = 0x0008;
inline constexpr uint16_t Ab_GeneralFlagStrongEncryption = 0x0040;
inline constexpr uint16_t Ab_GeneralFlagUtf8Name = 0x0800;

// Host system of an entry (high byte of "version made by").
inline constexpr uint8_t Ab_HostMsDos = 0;

// No volume number known yet.
inline constexpr uint16_t Ab_NoDiskInUse = 0xFFFF;

enum TAbZipMethod : uint8_t {
  zmStored,
  zmShrunk,
  zmReduced1,
  zmReduced2,
  zmReduced3,
  zmReduced4,
  zmImploded,
  zmTokenized,
  zmDeflated,
  zmDeflate64,
  zmDclImploded,
  zmBestMethod
};

enum TAbZipDictionarySize : uint8_t { dsNone, ds4K, ds8K };
enum TAbZipTreeCount : uint8_t { tcNone, tcTwo, tcThree };

// The display name of a method ("Stored", "Deflated", ...).
std::string ZipMethodName(TAbZipMethod Method);

// A variable part of a record (TAbZipBytes, AbZipTypBytes.h): the bytes as
// read plus a terminating zero. An empty buffer means the part is absent.

// The part common to local and central headers. Fields are ordered for a
// small footprint: a directory keeps one such header per entry.
class TAbZipFileHeader {
public:
  bool IsEncrypted() const { return (GeneralFlags & Ab_GeneralFlagEncrypted) != 0; }
  TAbZipDictionarySize ImplodeDictionary() const;
  TAbZipTreeCount ImplodeTreeCount() const;
  // The signature the concrete record must carry.
  uint32_t ExpectedSignature() const {
    return FCentral ? Ab_ZipCentralDirectorySignature : Ab_ZipLocalFileHeaderSignature;
  }
  bool SignatureOk() const { return Signature == ExpectedSignature(); }

  // The name or extra field up to its first zero byte.
  std::string Name() const;
  std::string Extra() const;
  // Replace a part together with its length field; an empty value removes it.
  void SetName(const std::string& Value);
  void SetExtra(const std::string& Value);

  // The value of the extra field's sub-field Id (all of its bytes, zeros
  // included), or an empty string when it has none.
  std::string ExtraSubField(uint16_t Id) const;
  // True when the header carries the ZIP64 extra field.
  bool HasZip64Extra() const { return FZip64Extra; }

  TAbZipBytes NameBytes;
  TAbZipBytes ExtraBytes;
  uint32_t Signature = 0;
  uint32_t Crc32 = 0;
  // The sizes as the entry has them: the 32-bit fields, or the ZIP64 extra
  // field's values where a field holds the marker.
  uint64_t PackedSize = 0;
  uint64_t UnpackedSize = 0;
  uint16_t VersionNeeded = 0;
  uint16_t GeneralFlags = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0;
  uint16_t ModDate = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;

protected:
  explicit TAbZipFileHeader(uint32_t Expected) : FCentral(Expected == Ab_ZipCentralDirectorySignature) {}
  ~TAbZipFileHeader() = default;
  TAbZipFileHeader(const TAbZipFileHeader&) = default;
  TAbZipFileHeader& operator=(const TAbZipFileHeader&) = default;
  void SetZip64Extra(bool Value) { FZip64Extra = Value; }

private:
  bool FCentral;
  bool FZip64Extra = false;
};

class TAbZipLocalFileHeader : public TAbZipFileHeader {
public:
  TAbZipLocalFileHeader() : TAbZipFileHeader(Ab_ZipLocalFileHeaderSignature) {}
  // Reads one record at the stream's position; EAbZipInvalid on a bad signature.
  void ReadFrom(TStream& Stream);
  void WriteTo(TStream& Stream) const;
};

class TAbZipDirectoryFileHeader : public TAbZipFileHeader {
public:
  TAbZipDirectoryFileHeader() : TAbZipFileHeader(Ab_ZipCentralDirectorySignature) {}
  // With a pool, the variable parts are carved from it (see TAbZipBytePool).
  void ReadFrom(TStream& Stream, TAbZipBytePool* Pool = nullptr);
  void WriteTo(TStream& Stream) const;

  TAbZipBytes CommentBytes;
  uint32_t ExternalAttributes = 0;
  // As the sizes: the ZIP64 extra field's values where the fields hold the marker.
  uint64_t LocalHeaderOffset = 0;
  uint32_t StartDisk = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t CommentLength = 0;
  uint16_t InternalAttributes = 0;
};

// The end of central directory record.
class TAbZipDirectoryFileFooter {
public:
  void ReadFrom(TStream& Stream);
  void WriteTo(TStream& Stream) const;
  bool SignatureOk() const { return Signature == ExpectedSignature; }
  std::string Comment() const;

  uint32_t ExpectedSignature = Ab_ZipEndCentralDirectorySignature;
  uint32_t Signature = 0;
  uint16_t ThisDisk = 0;
  uint16_t DirectoryDisk = 0;
  uint16_t EntriesHere = 0;
  uint16_t TotalEntries = 0;
  uint32_t DirectorySize = 0;
  uint32_t DirectoryOffset = 0;
  uint16_t CommentLength = 0;
  TAbZipBytes CommentBytes;
};

// The ZIP64 end of central directory record (its extensible data is skipped)
// and the locator that stands between it and the end record.
class TAbZip64EndRecord {
public:
  // Reads the record at the stream's position; EAbZipInvalid on a bad signature.
  void ReadFrom(TStream& Stream);

  uint32_t Signature = 0;
  uint64_t RecordSize = 0;  // bytes after this field
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint32_t ThisDisk = 0;
  uint32_t DirectoryDisk = 0;
  uint64_t EntriesHere = 0;
  uint64_t TotalEntries = 0;
  uint64_t DirectorySize = 0;
  uint64_t DirectoryOffset = 0;
};

class TAbZip64Locator {
public:
  // Reads the 20 bytes at the stream's position; false when they are no locator.
  bool ReadFrom(TStream& Stream);

  uint32_t EndRecordDisk = 0;
  uint64_t EndRecordOffset = 0;
  uint32_t TotalDisks = 0;
};

// Where an archive's directory lies and what it holds: the end record's
// values, or the ZIP64 end record's where the archive has one.
struct TAbZipDirectoryPlace {
  bool Zip64 = false;
  uint32_t ThisDisk = 0;
  uint32_t DirectoryDisk = 0;
  uint64_t EntriesHere = 0;
  uint64_t TotalEntries = 0;
  uint64_t DirectorySize = 0;
  uint64_t DirectoryOffset = 0;
  int64_t DirectoryEnd = 0;  // where the records must end: the ZIP64 end record or the end record
};

class TAbZipDataDescriptor {
public:
  void WriteTo(TStream& Stream) const;

  uint32_t Crc32 = 0;
  uint32_t PackedSize = 0;
  uint32_t UnpackedSize = 0;
};

// A ZIP entry; its values live in its central directory header.
class TAbZipItem : public TAbArchiveItem {
public:
  TAbZipItem() = default;
  // An entry whose memory belongs to Pool (the entries of a directory, which
  // may number millions): deleting it runs its destructor and leaves the
  // memory to the pool.
  static TAbZipItem* NewInPool(TAbZipBytePool& Pool);
  static void operator delete(TAbZipItem* Item, std::destroying_delete_t);

  int64_t GetPackedSize() override;
  uint32_t GetCrc32() override;
  uint32_t GetHostAttributes() override;
  std::string GetStoredName() override;
  bool GetEncrypted() override;
  uint16_t GetDosDate() override;
  uint16_t GetDosTime() override;
  int64_t GetUnpackedSize() override;
  void SetPackedSize(int64_t Value) override;
  void SetCrc32(uint32_t Value) override;
  void SetHostAttributes(uint32_t Value) override;
  void SetStoredName(const std::string& Value) override;
  void SetDosDate(uint16_t Value) override;
  void SetDosTime(uint16_t Value) override;
  void SetUnpackedSize(int64_t Value) override;

  // Reads one central directory header into the entry; with a pool, its
  // variable parts are kept there.
  void LoadFrom(TStream& Stream, TAbZipBytePool* Pool = nullptr);

  TAbZipDirectoryFileHeader& Header() { return FHeader; }
  TAbZipMethod Method() const { return static_cast<TAbZipMethod>(FHeader.Method & 0xFF); }
  void SetMethod(TAbZipMethod Value) { FHeader.Method = Value; }
  uint16_t GeneralFlags() const { return FHeader.GeneralFlags; }
  void SetGeneralFlags(uint16_t Value);
  uint32_t StartDisk() const { return FHeader.StartDisk; }
  void SetStartDisk(uint32_t Value) { FHeader.StartDisk = Value; }
  std::string ExtraField() const { return FHeader.Extra(); }
  void SetExtraField(const std::string& Value) { FHeader.SetExtra(Value); }
  uint64_t LocalHeaderOffset() const { return FHeader.LocalHeaderOffset; }
  void SetLocalHeaderOffset(uint64_t Value) { FHeader.LocalHeaderOffset = Value; }
  // True when the entry's central header carries the ZIP64 extra field.
  bool UsesZip64() const { return FHeader.HasZip64Extra(); }
  uint16_t VersionMadeBy() const { return FHeader.VersionMadeBy; }
  void SetVersionMadeBy(uint16_t Value);
  uint16_t VersionNeeded() const { return FHeader.VersionNeeded; }
  TAbZipDictionarySize ImplodeDictionary() const { return FHeader.ImplodeDictionary(); }
  TAbZipTreeCount ImplodeTreeCount() const { return FHeader.ImplodeTreeCount(); }

private:
  // The presented name is worked out once per change of the values it
  // depends on (name bytes, host, flags), since lookups ask for it often.
  // Most names are presented as stored; only a converted one is kept, in the
  // base's stored name.
  enum TNameState : uint8_t { nsUnknown, nsAsStored, nsConverted };
  void ForgetPresentedName();

  TNameState FNameState = nsUnknown;
  bool FPooled = false;
  TAbZipDirectoryFileHeader FHeader;
};

using TAbNeedPasswordEvent = std::function<void(TAbArchive* Sender, std::string& NewPassword)>;
using TAbRequestDiskEvent = std::function<void(TAbArchive* Sender, bool& Abort)>;
using TAbRequestNthDiskEvent = std::function<void(TAbArchive* Sender, uint8_t DiskNumber, bool& Abort)>;
using TAbArchiveItemExtractEvent =
    std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName)>;
using TAbArchiveItemExtractToStreamEvent =
    std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream)>;
using TAbArchiveItemTestEvent = std::function<void(TAbArchive* Sender, TAbArchiveItem* Item)>;
using TAbArchiveItemInsertEvent = std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream)>;
using TAbArchiveItemInsertFromStreamEvent =
    std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream, TStream* InStream)>;

class TAbZipArchive : public TAbArchive {
public:
  TAbZipArchive(const std::string& FileName, uint16_t Mode);
  TAbZipArchive(TStream* Stream, const std::string& ArchiveName);
  ~TAbZipArchive() override;

  TAbArchiveItem* NewItem(const std::string& FileName) override;
  void ExtractItem(int Index, const std::string& NewName) override;
  void ExtractItemToStream(int Index, TStream* OutStream) override;
  void ReadDirectory() override;
  void WriteArchive() override;
  void TestItem(int Index) override;
  void RequestVolume(TStream* Sender, int ImageNumber, std::string& ImageName, bool& Abort) override;
  virtual void RequestLastDisk(bool& Abort);
  virtual void RequestNthDisk(uint8_t DiskNumber, bool& Abort);
  virtual void RequestEmptyDisk(bool& Abort);

  // Position of the end record, or -1; the stream is left on the record.
  static int64_t FindEndRecord(TStream& Stream);
  // atZip, atSpannedZip or atUnknown.
  static TAbArchiveType ZipKindOf(TStream& Stream);
  // atSelfExtZip or atUnknown.
  static TAbArchiveType SelfExtractingKindOf(TStream& Stream);
  // Replaces the archive's stream by one on volume DiskNumber (0-based), or,
  // with -1, on the volume that holds the end record.
  void OpenVolume(int DiskNumber, bool& Abort);

  TAbZipItem* ZipItemAt(int Index) const { return static_cast<TAbZipItem*>(ItemAt(Index)); }
  TAbZipDirectoryFileFooter& EndRecord() { return *FEndRecord; }
  // The directory's place and counts, from the ZIP64 end record where there is one.
  const TAbZipDirectoryPlace& DirectoryPlace() const { return FDirectoryPlace; }
  bool HasZip64EndRecord() const { return FDirectoryPlace.Zip64; }
  uint16_t DiskInUse() const { return FDiskInUse; }
  void SetDiskInUse(uint16_t Value) { FDiskInUse = Value; }
  bool OnRemovableDrive() const { return FOnRemovableDrive; }
  bool HasExeStub() const { return FHasExeStub; }
  int64_t ExeStubSize() const { return FExeStubSize; }
  bool AutoVolumeNames() const { return FAutoVolumeNames; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  uint8_t PasswordRetries() const { return FPasswordRetries; }
  void SetPasswordRetries(uint8_t Value) { FPasswordRetries = Value; }
  uint8_t MethodToUse() const { return FMethodToUse; }
  uint8_t DeflateOption() const { return FDeflateOption; }

  TAbArchiveItemExtractEvent OnExtractItem;
  TAbArchiveItemExtractToStreamEvent OnExtractItemToStream;
  TAbArchiveItemTestEvent OnTestItem;
  TAbArchiveItemInsertEvent OnInsertItem;
  TAbArchiveItemInsertFromStreamEvent OnInsertItemFromStream;
  TAbNeedPasswordEvent OnNeedPassword;
  TAbRequestDiskEvent OnRequestLastDisk;
  TAbRequestNthDiskEvent OnRequestNthDisk;
  TAbRequestDiskEvent OnRequestEmptyDisk;

private:
  void RequestImage(TAbSpanDirection ReadingOrWriting, int ImageNumber, bool& Abort, std::string& ImageName);
  // Opens a new span stream on Name, the volume DiskNumber of the set (-1:
  // not known), as the archive's stream.
  void OpenSpanStreamOn(const std::string& Name, bool Removable, int DiskNumber);

  // The names, extra fields and comments of the entries read; the entries
  // are freed by the destructor before it.
  TAbZipBytePool FPartsPool;
  uint8_t FMethodToUse = zmBestMethod;
  uint16_t FDiskInUse = Ab_NoDiskInUse;
  uint8_t FDeflateOption = 0;
  bool FOnRemovableDrive = false;
  std::unique_ptr<TAbZipDirectoryFileFooter> FEndRecord;
  TAbZipDirectoryPlace FDirectoryPlace;
  bool FHasExeStub = false;
  std::string FPassword;
  uint8_t FPasswordRetries = 3;
  int64_t FExeStubSize = 0;
  bool FAutoVolumeNames = false;
};
