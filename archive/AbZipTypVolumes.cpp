// Volumes of spanned ZIP archives: opening another volume, answering the
// span stream's volume requests and asking the user for disks and images.
#include <filesystem>
#include <system_error>

#include "archive/AbArcTypHost.h"
#include "archive/AbZipTyp.h"
#include "support/AbConst.h"

namespace {

// Every volume is opened for reading, shared with everyone.
constexpr uint16_t VolumeReadMode = fmOpenRead | fmShareDenyNone;

bool VolumeFileExists(const std::string& Name) {
  std::error_code error;
  return std::filesystem::is_regular_file(Name, error);
}

std::string WithExtension(const std::string& Name, const std::string& Extension) {
  const size_t dot = Name.find_last_of('.');
  const size_t slash = Name.find_last_of(AbPathDelim);
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? Name.substr(0, dot) : Name) + Extension;
}

// The last volume of a set carries the archive's ordinary extension instead
// of a volume number. File names are case-sensitive on POSIX, so the usual
// lower-case spelling is looked for too.
std::string LastVolumeName(const std::string& Name) {
  const std::string upper = WithExtension(Name, ".ZIP");
  if (VolumeFileExists(upper)) return upper;
  const std::string lower = WithExtension(Name, ".zip");
  return VolumeFileExists(lower) ? lower : upper;
}

}  // namespace

void TAbZipArchive::OpenSpanStreamOn(const std::string& Name, bool Removable, int DiskNumber) {
  DropStream();
  auto stream = NewSpanStream(Name, Removable, VolumeReadMode);
  // A stream counting from 0 on a later volume would ask for the wrong next
  // volume (image 1 after volume 2 of the set).
  if (DiskNumber > 0) static_cast<TAbSpanStream&>(*stream).SetVolumeNumber(DiskNumber);
  ReplaceStream(std::move(stream));
}

void TAbZipArchive::OpenVolume(int DiskNumber, bool& Abort) {
  Abort = false;
  // An archive over its caller's stream is that stream alone: another volume
  // would be a file opened by name, outside what the caller holds.
  if (FStream != nullptr && !OwnsStream()) throw EAbZipBadSpanStream();
  std::string name = FArchiveFileName;

  if (FOnRemovableDrive) {
    if (DiskNumber != -1) {
      RequestNthDisk(static_cast<uint8_t>(DiskNumber + 1), Abort);
      if (Abort) throw EAbUserAbort();
    }
    OpenSpanStreamOn(name, true, DiskNumber);
    if (FDiskInUse == Ab_NoDiskInUse && FindEndRecord(*FStream) == -1) RequestLastDisk(Abort);
    if (Abort) throw EAbUserAbort();
    return;
  }

  if (OnRequestImage) {
    OnRequestImage(this, DiskNumber, name, Abort);
    if (Abort) throw EAbUserAbort();
    OpenSpanStreamOn(name, false, DiskNumber);
    return;
  }

  if (DiskNumber != -1) {
    NextVolumeExtension(name, static_cast<uint16_t>(DiskNumber));
    // The set's last volume is the archive file with its own extension.
    if (!VolumeFileExists(name) && DiskNumber == FEndRecord->ThisDisk) name = LastVolumeName(name);
    if (!VolumeFileExists(name)) throw EAbFileNotFound();
    OpenSpanStreamOn(name, false, DiskNumber);
    return;
  }

  FAutoVolumeNames = true;
  for (uint16_t i = 1; i <= 99; ++i) {
    NextVolumeExtension(name, i);
    if (!VolumeFileExists(name)) throw EAbFileNotFound();
    OpenSpanStreamOn(name, false, -1);
    if (FindEndRecord(*FStream) != -1) return;
    DropStream();
  }
  throw EAbFileNotFound();
}

void TAbZipArchive::RequestLastDisk(bool& Abort) {
  Abort = false;
  if (OnRequestLastDisk)
    OnRequestLastDisk(this, Abort);
  else
    Abort = !AskOkCancel(MessageForCode(AbDiskRequest), MessageForCode(AbLastDiskRequest));
}

void TAbZipArchive::RequestNthDisk(uint8_t DiskNumber, bool& Abort) {
  Abort = false;
  if (OnRequestNthDisk)
    OnRequestNthDisk(this, DiskNumber, Abort);
  else
    Abort = !AskOkCancel(MessageForCode(AbDiskRequest), Format(MessageForCode(AbDiskNumRequest).c_str(), DiskNumber));
}

void TAbZipArchive::RequestEmptyDisk(bool& Abort) {
  Abort = false;
  if (OnRequestEmptyDisk)
    OnRequestEmptyDisk(this, Abort);
  else
    Abort = !AskOkCancel(MessageForCode(AbDiskRequest), MessageForCode(AbBlankDisk));
}

void TAbZipArchive::RequestVolume(TStream* Sender, int ImageNumber, std::string& ImageName, bool& Abort) {
  auto* span = dynamic_cast<TAbSpanStream*>(Sender);
  AbAssert(span != nullptr, "TAbZipArchive.RequestVolume: Sender must be a TAbSpanStream");
  if (span->Direction() == sdReading) {
    if (span->MediaKind() == mkRemovable)
      RequestNthDisk(static_cast<uint8_t>(ImageNumber), Abort);
    else
      RequestImage(sdReading, ImageNumber, Abort, ImageName);
  } else {
    if (span->MediaKind() == mkRemovable) {
      RequestEmptyDisk(Abort);
      if (!Abort) WriteVolumeLabel(Format("PKBACK# %3.3d", ImageNumber - 1), DriveLetterOf(ImageName));
    } else {
      RequestImage(sdWriting, ImageNumber, Abort, ImageName);
    }
  }
}

void TAbZipArchive::RequestImage(TAbSpanDirection ReadingOrWriting, int ImageNumber, bool& Abort,
                                 std::string& ImageName) {
  if (OnRequestImage) {
    OnRequestImage(this, ImageNumber, ImageName, Abort);
    return;
  }
  if (FAutoVolumeNames) {
    NextVolumeExtension(ImageName, static_cast<uint16_t>(ImageNumber));
    if (ReadingOrWriting == sdReading && !VolumeFileExists(ImageName)) ImageName = LastVolumeName(ImageName);
    return;
  }
  if (ReadingOrWriting == sdReading) {
    Abort =
        !AskOkCancel(MessageForCode(AbImageRequest), Format(MessageForCode(AbImageNumRequest).c_str(), ImageNumber));
  }
}
