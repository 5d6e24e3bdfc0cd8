// The archive base: opening, the busy state, loading, the extraction loop and
// the events through which the archive asks and informs its user.
#include "archive/AbArcTyp.h"

#include "platform/Process.h"
#include "archive/AbSpanSt.h"
#include "support/AbConst.h"

// The state stays arsInvalid until everything is set up, so CheckOpen refuses the archive before
// that. A volume requested while this constructor runs reaches the base RequestVolume, which
// raises, because the derived part does not exist yet.
TAbArchive::TAbArchive(const std::string& FileName, uint16_t Mode) {
  FState = arsInvalid;
  FOpenMode = Mode;
  FArchiveFileName = FileName;
  ReplaceStream(NewSpanStream(FileName, IsOnRemovableDrive(FileName), Mode));
  FIsSpanned = false;
  InitArchive();
  SetBaseDirectory(ProgramFolder());
  FState = arsIdle;
}

TAbArchive::TAbArchive(TStream* Stream, const std::string& ArchiveName) {
  FState = arsInvalid;
  // FOwnedStream stays empty, which is what marks the stream as the caller's and keeps DropStream
  // from freeing it.
  FStream = Stream;
  FOpenMode = 0;
  FArchiveFileName = ArchiveName;
  FIsSpanned = false;
  InitArchive();
  FState = arsIdle;
}

void TAbArchive::InitArchive() {
  // Step progress goes by default to the virtual ReportStepProgress, which passes it on for the
  // entry in FItemInWork.
  OnStepProgress = [this](uint8_t Progress, bool& Abort) { ReportStepProgress(Progress, Abort); };
  FModified = false;
  FSaveAfterChange = false;
  FItems = std::make_unique<TAbArchiveList>();
  FBusyLock = std::make_unique<TAbPadLock>();
  FStoreFlags = 0;
  FExtractOptions = 0;
}

TAbArchive::~TAbArchive() {
  FreeItems();
  FItems.reset();
  FBusyLock.reset();
  DropStream();
  FLogStream.reset();
}

std::unique_ptr<TStream> TAbArchive::NewSpanStream(const std::string& FileName, bool Removable, uint16_t Mode) {
  // The callbacks below capture this archive, so the stream must not outlive it.
  auto span = std::make_unique<TAbSpanStream>(FileName, FVolumeSizeLimit, Removable ? mkRemovable : mkLocal, Mode);
  span->OnVolumeRequest = [this](TAbSpanStream* Sender, int ImageNumber, std::string& ImageName, bool& Abort) {
    RequestVolume(Sender, ImageNumber, ImageName, Abort);
  };
  span->OnWriteProgress = [this](uint8_t Progress, bool& Abort) { ReportSaveProgress(Progress, Abort); };
  return span;
}

void TAbArchive::ReplaceStream(std::unique_ptr<TStream> NewStream) {
  // The replacement is already built when the old stream is dropped; if building it raises, the
  // archive keeps the old one.
  DropStream();
  FOwnedStream = std::move(NewStream);
  FStream = FOwnedStream.get();
}

void TAbArchive::DropStream() {
  // A stream of the caller is only let go, never freed.
  FOwnedStream.reset();
  FStream = nullptr;
}

void TAbArchive::CheckOpen() {
  if (FState == arsInvalid) throw EAbNoArchive();
}

void TAbArchive::EnterBusy() {
  // The lock comes first: if it raises, the state is unchanged and BusyScope, not yet constructed,
  // does not call LeaveBusy.
  FBusyLock->Lock();
  FState = arsBusy;
}

void TAbArchive::LeaveBusy() {
  // Only arsBusy goes back to arsIdle, so a state set during the operation, such as arsInvalid,
  // survives it.
  if (FState == arsBusy) FState = arsIdle;
  FBusyLock->Unlock();
}

void TAbArchive::Load() {
  BusyScope busy(*this);
  try {
    ReadDirectory();
    FState = arsIdle;
  } catch (...) {
    // OnLoad fires after a failed load too, before the error travels on to the caller.
    ReportLoaded();
    throw;
  }
  ReportLoaded();
}

void TAbArchive::Save() {
  if (FState == arsInvalid) return;
  // An unmodified archive is skipped only when it has entries; an empty one is still offered for
  // writing.
  if (!FModified && ItemCount() > 0) return;
  BusyScope busy(*this);
  bool confirm = true;
  ConfirmSave(confirm);
  // A refusal leaves FModified as it was, so a changed archive is asked about again at the next
  // Save.
  if (confirm) {
    WriteArchive();
    FModified = false;
    ReportSaved();
  }
}

void TAbArchive::ExtractEntry(int Index, const std::string& NewName) {
  CheckOpen();
  TAbArchiveItem* item = FItems->Get(Index);
  // An entry with a pending change is written to the archive before it is extracted. This happens
  // ahead of the BusyScope below because Save takes one of its own.
  if (item->Action() != iaNone) Save();
  BusyScope busy(*this);
  bool confirm = true;
  ConfirmItem(item, ptExtract, confirm);
  if (!confirm) return;
  const std::string name = NewName.empty() ? item->GetStoredName() : NewName;
  FItemInWork = item;
  // Inside ExtractMatchingExcept this joins the run already open; for a single entry it opens one
  // that ends with this call.
  RunScope run(*this);
  try {
    ExtractItem(Index, name);
  } catch (const std::exception& e) {
    // A failing entry never ends the operation; it is only reported.
    ReportItemFailure(item, ptExtract, ItemFailureOf(e));
  } catch (...) {
    // An error raised by the failure handler itself is not caught by these clauses and does leave
    // ExtractEntry.
    ReportItemFailure(item, ptExtract, UnknownItemFailure());
  }
}

