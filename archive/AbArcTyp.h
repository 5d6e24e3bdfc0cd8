#pragma once
// The archive model shared by every archive kind: entries, the entry list with
// its name hash, and the archive base with its events, busy state, extraction
// loop, output path rule and activity log.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/OutputFolder.h"
#include "platform/Stream.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

class TAbArchive;
class TAbArchiveList;

// The change pending on an entry until the archive is next written.
enum TAbItemAction : uint8_t { iaOmitted, iaNone, iaAdd, iaDelete, iaFreshen, iaMove, iaReplace, iaStreamAdd };

enum TAbArchiveState : uint8_t { arsInvalid, arsIdle, arsBusy };

enum TAbProcessType : uint8_t { ptAdd, ptDelete, ptExtract, ptFreshen, ptMove, ptReplace, ptFoundUnhandled };

// A small bit set of extraction options.
using TAbExtractOptions = uint8_t;
inline constexpr TAbExtractOptions eoCreateDirs = 0x01;
inline constexpr TAbExtractOptions eoRestorePath = 0x02;

// Writer options, kept as a bit set with the values the writer expects.
using TAbStoreOptions = uint8_t;
inline constexpr TAbStoreOptions soStripDrive = 0x01;
inline constexpr TAbStoreOptions soStripPath = 0x02;
inline constexpr TAbStoreOptions soRemoveDots = 0x04;
inline constexpr TAbStoreOptions soRecurse = 0x08;
inline constexpr TAbStoreOptions soFreshen = 0x10;
inline constexpr TAbStoreOptions soReplace = 0x20;

// Archive kinds, as DetectArchiveType answers them; ZipKindOf and
// SelfExtractingKindOf answer the first four.
enum class TAbArchiveType : uint8_t {
  atUnknown = 0,
  atZip = 1,
  atSpannedZip = 2,
  atSelfExtZip = 3,
  atTar = 4,
  atGzip = 5,
  atGzippedTar = 6,
  atCab = 7
};

// One member of an archive. Archive kinds derive from it and may keep the
// values elsewhere (ZIP keeps them in its central directory header); every
// reader of an entry goes through the virtual getters.
class TAbArchiveItem {
public:
  TAbArchiveItem() = default;
  virtual ~TAbArchiveItem() = default;
  TAbArchiveItem(const TAbArchiveItem&) = delete;
  TAbArchiveItem& operator=(const TAbArchiveItem&) = delete;

  virtual int64_t GetPackedSize();
  virtual uint32_t GetCrc32();
  virtual uint32_t GetHostAttributes();
  virtual std::string GetStoredName();
  virtual bool GetEncrypted();
  virtual uint16_t GetDosDate();
  virtual uint16_t GetDosTime();
  virtual int64_t GetUnpackedSize();
  virtual void SetPackedSize(int64_t Value);
  virtual void SetCrc32(uint32_t Value);
  virtual void SetHostAttributes(uint32_t Value);
  virtual void SetStoredName(const std::string& Value);
  virtual void SetEncrypted(bool Value);
  virtual void SetDosDate(uint16_t Value);
  virtual void SetDosTime(uint16_t Value);
  virtual void SetUnpackedSize(int64_t Value);

  // True when the entry's name matches Mask; a mask may carry a folder part.
  bool MatchesMask(const std::string& Mask);
  // True when any ';'-separated piece of MaskList matches.
  bool MatchesMaskList(const std::string& MaskList);

  TAbItemAction Action() const { return FAction; }
  void SetAction(TAbItemAction Value) { FAction = Value; }
  // The entry's path on disk; for an entry read from an archive, its stored
  // name with the disk's separators.
  std::string LocalPath() const;
  void SetLocalPath(const std::string& Value);
  bool Marked() const { return FMarked; }
  void SetMarked(bool Value) { FMarked = Value; }

protected:
  // The values behind the base getters, made on the first change: an archive
  // kind that keeps them elsewhere (ZIP, in its directory header) does not
  // pay for them in every entry of a large directory.
  struct TValues {
    int64_t PackedSize = 0;
    uint32_t Crc32 = 0;
    std::string LocalPath;
    uint32_t HostAttributes = 0;
    std::string StoredName;
    bool Encrypted = false;
    uint16_t DosTime = 0;
    uint16_t DosDate = 0;
    int64_t UnpackedSize = 0;
  };
  TValues& Values();
  // The local path is the stored name with the disk's separators until it is
  // set (an entry read from an archive); it is then worked out when asked for.
  void SetLocalPathFromName() { FLocalPathFromName = true; }
  bool LocalPathFromName() const { return FLocalPathFromName; }

