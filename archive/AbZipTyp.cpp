// The ZIP entry and the ZIP archive: construction, the directory reader and
// the hand-over of entry extraction to the installed handlers.
#include "archive/AbZipTyp.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "archive/AbArcTypHost.h"
#include "archive/AbArcTypNames.h"
#include "archive/AbZipTypChecks.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

// ---- TAbZipItem ---------------------------------------------------------------

int64_t TAbZipItem::GetPackedSize() { return static_cast<int64_t>(FHeader.PackedSize); }
uint32_t TAbZipItem::GetCrc32() { return FHeader.Crc32; }
uint32_t TAbZipItem::GetHostAttributes() { return FHeader.ExternalAttributes; }
bool TAbZipItem::GetEncrypted() { return FHeader.IsEncrypted(); }
uint16_t TAbZipItem::GetDosDate() { return FHeader.ModDate; }
uint16_t TAbZipItem::GetDosTime() { return FHeader.ModTime; }
int64_t TAbZipItem::GetUnpackedSize() { return static_cast<int64_t>(FHeader.UnpackedSize); }
void TAbZipItem::SetPackedSize(int64_t Value) { FHeader.PackedSize = static_cast<uint64_t>(Value); }
void TAbZipItem::SetCrc32(uint32_t Value) { FHeader.Crc32 = Value; }
void TAbZipItem::SetHostAttributes(uint32_t Value) { FHeader.ExternalAttributes = Value; }
void TAbZipItem::SetDosDate(uint16_t Value) { FHeader.ModDate = Value; }
void TAbZipItem::SetDosTime(uint16_t Value) { FHeader.ModTime = Value; }

void TAbZipItem::SetUnpackedSize(int64_t Value) {
  TAbArchiveItem::SetUnpackedSize(Value);
  FHeader.UnpackedSize = static_cast<uint64_t>(Value);
}

TAbZipItem* TAbZipItem::NewInPool(TAbZipBytePool& Pool) {
  auto* item = ::new (Pool.AllocateObject(sizeof(TAbZipItem), alignof(TAbZipItem))) TAbZipItem();
  item->FPooled = true;
  return item;
}

void TAbZipItem::operator delete(TAbZipItem* Item, std::destroying_delete_t) {
  const bool pooled = Item->FPooled;
  Item->~TAbZipItem();
  if (!pooled) ::operator delete(Item);
}

void TAbZipItem::ForgetPresentedName() {
  FNameState = nsUnknown;
  if (FValues) FValues->StoredName.clear();
}

void TAbZipItem::SetStoredName(const std::string& Value) {
  // A local path that followed the old name keeps it.
  if (LocalPathFromName()) SetLocalPath(LocalPath());
  FHeader.SetName(Value);
  ForgetPresentedName();
}

void TAbZipItem::SetGeneralFlags(uint16_t Value) {
  FHeader.GeneralFlags = Value;
  ForgetPresentedName();
}

void TAbZipItem::SetVersionMadeBy(uint16_t Value) {
  FHeader.VersionMadeBy = Value;
  ForgetPresentedName();
}

std::string TAbZipItem::GetStoredName() {
  if (FNameState == nsConverted) return FValues->StoredName;
  std::string name = FHeader.Name();
  if (FNameState == nsAsStored) return name;
  // Names made on MS-DOS are in the OEM code page, unless the entry says
  // that its name is UTF-8 (general purpose bit 11): those are converted
  // from UTF-8 instead (a no-op where the system's text is UTF-8).
  const bool madeOnDos = (FHeader.VersionMadeBy >> 8) == Ab_HostMsDos;
  const bool utf8Name = (FHeader.GeneralFlags & Ab_GeneralFlagUtf8Name) != 0;
  std::string presented = name;
  if (utf8Name)
    presented = Utf8TextToAnsi(name);
  else if (madeOnDos && FileApisUseAnsi())
    presented = OemTextToAnsi(name);
  if (presented == name) {
    FNameState = nsAsStored;
  } else {
    Values().StoredName = presented;
    FNameState = nsConverted;
  }
  return presented;
}

void TAbZipItem::LoadFrom(TStream& Stream, TAbZipBytePool* Pool) {
  FHeader.ReadFrom(Stream, Pool);
  ForgetPresentedName();
  SetLocalPathFromName();
  SetAction(iaNone);
  SetMarked(false);
}

// ---- TAbZipArchive --------------------------------------------------------------

TAbZipArchive::TAbZipArchive(const std::string& FileName, uint16_t Mode) : TAbArchive(FileName, Mode) {
  FMethodToUse = zmBestMethod;
  FDeflateOption = 0;  // normal deflation
  FStoreFlags = soStripDrive;
  FEndRecord = std::make_unique<TAbZipDirectoryFileFooter>();
  FPasswordRetries = 3;
  FTempDirectory.clear();
  SetVolumeSizeLimit(0);
  FDiskInUse = Ab_NoDiskInUse;
}