TAbArchive::RunScope::RunScope(TAbArchive& Archive) : FArchive(Archive) {
  // The depth counts nested scopes: ExtractMatchingExcept takes it from 0 to 1 and creates the
  // run, each ExtractEntry inside goes to 2 and back to 1, and the run is freed only on the return
  // to 0.
  if (FArchive.FRunDepth++ == 0) FArchive.FRun = std::make_unique<TAbExtractionRun>();
}

TAbArchive::RunScope::~RunScope() {
  if (--FArchive.FRunDepth == 0) FArchive.FRun.reset();
}

void TAbArchive::ExtractMatching(const std::string& MaskList) { ExtractMatchingExcept(MaskList, std::string()); }

void TAbArchive::ExtractMatchingExcept(const std::string& MaskList, const std::string& ExclusionList) {
  CheckOpen();
  if (ItemCount() == 0) return;
  const int count = ItemCount();
  bool abort = false;
  RunScope run(*this);
  for (int i = 0; i < count; ++i) {
    TAbArchiveItem* item = FItems->Get(i);
    if (item->MatchesMaskList(MaskList) && !item->MatchesMaskList(ExclusionList)) ExtractEntry(i, std::string());
    // Skipped entries count as well: in an archive of four, the first pass reports 1 of 4 whether
    // or not the masks let that entry through.
    ReportArchiveProgress(static_cast<uint8_t>(PercentOf(i + 1, ItemCount())), abort);
    // Unlike a failing entry, an abort answered here ends the whole loop, and the entries after it
    // are not extracted.
    if (abort) throw EAbUserAbort();
  }
  ReportArchiveProgress(100, abort);
}

int TAbArchive::IndexOfItem(TAbArchiveItem* Item) { return FItems->IndexOfName(Item->GetStoredName()); }

void TAbArchive::ReportItemFailure(TAbArchiveItem* Item, TAbProcessType ProcessType, const TAbItemFailure& Failure) {
  if (!OnProcessItemFailure) return;
  // Given back on every way out, a handler's error included.
  struct Shown {
    const TAbItemFailure*& Slot;
    const TAbItemFailure* Before;
    ~Shown() { Slot = Before; }
  } shown{FItemFailure, FItemFailure};
  // The pointer is valid only during the event. The guard restores the earlier value instead of
  // null, so a report made from inside a handler leaves the outer one intact.
  FItemFailure = &Failure;
  OnProcessItemFailure(this, Item, ProcessType, Failure.ErrorClass, Failure.ErrorCode);
}

void TAbArchive::ReportSaveProgress(uint8_t Progress, bool& Abort) {
  // The answer is preset, so without a handler the work goes on, whatever the caller's variable
  // held.
  Abort = false;
  if (OnSaveProgress) OnSaveProgress(this, Progress, Abort);
}

void TAbArchive::ReportArchiveProgress(uint8_t Progress, bool& Abort) {
  Abort = false;
  if (OnArchiveProgress) OnArchiveProgress(this, Progress, Abort);
}

void TAbArchive::ReportItemProgress(TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
  Abort = false;
  if (OnArchiveItemProgress) OnArchiveItemProgress(this, Item, Progress, Abort);
}

namespace {
// Log kinds of the process types; 6 is the log's own first line.
int LogKindOf(TAbProcessType ProcessType) {
  switch (ProcessType) {
    case ptAdd: return 0;
    case ptDelete: return 1;
    case ptExtract: return 2;
    case ptFreshen: return 3;
    case ptMove: return 4;
    case ptReplace: return 5;
    case ptFoundUnhandled: return 7;
  }
  // Reached only by a value outside the enumerators, which is logged like ptFoundUnhandled.
  return 7;
}
}  // namespace

void TAbArchive::ConfirmItem(TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm) {
  Confirm = true;
  if (OnConfirmProcessItem) OnConfirmProcessItem(this, Item, ProcessType, Confirm);
  // A declined entry leaves no log line. For extraction the line is written before the work
  // starts, so it records an attempt, not a success.
  if (Confirm && FLogging) WriteLogLine(Item->GetStoredName(), LogKindOf(ProcessType));
}

void TAbArchive::ConfirmSave(bool& Confirm) {
  Confirm = true;
  if (OnSaveConfirm) OnSaveConfirm(this, Confirm);
}

void TAbArchive::ReportLoaded() {
  if (OnLoad) OnLoad(this);
}

void TAbArchive::ReportStepProgress(uint8_t Progress, bool& Abort) {
  Abort = false;
  ReportItemProgress(FItemInWork, Progress, Abort);
}

void TAbArchive::ReportSaved() {
  if (OnSaved) OnSaved(this);
}

int32_t TAbArchive::GetVolumeSizeLimit() { return FVolumeSizeLimit; }

void TAbArchive::SetVolumeSizeLimit(int32_t Value) { FVolumeSizeLimit = Value; }

void TAbArchive::InflateProgressStep(uint8_t Progress) {
  bool abort = false;
  ReportStepProgress(Progress, abort);
  // The abort answer becomes an exception because this hook has no result through which to hand it
  // back.
  if (abort) throw EAbUserAbort();
}

// The base supports no further volumes; an archive kind that does must override this.
void TAbArchive::RequestVolume(TStream*, int, std::string&, bool&) { throw EAbSpanningNotSupported(); }

TAbArchiveStreamHelper::TAbArchiveStreamHelper(TStream* Stream) : FStream(Stream) {
  // The helper keeps a plain pointer and does not free the stream itself.
  if (Stream == nullptr) throw Exception("nil stream");
}
