#include "extract/AbUnzPrc.h"

#include <functional>
#include <memory>

#include "archive/AbZipTyp.h"
#include "cipher/AbAesCry.h"
#include "platform/ByteOrder.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/OutputFolder.h"
#include "platform/PendingFile.h"
#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcDecode.h"
#include "extract/AbUnzPrcNext.h"
#include "extract/AbUnzPrcRoads.h"
#include "support/AbBitBkt.h"
#include "support/AbExcept.h"
#include "support/AbTempFileStream.h"
#include "support/AbUtils.h"
#include "support/AbWriteBehindStream.h"

namespace {

constexpr int kNewestVersionHandled = 21;  // PKZIP 2.1: Deflate, Deflate64, legacy methods
constexpr int kZip64Version = 45;          // PKZIP 4.5: ZIP64 records
constexpr int kAesVersion = 51;            // AES entries

bool IsAesItem(TAbZipItem& Item) { return Item.Header().Method == Ab_AesMethod; }

// Above every version that some entry of ours may ask for.
bool VersionTooNew(TAbZipItem& Item) {
  return (Item.VersionNeeded() & 0xFF) > (IsAesItem(Item) ? kAesVersion : kZip64Version);
}

// An entry that asks for ZIP64 is read when ZIP64 is what it uses: a ZIP64
// extra field in either header, or ZIP64 end records (some writers keep the
// field in the local header only, while the sizes are small).
bool VersionTooNew(TAbZipArchive& Archive, TAbZipItem& Item, const TAbZipLocalFileHeader& LocalHeader) {
  const int version = Item.VersionNeeded() & 0xFF;
  if (version <= kNewestVersionHandled) return false;
  if (IsAesItem(Item)) return version > kAesVersion;
  const bool zip64 = Item.UsesZip64() || LocalHeader.HasZip64Extra() || Archive.HasZip64EndRecord();
  return !(zip64 && version <= kZip64Version);
}

// Brings the volume that holds the entry's local header into use.
void SelectEntryVolume(TAbZipArchive& Archive, TAbZipItem& Item, bool AskAlways) {
  if (!Archive.IsSpanned() || Item.StartDisk() == Archive.DiskInUse()) return;
  Archive.SetDiskInUse(Item.StartDisk());
  auto* span = dynamic_cast<TAbSpanStream*>(Archive.Stream());
  if (span == nullptr) throw EAbZipBadSpanStream();
  if (AskAlways || !span->MovedByItself()) {
    bool abort = false;
    Archive.OpenVolume(Item.StartDisk(), abort);
    if (abort) throw EAbUserAbort();
  }
}

// Reads the local header at Offset with two reads instead of one per field;
// data that ends early is left to the record reader, which reports it.
void ReadLocalHeader(TStream& Stream, int64_t Offset, TAbZipLocalFileHeader& Header) {
  Stream.Seek(Offset, soFromBeginning);
  std::string bytes(Ab_LocalFileHeaderSize, '\0');
  if (Stream.Read(bytes.data(), Ab_LocalFileHeaderSize) == Ab_LocalFileHeaderSize) {
    const int variable = LoadLE16(bytes.data() + 26) + LoadLE16(bytes.data() + 28);
    bytes.resize(static_cast<size_t>(Ab_LocalFileHeaderSize + variable));
    if (Stream.Read(bytes.data() + Ab_LocalFileHeaderSize, variable) == variable) {
      TMemoryStream copy;
      copy.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      copy.SetPosition(0);
      Header.ReadFrom(copy);
      return;
    }
  }
  Stream.Seek(Offset, soFromBeginning);
  Header.ReadFrom(Stream);
}

// The name bytes of a header part up to their first zero byte.
std::string TextUpToZero(const TAbZipBytes& Bytes) {
  std::string text;
  for (char c : Bytes) {
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

int64_t DecodeZipItemToStream(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream, bool Testing,
                              const TAbEntryInput* Ahead) {
  auto& archive = dynamic_cast<TAbZipArchive&>(*Sender);
  auto& item = dynamic_cast<TAbZipItem&>(*Item);
  TAbZipLocalFileHeader localHeader;

  if (OutStream == nullptr) throw EAbBadStream();
  if (VersionTooNew(item)) throw EAbZipVersion();
  // Another volume comes with a stream of its own: the stream is taken after.
  if (Ahead == nullptr) SelectEntryVolume(archive, item, false);
  const TAbEntryInput input = Ahead != nullptr ? *Ahead : TAbEntryInput{archive.Stream(), true};

  ReadLocalHeader(*input.Data, static_cast<int64_t>(item.LocalHeaderOffset()), localHeader);
  if (VersionTooNew(archive, item, localHeader)) throw EAbZipVersion();
  if (Ahead != nullptr && localHeader.Method != zmStored && localHeader.Method != zmDeflated &&
      localHeader.Method != zmDeflate64)
    throw EAbNotDecodableAhead();
  // Strong encryption has a header of its own that no road here reads.
  if ((localHeader.GeneralFlags & Ab_GeneralFlagStrongEncryption) != 0)
    throw EAbZipUnsupportedMethod("strong encryption");

  // With a data descriptor the CRC is not known when the header is written,
  // so the encryption header is checked against the time instead.
  const uint32_t checkValue = (localHeader.GeneralFlags & Ab_GeneralFlagDataDescriptor) != 0
                                  ? static_cast<uint32_t>(localHeader.ModTime) << 16
                                  : item.GetCrc32();
  uint32_t crc;
  int64_t produced = 0;
  // AE-2 entries store no CRC-32: their authentication code is the check.
  bool crcStored = true;
  switch (localHeader.Method) {
    case zmStored: crc = CopyStoredItem(archive, item, input, OutStream, checkValue, Testing, produced); break;
    case zmDeflated:
    case zmDeflate64: crc = InflateItem(archive, item, input, OutStream, checkValue, Testing, produced); break;
    case Ab_AesMethod: {
      TAbAesEntryInfo info;
      crcStored = !AesItemInfo(item, info) || info.VendorVersion != 2;
      crc = DecryptAesItem(archive, item, OutStream, Testing, produced);
      break;
    }
    default: crc = UnzipLegacyItem(archive, item, OutStream, checkValue, produced); break;
  }

  // A mismatch is a failure like any other: it leaves here as an exception,
  // so that nothing decoded is put in place, and the extraction loop reports
  // it to OnProcessItemFailure with the class and code of the error.
  if (crcStored && crc != item.GetCrc32()) throw EAbZipBadCRC();
  // A matching CRC-32 over fewer (or more) bytes than declared is still a
  // damaged entry: the size is part of what the archive promises.
  const int64_t declared = item.GetUnpackedSize();
  if (produced != declared)
    throw EAbZipCorruptData(produced < declared ? "output shorter than the declared uncompressed size"
                                                : "output longer than the declared uncompressed size");
  return produced;
}

// Every decoded byte must have reached the temporary file before the entry
// counts as extracted. The file was written from its start by its stream
// alone, so the stream's position counts what the system took, without
// asking it.
void CheckAllWritten(TStream& Temp, int64_t Produced) {
  const int64_t written = Temp.Position();
  if (written != Produced)
    throw EWriteError(Format("Stream write error: %lld of %lld bytes reached the temporary file",
                             static_cast<long long>(written), static_cast<long long>(Produced)));
}

uint32_t DosDateTimeOf(TAbArchiveItem* Item) {
  return (static_cast<uint32_t>(Item->GetDosDate()) << 16) + Item->GetDosTime();
}

namespace {

// What the handler keeps between the entries of a run: the writer thread of
// large entries and its buffers, made by the first large entry, and the
// decoding of the next entry ahead.
struct TZipRunResources : TAbArchive::TAbHandlerResources {
  std::unique_ptr<TAbWriteBehindStream> Writer;
  TAbNextEntryDecoder Next;
};

TZipRunResources* RunResources(TAbArchive& Archive) {
  TAbArchive::TAbExtractionRun* run = Archive.ExtractionRun();
  if (run == nullptr) return nullptr;
  if (!run->Handler) run->Handler = std::make_unique<TZipRunResources>();
  return static_cast<TZipRunResources*>(run->Handler.get());
}

// A large entry is written to its file from a second thread while it is
// decoded (see kWriteBehindFrom). Within a run the thread and its buffers
// serve every large entry.
int64_t DecodeIntoFile(TAbArchive& Archive, TAbArchiveItem* Item, TStream& File) {
  if (Item->GetUnpackedSize() < kWriteBehindFrom) return DecodeZipItemToStream(&Archive, Item, &File);
  TZipRunResources* run = RunResources(Archive);
  std::unique_ptr<TAbWriteBehindStream> own;
  if (run == nullptr) {
    own = std::make_unique<TAbWriteBehindStream>();
  } else if (!run->Writer) {
    run->Writer = std::make_unique<TAbWriteBehindStream>();
  }
  TAbWriteBehindStream& writer = run != nullptr ? *run->Writer : *own;
  writer.Attach(File);
  try {
    const int64_t produced = DecodeZipItemToStream(&Archive, Item, &writer);
    writer.Finish();
    return produced;
  } catch (...) {
    // Whatever it still held is not wanted, and a failed one stays failed.
    if (run != nullptr) run->Writer.reset();
    throw;
  }
}

// How the copy gives a target it created the entry's date, time and
// attributes: through the handle that wrote it, before it is closed, so that
// the name is not looked up again. Windows finishes the closed target by name.
std::function<void(TFileHandle)> FinishThroughHandle(uint32_t dosDateTime, uint32_t attributes) {
#ifdef _WIN32
  (void)dosDateTime;
  (void)attributes;
  return {};
#else
  return [dosDateTime, attributes](TFileHandle target) {
    SetOpenFileDosDate(target, dosDateTime);
    SetOpenFileAttrs(target, attributes);
  };
#endif
}

// The held folder was removed, renamed or replaced (by a link or by another
// folder) since the rule looked at it: the rule looks again, as for an entry
// that comes only now (a link among the folders fails the entry, a file
// standing at the name is asked about), and Name becomes the path it gives.
// False when the entry must not be written after all.
bool LookAgainByPath(TAbArchive& Archive, TOutputFolder& Folder, const std::string& NewName, std::string& Name) {
  // A decoding ahead works in the folder let go of here: it goes first.
  if (TZipRunResources* run = RunResources(Archive)) run->Next.Drop();
  Folder.Reset();
  Name = NewName;
  return TAbArchive::OutputPathFor(Archive.BaseDirectory(), Name, Archive.ExtractOptions(), Archive.OnConfirmOverwrite,
                                   nullptr);
}

// Copies the decoded file `Source` (of `Produced` bytes) onto `Name`, which
// OutputPathFor has made ready; raises when the target could not be replaced
// (locked, access denied, a folder in its place): the old file must not pass
// for the new one. A copy that fails removes what it half-wrote itself.
// `Folder`, when given, holds the run's output folder: a target right in it
// is written inside that folder as it stands now.
void CopyOntoTarget(TAbArchive& Archive, TAbArchiveItem* Item, const std::string& NewName, std::string& Name,
                    TFileHandle Source, int64_t Produced, const std::string& SourceName, TOutputFolder* Folder) {
  const uint32_t dosDateTime = DosDateTimeOf(Item);
  const uint32_t attributes = Item->GetHostAttributes();
  bool finished = false;
#ifdef _WIN32
  (void)Archive;
  (void)NewName;
  (void)Produced;
  (void)Folder;
  const bool copied = CopyOpenFileOver(Source, Name, FinishThroughHandle(dosDateTime, attributes), finished);
#else
  const auto finish = FinishThroughHandle(dosDateTime, attributes);
  std::string inFolder;
  bool copied;
  bool folderLost = false;
  if (Folder != nullptr && Folder->NameInHeld(Name, inFolder))
    copied = CopyOpenFileInto(Source, Produced, *Folder, inFolder, finish, finished, folderLost);
  else
    copied = CopyOpenFileOver(Source, Produced, Name, finish, finished);
  if (folderLost) {
    // Written by its path once the rule has looked again.
    if (!LookAgainByPath(Archive, *Folder, NewName, Name)) return;
    copied = CopyOpenFileOver(Source, Produced, Name, finish, finished);
  }
#endif
  if (!copied) throw EAbException(Format("Error Moving File %s to %s", SourceName.c_str(), Name.c_str()));
  if (!finished) {
    SetFileDosDate(Name, dosDateTime);
    SetFileAttrs(Name, attributes);
  }
}

// Gives a decoded and checked nameless file the entry's date, time and
// attributes (POSIX): finished before it has a name, nobody ever sees it half
// done.
void FinishPendingFile(TAbArchiveItem* Item, TPendingFile& Pending) {
#ifdef _WIN32
  (void)Item;
  (void)Pending;
#else
  SetOpenFileDosDate(Pending.Handle(), DosDateTimeOf(Item));
  SetOpenFileAttrs(Pending.Handle(), Item->GetHostAttributes());
#endif
}

// Puts a decoded, checked and finished nameless file at the target's name by
// a rename, or copies it there where the folder refuses that.
void PlacePendingFile(TAbArchive& Archive, TAbArchiveItem* Item, const std::string& NewName, std::string& Name,
                      TPendingFile& Pending, int64_t produced) {
#ifdef _WIN32
  const uint32_t dosDateTime = DosDateTimeOf(Item);
  const uint32_t attributes = Item->GetHostAttributes();
#endif
  TOutputFolder* folder = Archive.OutputFolderInUse();
  switch (Pending.PutInPlace()) {
    case TPendingFile::TPlaced::Placed:
#ifdef _WIN32
      SetFileDosDate(Name, dosDateTime);
      SetFileAttrs(Name, attributes);
#endif
      return;
    case TPendingFile::TPlaced::FolderLost:
      // As on the copying road: the decoded file is copied to where the rule
      // now says.
      if (!LookAgainByPath(Archive, *folder, NewName, Name)) return;
      CopyOntoTarget(Archive, Item, NewName, Name, Pending.Handle(), produced, Name, nullptr);
      return;
    case TPendingFile::TPlaced::Refused:
      // A folder where a new file may be made but not renamed over the target
      // (a sticky folder, a target of another owner): the target itself may
      // still be writable.
      CopyOntoTarget(Archive, Item, NewName, Name, Pending.Handle(), produced, Name, folder);
      return;
  }
}

// The road of folders that take a nameless file: decoded into it, checked,
// given its date, time and attributes, then put at the target's name by a
// rename. Until then the old target stays as it was, whatever fails.
void ExtractThroughPendingFile(TAbArchive& Archive, TAbArchiveItem* Item, const std::string& NewName, std::string& Name,
                               TPendingFile& Pending) {
  const int64_t produced = DecodeIntoFile(Archive, Item, Pending.Stream());
  CheckAllWritten(Pending.Stream(), produced);
  FinishPendingFile(Item, Pending);
  PlacePendingFile(Archive, Item, NewName, Name, Pending, produced);
}

// The road of folders that refuse a nameless file: the entry is decoded into
// a temporary file that cannot outlive the process, even a killed one (POSIX:
// it has no name; Windows: the system deletes it with its handle), and copied
// from the open file; closing the stream then deletes it. A file that lives
// for one copy needs no flush to disk, which would cost a disk write per entry.
void ExtractThroughCopy(TAbArchive& Archive, TAbArchiveItem* Item, const std::string& NewName, std::string& Name) {
  TAbTempFileStream temp(true);
  const int64_t produced = DecodeIntoFile(Archive, Item, temp);
  CheckAllWritten(temp, produced);
  CopyOntoTarget(Archive, Item, NewName, Name, temp.Handle(), produced, temp.FileName(), Archive.OutputFolderInUse());
}

}  // namespace

void ExtractZipItemToStream(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream) {
  DecodeZipItemToStream(Sender, Item, OutStream);
}

void ExtractZipItem(TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName) {
  auto& archive = dynamic_cast<TAbZipArchive&>(*Sender);
  std::string name = NewName;
  // Within a run of entries the output folder is held from one entry to the
  // next: the files of one folder are looked at and created relative to it.
  TOutputFolder* folder = archive.OutputFolderInUse();
  TZipRunResources* run = RunResources(archive);
  // This entry may have been decoded ahead, while the one before was put in
  // place; the decoding is over once it is taken.
  std::unique_ptr<TAbNextEntry> ahead = run != nullptr ? run->Next.Take(Item) : nullptr;
  // The entries after this one are decoded ahead while it is looked at,
  // decoded and put in place. The rule below lets go of the held folder,
  // which that decoding works in, only for a target outside it: then the
  // decoding starts once the rule is done, with this entry itself.
  const bool startNow = run != nullptr && TAbNextEntryDecoder::InHeldFolder(archive, NewName);
  if (startNow) run->Next.Queue(archive, Item, false);
  if (!TAbArchive::OutputPathFor(archive.BaseDirectory(), name, archive.ExtractOptions(), archive.OnConfirmOverwrite,
                                 folder))
    return;
  if (run != nullptr && !startNow && run->Next.Queue(archive, Item, true)) ahead = run->Next.Take(Item);
  try {
    // The entry is decoded into a nameless file in the target's folder and
    // takes the target's name only once every check has passed. Where the
    // folder refuses such a file, it is decoded into a temporary file and
    // copied onto the target.
    if (ahead && ahead->StandsFor(Item, name, *folder)) {
      if (ahead->Failure) std::rethrow_exception(ahead->Failure);
      FinishPendingFile(Item, *ahead->Pending);
      PlacePendingFile(archive, Item, NewName, name, *ahead->Pending, ahead->Produced);
    } else if (std::unique_ptr<TPendingFile> pending = TPendingFile::Create(name, folder))
      ExtractThroughPendingFile(archive, Item, NewName, name, *pending);
    else
      ExtractThroughCopy(archive, Item, NewName, name);
  } catch (const EAbUserAbort&) {
    archive.SetState(arsInvalid);
    throw;
  }
}

void VerifyZipItem(TAbArchive* Sender, TAbArchiveItem* Item) {
  auto& archive = dynamic_cast<TAbZipArchive&>(*Sender);
  auto& item = dynamic_cast<TAbZipItem&>(*Item);

  if (VersionTooNew(item)) throw EAbZipVersion();
  SelectEntryVolume(archive, item, true);

  TAbBitBucketStream bucket(0);
  TAbZipLocalFileHeader localHeader;
  ReadLocalHeader(*archive.Stream(), static_cast<int64_t>(item.LocalHeaderOffset()), localHeader);
  if (VersionTooNew(archive, item, localHeader)) throw EAbZipVersion();
  archive.Stream()->Seek(static_cast<int64_t>(item.LocalHeaderOffset()), soFromBeginning);

  const TAbZipDirectoryFileHeader& central = item.Header();
  // With a data descriptor the local CRC and sizes are zeros by design (some
  // writers leave the time out as well); the real values follow the data and
  // are the central ones.
  const bool sizesDeferred = (localHeader.GeneralFlags & Ab_GeneralFlagDataDescriptor) != 0;
  const bool timeLeftOut = sizesDeferred && localHeader.ModTime == 0 && localHeader.ModDate == 0;
  const bool sound =
      localHeader.VersionNeeded == central.VersionNeeded && localHeader.GeneralFlags == central.GeneralFlags &&
      (timeLeftOut || (localHeader.ModTime == item.GetDosTime() && localHeader.ModDate == item.GetDosDate())) &&
      (sizesDeferred || (localHeader.Crc32 == central.Crc32 && localHeader.PackedSize == central.PackedSize &&
                         localHeader.UnpackedSize == central.UnpackedSize)) &&
      // The stored bytes are compared: the presented name may be converted
      // from the OEM code page, the local one never is.
      TextUpToZero(localHeader.NameBytes) == TextUpToZero(central.NameBytes);
  if (!sound) throw EAbZipInvalidLFH();

  DecodeZipItemToStream(Sender, Item, &bucket, true);
}
