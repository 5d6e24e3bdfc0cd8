/*
 * Works out what kind of archive a file is and links an archive object to the component that owns
 * it. Detection lets the extension, or a forced kind, pick one content check and falls back to the
 * extension alone when there is nothing to read. On the component side, settings are kept in
 * fields and copied into the archive by ConnectArchive, which also installs handlers that route
 * the archive's events through the Handle methods to the meters and the component's own events.
 * Setters also pass most later changes on to an open archive.
 */
#include "unzipper/AbBrowse.h"

#include <cstring>

#include "archive/AbZipTyp.h"
#include "platform/FileSystem.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

namespace {

// The extension of a file name with its dot, upper case ("" when none).
std::string UpperExtensionOf(const std::string& FileName) {
  const size_t dot = FileName.find_last_of('.');
  const size_t separator = FileName.find_last_of("/\\:");
  // A dot that comes before the last separator belongs to a folder: in "C:\data.v2\pack" the dot
  // is at 7 and the separator at 10, so the result is "".
  if (dot == std::string::npos || (separator != std::string::npos && separator > dot)) return "";
  return UpperCaseAscii(FileName.substr(dot));
}

// Reads up to Count bytes from the start of the stream; fewer at its end.
int32_t ReadHead(TStream& Stream, uint8_t* Buffer, int32_t Count) {
  Stream.Seek(0, soFromBeginning);
  const int32_t got = Stream.Read(Buffer, Count);
  // Rewound again so that the next reader of the stream starts at its first byte; a negative count
  // from Read becomes 0, which fails every length test below.
  Stream.Seek(0, soFromBeginning);
  return got < 0 ? 0 : got;
}

// Content checks of the kinds this engine recognises but does not open.
bool LooksLikeTar(TStream& Stream) {
  uint8_t block[512] = {};
  return ReadHead(Stream, block, sizeof block) == 512 && std::memcmp(block + 257, "ustar", 5) == 0;
}
bool LooksLikeGzip(TStream& Stream) {
  uint8_t head[2] = {};
  return ReadHead(Stream, head, 2) == 2 && head[0] == 0x1F && head[1] == 0x8B;
}
bool LooksLikeCab(TStream& Stream) {
  uint8_t head[4] = {};
  return ReadHead(Stream, head, 4) == 4 && std::memcmp(head, "MSCF", 4) == 0;
}

// The extension chooses the check and the content must then agree: a ZIP file named "a.tar" gives
// atUnknown, and so does any archive under an extension not listed here.
TAbArchiveType KindByContent(TStream& Stream, const std::string& Extension) {
  using enum TAbArchiveType;
  if (Extension == ".EXE") return TAbZipArchive::SelfExtractingKindOf(Stream);
  if (Extension == ".ZIP" || Extension == ".JAR") return TAbZipArchive::ZipKindOf(Stream);
  if (Extension == ".TAR") return LooksLikeTar(Stream) ? atTar : atUnknown;
  if (Extension == ".GZ" || Extension == ".TGZ") {
    if (!LooksLikeGzip(Stream)) return atUnknown;
    // Both kinds share the gzip signature, so only the extension tells them apart; the compressed
    // data is not examined for a tar inside.
    return Extension == ".TGZ" ? atGzippedTar : atGzip;
  }
  if (Extension == ".CAB") return LooksLikeCab(Stream) ? atCab : atUnknown;
  return atUnknown;
}

TAbArchiveType KindByExtension(const std::string& Extension) {
  using enum TAbArchiveType;
  if (Extension == ".ZIP" || Extension == ".JAR") return atZip;
  if (Extension == ".TAR") return atTar;
  if (Extension == ".GZ") return atGzip;
  if (Extension == ".TGZ") return atGzippedTar;
  if (Extension == ".CAB") return atCab;
  return atUnknown;
}

}  // namespace

TAbArchiveType DetectArchiveType(const std::string& FileName, TAbArchiveType ForcedKind) {
  using enum TAbArchiveType;
  const std::string extension = UpperExtensionOf(FileName);
  const bool exists = FileExists(FileName);
  if (ForcedKind == atUnknown) {
    // Tested before the stream is opened, since an absent file cannot be opened and an empty one
    // has no signature. A missing "new.zip" gives atZip, a missing "setup.exe" atUnknown.
    if (!exists || SizeOfFile(FileName) == 0) return KindByExtension(extension);
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    return KindByContent(stream, extension);
  }
  // A forced kind is taken on trust only while the file is absent; an existing file, even an empty
  // one, has to pass the content check.
  if (!exists) return ForcedKind;
  TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
  switch (ForcedKind) {
    case atZip: return TAbZipArchive::ZipKindOf(stream);
    case atSelfExtZip: return TAbZipArchive::SelfExtractingKindOf(stream);
    case atTar: return LooksLikeTar(stream) ? atTar : atUnknown;
    case atGzip:
    case atGzippedTar: return LooksLikeGzip(stream) ? ForcedKind : atUnknown;
    case atCab: return LooksLikeCab(stream) ? atCab : atUnknown;
    default: return atUnknown;
  }
}

TAbBaseBrowser::TAbBaseBrowser() = default;

TAbBaseBrowser::~TAbBaseBrowser() {
  // Done in the body because the archive's handlers point back to this object, whose members all
  // still exist here.
  FArchive.reset();  // freed without saving
}

void TAbBaseBrowser::ResetMeters() {
  if (FArchiveProgressMeter) FArchiveProgressMeter->Reset();
  if (FItemProgressMeter) FItemProgressMeter->Reset();
}