  friend class TAbArchiveList;
  TAbArchiveItem* FNextInBucket = nullptr;
  std::unique_ptr<TValues> FValues;
  TAbItemAction FAction = iaNone;
  bool FMarked = false;
  bool FLocalPathFromName = false;
};

// Entries in directory order plus a fixed hash table on their names. The list
// owns its entries: Delete frees the one it removes, Clear and the list's end
// free them all, from the last down to the first.
class TAbArchiveList {
public:
  static constexpr int BucketCount = 1021;

  TAbArchiveList();
  ~TAbArchiveList() { Clear(); }
  TAbArchiveList(const TAbArchiveList&) = delete;
  TAbArchiveList& operator=(const TAbArchiveList&) = delete;

  int Add(std::unique_ptr<TAbArchiveItem> Item);
  void Clear();
  void Delete(int Index);
  int IndexOfName(const std::string& Name);
  static int BucketOf(const std::string& Name);
  TAbArchiveItem* Get(int Index) const;
  int Count() const { return static_cast<int>(FList.size()); }
  bool HasLiveName(const std::string& Name);

private:
  void CheckIndex(int Index) const;
  std::vector<std::unique_ptr<TAbArchiveItem>> FList;
  TAbArchiveItem* FBuckets[BucketCount];
};

// Event types. Answers are passed by reference, preset to their defaults.
using TAbArchiveItemFailureEvent = std::function<void(
    TAbArchive* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, TAbErrorClass ErrorClass, int ErrorCode)>;