TAbZipArchive::TAbZipArchive(TStream* Stream, const std::string& ArchiveName) : TAbArchive(Stream, ArchiveName) {
  FEndRecord = std::make_unique<TAbZipDirectoryFileFooter>();
  FPasswordRetries = 3;
}

TAbZipArchive::~TAbZipArchive() {
  // The entries' parts may lie in the pool, which goes before the base's
  // destructor would free them.
  FreeItems();
}

TAbArchiveItem* TAbZipArchive::NewItem(const std::string& FileName) {
  auto item = std::make_unique<TAbZipItem>();
  item->SetMethod(zmDeflated);
  item->SetGeneralFlags(0);
  item->SetLocalPath(ExpandFileName(FileName));
  // The stored name: no drive, no leading separator, '/' between folders.
  std::string name = ExpandFileName(FileName);
  StripDrive(name);
  if (FStoreFlags & soStripPath) name = name.substr(name.find_last_of(AbPathDelim) + 1);
  if (FStoreFlags & soRemoveDots) StripLeadingDotDot(name);
  if (name.size() > 1 && name[0] == AbPathDelim) name.erase(0, 1);
  std::replace(name.begin(), name.end(), AbPathDelim, '/');
  item->SetStoredName(name);
  if (FileApisUseAnsi() &&
      std::any_of(FileName.begin(), FileName.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    item->SetVersionMadeBy(static_cast<uint16_t>((11 << 8) | (item->VersionMadeBy() & 0xFF)));
  return item.release();
}

void TAbZipArchive::ExtractItem(int Index, const std::string& NewName) {
  TAbArchiveItem* item = ItemAt(Index);
  if (!OnExtractItem) throw EAbZipNoExtraction();
  OnExtractItem(this, item, NewName);
}

void TAbZipArchive::ExtractItemToStream(int Index, TStream* OutStream) {
  TAbArchiveItem* item = ItemAt(Index);
  if (!OnExtractItemToStream) throw EAbZipNoExtraction();
  OnExtractItemToStream(this, item, OutStream);
}

void TAbZipArchive::TestItem(int Index) {
  TAbArchiveItem* item = ItemAt(Index);
  if (!OnTestItem) throw EAbZipNoExtraction();
  OnTestItem(this, item);
}

void TAbZipArchive::WriteArchive() {
  // This build reads archives only; nothing is ever written over the file.
  throw EAbZipNoInsertion();
}

namespace {
// Reads a stream in large blocks and hands the bytes out in the small pieces
// that directory records are read in (fixed part, name, extra field,
// comment): one system call per block instead of three or four per record.
// Every read gives what a read of the stream itself would have given: a read
// that reaches the end of the data the stream gave comes back short, and from
// that end on (where a spanned set's stream may move to another volume) the
// stream is read and moved directly. Only the stream's own position is left
// wherever the last block ended, for the owner to set.
class TReadAheadStream : public TStream {
public:
  explicit TReadAheadStream(TStream& Source) : FSource(Source), FPosition(Source.Position()) {}

  int32_t Read(void* Buffer, int32_t Count) override {
    if (FDirect) return FSource.Read(Buffer, Count);
    auto* out = static_cast<char*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
      const int64_t offset = FPosition - FBlockStart;
      if (offset < 0 || offset >= FBlockLength) {
        if (FPosition >= FDataEnd) {
          if (done > 0) break;  // a short read, as the stream's own would be
          return ReadDirectly(out, Count);
        }
        Fill();
        continue;
      }
      const auto piece = static_cast<int32_t>(std::min<int64_t>(Count - done, FBlockLength - offset));
      std::copy_n(FBlock.get() + offset, piece, out + done);
      done += piece;
      FPosition += piece;
    }
    return done;
  }
  int32_t Write(const void*, int32_t) override { return 0; }  // read-only
  int64_t Seek(int64_t Offset, int Origin) override {
    if (FDirect) return FSource.Seek(Offset, Origin);
    switch (Origin) {
      case soFromBeginning: FPosition = Offset; break;
      case soFromCurrent: FPosition += Offset; break;
      default: FDirect = true; return FSource.Seek(Offset, Origin);
    }
    return FPosition;
  }
  int64_t Size() override { return FSource.Size(); }

  // Puts the stream where the reader stands (it is there already once it is
  // read directly).
  void Finish() {
    if (!FDirect) FSource.Seek(FPosition, soFromBeginning);
  }

private:
  static constexpr int32_t kBlockSize = 64 * 1024;

  // Loads the block that starts at the current position; a short block marks
  // the end of the data.
  void Fill() {
    if (!FBlock) FBlock = std::make_unique_for_overwrite<char[]>(kBlockSize);
    FBlockStart = FPosition;
    FBlockLength = 0;
    if (FSource.Seek(FPosition, soFromBeginning) == FPosition)
      FBlockLength = std::max<int32_t>(FSource.Read(FBlock.get(), kBlockSize), 0);
    if (FBlockLength < kBlockSize) FDataEnd = FPosition + FBlockLength;
  }

  int32_t ReadDirectly(char* Out, int32_t Count) {
    FDirect = true;
    FSource.Seek(FPosition, soFromBeginning);
    return FSource.Read(Out, Count);
  }

  TStream& FSource;
  int64_t FPosition;
  std::unique_ptr<char[]> FBlock;  // never cleared: only bytes read into it are taken
  int64_t FBlockStart = 0;
  int64_t FBlockLength = 0;
  int64_t FDataEnd = INT64_MAX;
  bool FDirect = false;
};
}  // namespace

void TAbZipArchive::ReadDirectory() {
  uint64_t minOffset = UINT64_MAX;
  bool abort = false;
  FAutoVolumeNames = false;
  FDirectoryPlace = TAbZipDirectoryPlace();
  if (FStream == nullptr || FStream->Size() == 0) return;

  FStream->Seek(0, soFromBeginning);
  unsigned char first[4] = {};
  FStream->Read(first, sizeof first);
  FHasExeStub = first[0] == 'M' && first[1] == 'Z';
  if (dynamic_cast<TAbSpanStream*>(FStream) != nullptr) FOnRemovableDrive = IsOnRemovableDrive(FArchiveFileName);

  int64_t endPosition;
  const uint32_t mark = LoadLE32(first);
  if (mark == Ab_ZipSpannedSetSignature || mark == Ab_ZipPossiblySpannedSignature) {
    endPosition = FOnRemovableDrive ? -1 : FindEndRecord(*FStream);
  } else {
    endPosition = FindEndRecord(*FStream);
    if (endPosition == -1) throw EAbZipInvalid();
  }

  if (endPosition == -1) {
    // A spanned set opened at a volume without the end record: look for it.
    while (!abort && endPosition == -1) {
      try {
        OpenVolume(-1, abort);
      } catch (const EAbUserAbort&) {
        return;  // the user gave up: an empty directory, no error
      }
      endPosition = FindEndRecord(*FStream);
    }
    if (abort) return;
    FIsSpanned = true;
  }

  FEndRecord->ReadFrom(*FStream);
  FDiskInUse = FEndRecord->ThisDisk;
  if (FDiskInUse > 0) FIsSpanned = true;
  if (FIsSpanned && !FOnRemovableDrive) FAutoVolumeNames = true;

  // The end record must agree with the records found: a damaged offset,
  // size, count or name length is an invalid file, never a shorter directory.
  FDirectoryPlace = LocateDirectory(*FStream, *FEndRecord, endPosition);
  CheckDirectoryStart(FDirectoryPlace);
  TAbZipDirectoryExtent extent;
  extent.Start = static_cast<int64_t>(FDirectoryPlace.DirectoryOffset);
  extent.EndRecord = FDirectoryPlace.DirectoryEnd;
  FStream->Seek(extent.Start, soFromBeginning);
  // The records of an archive in one file are read ahead in blocks; a
  // spanned set's directory may cross volumes and is read as it comes.
  std::unique_ptr<TReadAheadStream> readAhead;
  if (!FIsSpanned) readAhead = std::make_unique<TReadAheadStream>(*FStream);
  TStream& directory = readAhead ? *readAhead : *FStream;
  int32_t count = 0;
  while (directory.Position() < extent.EndRecord) {
    std::unique_ptr<TAbZipItem> item(TAbZipItem::NewInPool(FPartsPool));
    item->LoadFrom(directory, &FPartsPool);
    const uint64_t offset = item->LocalHeaderOffset();
    if (FHasExeStub && offset < minOffset) minOffset = offset;
    FItems->Add(std::move(item));
    ++count;
    ReportArchiveProgress(static_cast<uint8_t>(PercentOf64(count, static_cast<int64_t>(FDirectoryPlace.TotalEntries))),
                          abort);
    if (abort) {
      FState = arsInvalid;
      throw EAbUserAbort();
    }
  }
  if (readAhead) readAhead->Finish();
  readAhead.reset();
  extent.RecordsEnd = FStream->Position();
  extent.RecordCount = count;
  CheckDirectoryAgrees(FDirectoryPlace, extent);
  CheckNoOverlappedEntries(*FItems, !FIsSpanned);
  if (!FIsSpanned) CheckDataEndsBeforeDirectory(*FItems, *FStream, extent.Start);
  ReportArchiveProgress(100, abort);
  if (FHasExeStub) FExeStubSize = minOffset == UINT64_MAX ? 0x7FFFFFFF : static_cast<int64_t>(minOffset);
  FModified = false;
}