void TAbBaseBrowser::HandleArchiveItemProgress(TAbArchive*, TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
  // Preset so that the operation goes on when no handler is assigned; a handler stops it by
  // setting Abort.
  Abort = false;
  if (FItemProgressMeter) FItemProgressMeter->DoProgress(Progress);
  if (OnArchiveItemProgress) OnArchiveItemProgress(this, Item, Progress, Abort);
}

void TAbBaseBrowser::HandleArchiveProgress(TAbArchive*, uint8_t Progress, bool& Abort) {
  Abort = false;
  if (FArchiveProgressMeter) FArchiveProgressMeter->DoProgress(Progress);
  if (OnArchiveProgress) OnArchiveProgress(this, Progress, Abort);
}

void TAbBaseBrowser::HandleChange() {
  if (OnChange) OnChange(this);
}

void TAbBaseBrowser::HandleConfirmProcessItem(TAbArchive*, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                              bool& Confirm) {
  Confirm = true;
  // Each item asks for confirmation before it is processed, so the item meter restarts from here.
  if (FItemProgressMeter) FItemProgressMeter->Reset();
  if (OnConfirmProcessItem) OnConfirmProcessItem(this, Item, ProcessType, Confirm);
}

void TAbBaseBrowser::HandleLoad(TAbArchive*) {
  if (OnLoad) OnLoad(this);
}

void TAbBaseBrowser::HandleProcessItemFailure(TAbArchive*, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                              TAbErrorClass ErrorClass, int ErrorCode) {
  if (OnProcessItemFailure) OnProcessItemFailure(this, Item, ProcessType, ErrorClass, ErrorCode);
}

// Only stores the handler; ConnectArchive hands it to the archive.
void TAbBaseBrowser::SetOnRequestImage(const TAbRequestImageEvent& Value) { FOnRequestImage = Value; }

void TAbBaseBrowser::ConnectArchive() {
  ResetMeters();
  if (!FArchive) return;
  FArchive->SetVolumeSizeLimit(FSpanningThreshold);
  FArchive->SetLogFile(FLogFile);
  FArchive->SetLogging(FLogging);
  FArchive->SetTempDirectory(FTempDirectory);
  // If this throws, none of the handlers below are installed.
  SetBaseDirectory(FBaseDirectory);  // a missing folder is refused here
  // The lambdas capture this and look up meters and events when called, so those assigned after
  // connecting still take effect.
  FArchive->OnArchiveProgress = [this](TAbArchive* s, uint8_t p, bool& a) { HandleArchiveProgress(s, p, a); };
  FArchive->OnArchiveItemProgress = [this](TAbArchive* s, TAbArchiveItem* i, uint8_t p, bool& a) {
    HandleArchiveItemProgress(s, i, p, a);
  };
  FArchive->ItemProgressListened = [this] { return FItemProgressMeter != nullptr || bool(OnArchiveItemProgress); };
  FArchive->OnConfirmProcessItem = [this](TAbArchive* s, TAbArchiveItem* i, TAbProcessType t, bool& c) {
    HandleConfirmProcessItem(s, i, t, c);
  };
  FArchive->OnLoad = [this](TAbArchive* s) { HandleLoad(s); };
  FArchive->OnProcessItemFailure = [this](TAbArchive* s, TAbArchiveItem* i, TAbProcessType t, TAbErrorClass c, int e) {
    HandleProcessItemFailure(s, i, t, c, e);
  };
  FArchive->OnRequestImage = FOnRequestImage;
}

void TAbBaseBrowser::Loaded() {
  TAbBaseComponent::Loaded();
  HandleChange();
}

void TAbBaseBrowser::Notification(TAbBaseComponent* AComponent, TOperation Operation) {
  TAbBaseComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Two separate tests, because one meter may serve both roles and then both pointers must be
  // cleared.
  if (AComponent == FItemProgressMeter) FItemProgressMeter = nullptr;
  if (AComponent == FArchiveProgressMeter) FArchiveProgressMeter = nullptr;
}

void TAbBaseBrowser::SetArchiveProgressMeter(TAbMeterLink* Value) {
  FArchiveProgressMeter = Value;
  // The meter is not owned; this registration is what lets Notification clear the pointer when the
  // meter goes away.
  if (Value) Value->FreeNotification(this);
}

void TAbBaseBrowser::SetItemProgressMeter(TAbMeterLink* Value) {
  FItemProgressMeter = Value;
  if (Value) Value->FreeNotification(this);
}

void TAbBaseBrowser::SetBaseDirectory(const std::string& Value) {
  if (FArchive) {
    FArchive->SetBaseDirectory(Value);
    // Read back after the archive has accepted it, so the field holds the archive's form of the
    // path and keeps its old value if the call throws.
    FBaseDirectory = FArchive->BaseDirectory();
  } else {
    FBaseDirectory = Value;
  }
}

void TAbBaseBrowser::SetLogFile(const std::string& Value) {
  FLogFile = Value;
  if (FArchive && !Designing) FArchive->SetLogFile(Value);
  // Naming a file turns logging on and an empty name turns it off, overriding an earlier
  // SetLogging.
  SetLogging(!Value.empty());
}

void TAbBaseBrowser::SetLogging(bool Value) {
  FLogging = Value;
  if (FArchive && !Designing) FArchive->SetLogging(Value);
}

void TAbBaseBrowser::SetTempDirectory(const std::string& Value) {
  FTempDirectory = Value;
  if (FArchive) FArchive->SetTempDirectory(Value);
}