using TAbArchiveProgressEvent = std::function<void(TAbArchive* Sender, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemProgressEvent =
    std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemConfirmEvent =
    std::function<void(TAbArchive* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm)>;
using TAbConfirmOverwriteEvent = std::function<void(std::string& Name, bool& Confirm)>;
using TAbArchiveConfirmEvent = std::function<void(TAbArchive* Sender, bool& Confirm)>;
using TAbArchiveEvent = std::function<void(TAbArchive* Sender)>;
using TAbProgressEvent = std::function<void(uint8_t Progress, bool& Abort)>;
using TAbRequestImageEvent =
    std::function<void(TAbArchive* Sender, int ImageNumber, std::string& ImageName, bool& Abort)>;

// Base of every archive kind.
class TAbArchive {
public:
  // Opens the archive file through a span stream; the directory is read by Load.
  TAbArchive(const std::string& FileName, uint16_t Mode);
  // Uses a stream that the caller owns; no base folder is set.
  TAbArchive(TStream* Stream, const std::string& ArchiveName);
  virtual ~TAbArchive();
  TAbArchive(const TAbArchive&) = delete;
  TAbArchive& operator=(const TAbArchive&) = delete;

  // Operations every archive kind supplies.
  virtual TAbArchiveItem* NewItem(const std::string& FileName) = 0;
  virtual void ExtractItem(int Index, const std::string& NewName) = 0;
  virtual void ExtractItemToStream(int Index, TStream* OutStream) = 0;
  virtual void ReadDirectory() = 0;
  virtual void WriteArchive() = 0;
  virtual void TestItem(int Index) = 0;

  // Fires OnProcessItemFailure with the failure's class and code; the whole
  // failure is ItemFailure() while the handler runs.
  virtual void ReportItemFailure(TAbArchiveItem* Item, TAbProcessType ProcessType, const TAbItemFailure& Failure);
  virtual void ReportSaveProgress(uint8_t Progress, bool& Abort);
  virtual void ReportArchiveProgress(uint8_t Progress, bool& Abort);
  virtual void ReportItemProgress(TAbArchiveItem* Item, uint8_t Progress, bool& Abort);
  virtual void ConfirmItem(TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm);
  virtual void ConfirmSave(bool& Confirm);
  virtual void ReportLoaded();
  virtual void ReportStepProgress(uint8_t Progress, bool& Abort);
  virtual void ReportSaved();
  virtual int32_t GetVolumeSizeLimit();
  virtual void SetVolumeSizeLimit(int32_t Value);
  virtual void Load();
  virtual void Save();
  // Progress hook of the inflate decoder: an Abort answer raises EAbUserAbort,
  // which passes through the decoder to the extraction loop.
  virtual void InflateProgressStep(uint8_t Progress);
  // Called by span streams that need another volume.
  virtual void RequestVolume(TStream* Sender, int ImageNumber, std::string& ImageName, bool& Abort);

  int ItemCount() const { return FItems ? FItems->Count() : 0; }
  TAbArchiveList& Items() { return *FItems; }
  TAbArchiveItem* ItemAt(int Index) const { return FItems->Get(Index); }
  void CheckOpen();
  void ExtractEntry(int Index, const std::string& NewName);
  void ExtractMatching(const std::string& MaskList);
  void ExtractMatchingExcept(const std::string& MaskList, const std::string& ExclusionList);
  int IndexOfItem(TAbArchiveItem* Item);

  // The output path rule: turns the name to extract to into a path under
  // BaseDirectory. Returns false when the entry must not be written (refused
  // name, or the overwrite question answered no); Name then stays unchanged.
  static bool OutputPathFor(const std::string& BaseDirectory, std::string& Name, TAbExtractOptions ExtractOptions,
                            const TAbConfirmOverwriteEvent& ConfirmOverwrite);
  // The path the rule gives Name, without looking at the disk or asking
  // anything; false for a name that is never written.
  static bool PlannedOutputPath(const std::string& BaseDirectory, const std::string& Name,
                                TAbExtractOptions ExtractOptions, std::string& Path);
  // The same rule with the folder held from the entry before (none: as
  // above). The output folder is taken as held when it is the held one;
  // otherwise it is looked at, made when missing, and held from then on. A
  // held folder may have moved meanwhile: whoever creates the file in it must
  // create it through the held folder's checked way (TOutputFolder::CreateIn)
  // and, when that finds the folder gone, apply the rule again without it.
  static bool OutputPathFor(const std::string& BaseDirectory, std::string& Name, TAbExtractOptions ExtractOptions,
                            const TAbConfirmOverwriteEvent& ConfirmOverwrite, TOutputFolder* Folder);
  // The folder that a folder entry's name ("a/b/") stands for, made under
  // BaseDirectory by the rule that makes a file's folder: never through a
  // link below the base folder, never outside it. Raises when the name
  // leaves the base folder, goes through a link, or the folder cannot be made.
  static void MakeOutputFolder(const std::string& BaseDirectory, const std::string& Name);
  // What the extraction handler keeps for itself between the entries of a
  // run; the archive only holds it, and lets go of it with the run.
  struct TAbHandlerResources {
    virtual ~TAbHandlerResources() = default;
  };
  // What extraction to files keeps between the entries of one run
  // (ExtractMatchingExcept, or one ExtractEntry outside it): the output folder
  // it holds and the handler's own resources. None between runs, so that
  // nothing held outlives the run that checked it.
  struct TAbExtractionRun {
    TOutputFolder Folder;
    std::unique_ptr<TAbHandlerResources> Handler;  // made by the handler when it first needs it
  };
  TAbExtractionRun* ExtractionRun() const { return FRun.get(); }
  // Makes one run of everything extracted while it lives: ExtractMatchingExcept
  // and ExtractEntry hold one each, and a caller that extracts entries one by
  // one may hold one around them. Runs nest; the outermost lets go of what
  // the run held.
  class RunScope {
  public:
    explicit RunScope(TAbArchive& Archive);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    TAbArchive& FArchive;
  };
  TOutputFolder* OutputFolderInUse() const { return FRun ? &FRun->Folder : nullptr; }

  void EnterBusy();
  void LeaveBusy();
  // Holds the archive busy for the lifetime of one operation, so that every
  // way out of the operation leaves the busy state.
  class BusyScope {
  public:
    explicit BusyScope(TAbArchive& Archive) : FArchive(Archive) { FArchive.EnterBusy(); }
    ~BusyScope() { FArchive.LeaveBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    TAbArchive& FArchive;
  };
  void WriteLogLine(const std::string& Name, int Kind);

  // Properties.
  TStream* Stream() const { return FStream; }
  TAbArchiveState State() const { return FState; }
  void SetState(TAbArchiveState Value) { FState = Value; }
  const std::string& ArchiveFileName() const { return FArchiveFileName; }
  const std::string& BaseDirectory() const { return FBaseDirectory; }
  void SetBaseDirectory(const std::string& Value);
  TAbArchiveItem* ItemInWork() const { return FItemInWork; }
  // The failure that OnProcessItemFailure is reporting (class, code, kind and
  // text, taken where the entry's error was caught); null outside the event.
  const TAbItemFailure* ItemFailure() const { return FItemFailure; }
  void SetItemInWork(TAbArchiveItem* Value) { FItemInWork = Value; }
  TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
  void SetExtractOptions(TAbExtractOptions Value) { FExtractOptions = Value; }
  TAbStoreOptions StoreFlags() const { return FStoreFlags; }
  void SetStoreFlags(TAbStoreOptions Value) { FStoreFlags = Value; }
  const std::string& TempDirectory() const { return FTempDirectory; }
  void SetTempDirectory(const std::string& Value) { FTempDirectory = Value; }
  const std::string& LogFile() const { return FLogFile; }
  void SetLogFile(const std::string& Value) { FLogFile = Value; }
  bool Logging() const { return FLogging; }
  void SetLogging(bool Value);
  bool Modified() const { return FModified; }
  bool IsSpanned() const { return FIsSpanned; }
  // The archive frees the stream it holds (none held: nothing to free).
  bool OwnsStream() const { return FOwnedStream != nullptr; }
  uint16_t OpenMode() const { return FOpenMode; }
  bool SaveAfterChange() const { return FSaveAfterChange; }
  void SetSaveAfterChange(bool Value) { FSaveAfterChange = Value; }
  bool DosNames() const { return FDosNames; }
  void SetDosNames(bool Value) { FDosNames = Value; }

  // Events; an empty function is an unset event.
  TAbArchiveItemFailureEvent OnProcessItemFailure;
  TAbArchiveProgressEvent OnArchiveProgress;
  TAbArchiveProgressEvent OnSaveProgress;
  TAbArchiveItemProgressEvent OnArchiveItemProgress;
  TAbArchiveItemConfirmEvent OnConfirmProcessItem;
  TAbConfirmOverwriteEvent OnConfirmOverwrite;
  TAbArchiveConfirmEvent OnSaveConfirm;
  TAbArchiveEvent OnLoad;
  TAbProgressEvent OnStepProgress;
  TAbRequestImageEvent OnRequestImage;
  TAbArchiveEvent OnSaved;
  // Whether anyone hears OnArchiveItemProgress now, for whoever forwards it
  // (the unzipper); unset, the event being set counts. Entries that nobody
  // follows may be decoded ahead, away from the events.
  std::function<bool()> ItemProgressListened;
  bool HearsItemProgress() const {
    return ItemProgressListened ? ItemProgressListened() : static_cast<bool>(OnArchiveItemProgress);
  }

protected:
  // Frees every entry, from the last down to the first, and empties the list.
  void FreeItems() {
    if (FItems) FItems->Clear();
  }
  // Replaces the archive's stream by one it owns (volume changes).
  void ReplaceStream(std::unique_ptr<TStream> NewStream);
  // Drops the archive's stream, freeing it when owned.
  void DropStream();
  void SetSpanned(bool Value) { FIsSpanned = Value; }
  void SetModified(bool Value) { FModified = Value; }
  // Creates a span stream on FileName wired to this archive's volume requests.
  std::unique_ptr<TStream> NewSpanStream(const std::string& FileName, bool Removable, uint16_t Mode);

  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;  // FStream when the archive owns it
  TAbArchiveState FState = arsInvalid;
  std::string FArchiveFileName;
  bool FSaveAfterChange = false;
  std::string FBaseDirectory;
  TAbArchiveItem* FItemInWork = nullptr;
  const TAbItemFailure* FItemFailure = nullptr;
  bool FDosNames = false;
  TAbExtractOptions FExtractOptions = 0;
  bool FModified = false;
  int32_t FVolumeSizeLimit = 0;
  std::unique_ptr<TAbArchiveList> FItems;
  std::string FLogFile;
  bool FLogging = false;
  std::unique_ptr<TFileStream> FLogStream;
  uint16_t FOpenMode = 0;
  std::unique_ptr<TAbPadLock> FBusyLock;
  bool FIsSpanned = false;
  TAbStoreOptions FStoreFlags = 0;
  std::string FTempDirectory;

private:
  void InitArchive();
  std::unique_ptr<TAbExtractionRun> FRun;
  int FRunDepth = 0;
};

// Base of the stream readers of other archive kinds; refuses a missing stream.
class TAbArchiveStreamHelper {
public:
  explicit TAbArchiveStreamHelper(TStream* Stream);
  virtual ~TAbArchiveStreamHelper() = default;
  TStream* Stream() const { return FStream; }

protected:
  TStream* FStream;
};
