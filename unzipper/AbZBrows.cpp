/*
 * Opens ZIP archives by name or from a caller's stream, and passes later changes of the password
 * and disk requests to the open one. Both ways close the former archive, settle the kind, create
 * the object, connect it and only then load it, so that settings and handlers are in place during
 * loading.
 */
#include "unzipper/AbZBrows.h"

#include "platform/FileSystem.h"
#include "support/AbExcept.h"

TAbZipItem* TAbCustomZipBrowser::ItemAt(int Index) {
  if (!FArchive) throw EAbNoArchive();
  // Null when the entry is not a ZIP entry.
  return dynamic_cast<TAbZipItem*>(FArchive->ItemAt(Index));
}

void TAbCustomZipBrowser::SetOnRequestImage(const TAbRequestImageEvent& Value) {
  TAbBaseBrowser::SetOnRequestImage(Value);
  if (FArchive) FArchive->OnRequestImage = Value;
}

void TAbCustomZipBrowser::ConnectArchive() {
  TAbBaseBrowser::ConnectArchive();
  if (TAbZipArchive* zip = ZipArchive()) {
    zip->SetPassword(FPassword);
    zip->OnRequestLastDisk = FOnRequestLastDisk;
    zip->OnRequestNthDisk = FOnRequestNthDisk;
  }
}

void TAbCustomZipBrowser::SetFileName(const std::string& Value) {
  FFileName = Value;
  if (Designing) return;
  if (FArchive) {
    try {
      FArchive->Save();
    } catch (...) {
      // closing must not fail because the old archive could not be written
    }
    FArchive.reset();
  }
  // A name without a file is kept and raises no error here; FArchive then stays null.
  if (!Value.empty() && FileExists(Value)) {
    // FArchiveType is the requested kind while FForceType is set, and otherwise the kind of the
    // last archive loaded.
    const TAbArchiveType kind = FForceType ? FArchiveType : DetectArchiveType(Value, TAbArchiveType::atUnknown);
    switch (kind) {
      case TAbArchiveType::atZip:
      case TAbArchiveType::atSpannedZip:
      case TAbArchiveType::atSelfExtZip:
        FArchive = std::make_unique<TAbZipArchive>(Value, fmOpenRead | fmShareDenyNone);
        ConnectArchive();
        break;
      default:
        // This engine opens ZIP archives only.
        throw EAbUnhandledType();
    }
    FArchive->Load();
    FArchiveType = kind;
  }
  HandleChange();
}

void TAbCustomZipBrowser::OpenStream(TStream& Stream, const std::string& Name) {
  // The former archive is closed before the stream is looked at, so a refused stream leaves
  // nothing open.
  SetFileName("");
  if (Designing) return;
  if (Stream.Size() <= 0) throw EAbBadStream();
  const TAbArchiveType kind = FForceType ? FArchiveType : TAbZipArchive::ZipKindOf(Stream);
  // Self-extracting archives are refused here, though SetFileName opens them.
  if (kind != TAbArchiveType::atZip && kind != TAbArchiveType::atSpannedZip) throw EAbUnhandledType();
  // Named before it loads, so that releasing closes even an archive that
  // failed to load.
  FFileName = Name;
  FArchive = std::make_unique<TAbZipArchive>(&Stream, Name);
  ConnectArchive();
  FArchive->Load();
  FArchiveType = kind;
  HandleChange();
}

void TAbCustomZipBrowser::SetPassword(const std::string& Value) {
  FPassword = Value;
  if (TAbZipArchive* zip = ZipArchive()) zip->SetPassword(Value);
}

void TAbCustomZipBrowser::SetOnRequestLastDisk(const TAbRequestDiskEvent& Value) {
  FOnRequestLastDisk = Value;
  if (TAbZipArchive* zip = ZipArchive()) zip->OnRequestLastDisk = Value;
}

void TAbCustomZipBrowser::SetOnRequestNthDisk(const TAbRequestNthDiskEvent& Value) {
  FOnRequestNthDisk = Value;
  if (TAbZipArchive* zip = ZipArchive()) zip->OnRequestNthDisk = Value;
}
