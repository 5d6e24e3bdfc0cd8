// The volume-aware stream: reads and seeks move to other volumes through the
// owner's volume request; writing cuts the output into volumes.
#include "archive/AbSpanSt.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/AbExcept.h"
#include "support/AbUtils.h"

namespace {
// The create mode as the stream's direction rule sees it.
constexpr uint16_t CreateModeForDirection = 0xFFFF;

bool FileExistsForMedia(const std::string& FileName) {
  std::error_code error;
  return std::filesystem::exists(FileName, error);
}
}  // namespace

TAbSpanStream::TAbSpanStream(const std::string& FileName, int32_t VolumeLimit, TAbMediaKind MediaKind, uint16_t Mode)
    : FMediaKind(MediaKind), FVolumeLimit(VolumeLimit), FVolumeFileMode(Mode) {
  if (PathKind(FileName) != 2) throw EAbException("Full Path Required");
  const bool writing = Mode == CreateModeForDirection || Mode == fmCreate || (Mode & fmOpenWrite);
  FDirection = writing ? sdWriting : sdReading;
  FVolumeFileName = FileName;
  if (!MediaOk(FileName) && FDirection == sdWriting) throw EAbException("Invalid Media");
  FVolumeFile = std::make_unique<TFileStream>(FileName, Mode);
}

TAbSpanStream::~TAbSpanStream() = default;

bool TAbSpanStream::MediaOk(const std::string& FileName) {
  int64_t free = FreeSpaceForPath(FileName);
  if (free < -1) free = 0x7FFFFFFF;
  FFreeBytes = static_cast<int32_t>(std::min<int64_t>(free, 0x7FFFFFFF));
  return FFreeBytes != -1 || !FileExistsForMedia(FileName);
}

int64_t TAbSpanStream::VolumeSize() { return FVolumeFile ? FVolumeFile->Size() : 0; }

int64_t TAbSpanStream::VolumePosition() {
  if (!FVolumeFile) return 0;
  return FVolumeFile->Position() - (FAheadEnd - FAheadPos);
}

int64_t TAbSpanStream::SeekVolume(int64_t Target) {
  if (FAheadEnd > 0) {
    // The read-ahead holds the bytes just before the volume file's position,
    // those already taken included, so a move back over them (the decoders
    // give back what they read ahead) costs no system call.
    const int64_t fileAt = FVolumeFile->Position();
    const int64_t start = fileAt - FAheadEnd;
    if (Target >= start && Target <= fileAt) {
      FAheadPos = static_cast<int32_t>(Target - start);
      return Target;
    }
    DropReadAhead();
  }
  return FVolumeFile->Seek(Target, soFromBeginning);
}

int32_t TAbSpanStream::ReadVolume(void* Buffer, int32_t Count) {
  if (FDirection == sdWriting || Count <= 0) return FVolumeFile->Read(Buffer, Count);
  char* out = static_cast<char*>(Buffer);
  int32_t done = std::min(Count, FAheadEnd - FAheadPos);
  if (done > 0) {
    std::memcpy(out, FAhead.get() + FAheadPos, static_cast<size_t>(done));
    FAheadPos += done;
    if (done == Count) return done;
  }
  // The read-ahead is used up: the volume file stands where the stream does.
  DropReadAhead();
  const int32_t rest = Count - done;
  if (rest >= FReadAheadSize) {
    const int32_t got = FVolumeFile->Read(out + done, rest);
    return got > 0 ? done + got : done;
  }
  if (!FAhead) FAhead = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(FReadAheadSize));
  const int32_t got = FVolumeFile->Read(FAhead.get(), FReadAheadSize);
  if (got <= 0) return done;
  const int32_t taken = std::min(rest, got);
  std::memcpy(out + done, FAhead.get(), static_cast<size_t>(taken));
  FAheadPos = taken;
  FAheadEnd = got;
  return done + taken;
}

void TAbSpanStream::SettleReadAhead() {
  if (FAheadEnd == 0 || !FVolumeFile) return;
  const int64_t position = VolumePosition();
  DropReadAhead();
  FVolumeFile->Seek(position, soFromBeginning);
}

int64_t TAbSpanStream::Size() { return VolumeSize(); }

void TAbSpanStream::SwitchToVolume(uint16_t Mode) {
  FRequestCancelled = false;
  OnVolumeRequest(this, ImageNumberFor(FVolumeNumber), FVolumeFileName, FRequestCancelled);
  if (FRequestCancelled) throw EAbUserAbort();
  FMovedByItself = true;
  if (!MediaOk(FVolumeFileName)) throw EAbFileNotFound();
  DropReadAhead();
  FVolumeFile = std::make_unique<TFileStream>(FVolumeFileName, Mode);
  FWithinVolume = true;
}

int32_t TAbSpanStream::Read(void* Buffer, int32_t Count) {
  if (!FVolumeFile) return 0;
  // Read first: only a read that finds nothing can stand at the volume's end,
  // so the size is asked for then and not on every read.
  const int32_t got = ReadVolume(Buffer, Count);
  if (got > 0) FWithinVolume = true;
  if (got > 0 || Count <= 0 || FIgnoreVolumes || VolumePosition() != VolumeSize()) return got;
  if (!OnVolumeRequest) return 0;
  CloseVolume();
  ++FVolumeNumber;
  SwitchToVolume(FVolumeFileMode);
  return FVolumeFile ? ReadVolume(Buffer, Count) : 0;
}

int64_t TAbSpanStream::Seek(int64_t Offset, int Origin) {
  if (FDirection == sdWriting) return VolumePosition();
  if (!FVolumeFile) return 0;
  // Asking for the position never leaves the volume; it needs no size.
  if (Origin == soFromCurrent && Offset == 0) return VolumePosition();
  const int64_t position = VolumePosition();
  if (FWithinVolume && (Origin == soFromBeginning || Origin == soFromCurrent)) {
    // Going back over data already passed (the decoders give back what they
    // read ahead) stays inside the volume whatever its size.
    const int64_t back = Origin == soFromBeginning ? Offset : position + Offset;
    if (back >= 0 && back <= position) return SeekVolume(back);
  }
  const int64_t size = VolumeSize();
  int64_t target = position;
  switch (Origin) {
    case soFromBeginning: target = Offset; break;
    case soFromCurrent: target = position + Offset; break;
    case soFromEnd: target = size + Offset; break;
    default: break;
  }
  if (FIgnoreVolumes) target = std::clamp<int64_t>(target, 0, size);
  if (target >= 0 && target <= size) {
    FWithinVolume = true;
    return SeekVolume(target);
  }
  if (!OnVolumeRequest) return position;
  if (target < 0) {
    CloseVolume();
    --FVolumeNumber;
    SwitchToVolume(FVolumeFileMode);
    return FVolumeFile->Seek(target, soFromEnd);
  }
  CloseVolume();
  ++FVolumeNumber;
  SwitchToVolume(FVolumeFileMode);
  FWithinVolume = false;  // the rest of the move may reach past this volume too
  return FVolumeFile->Seek(target - size, soFromBeginning);
}

int32_t TAbSpanStream::Write(const void* Buffer, int32_t Count) {
  const char* data = static_cast<const char*>(Buffer);
  int32_t done = 0;
  SettleReadAhead();
  while (done < Count) {
    if (!FVolumeFile) break;
    int64_t room = FFreeBytes;
    if (FVolumeLimit > 0) room = std::min<int64_t>(room, FVolumeLimit - int64_t(FBytesWritten));
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(Count - done, std::max<int64_t>(room, 0)));
    if (piece > 0) {
      const int32_t written = FVolumeFile->Write(data + done, piece);
      done += written;
      FBytesWritten += written;
      FTotalWritten += written;
      FFreeBytes -= written;
      if (written < piece) break;
    }
    if (done == Count) break;
    // The volume is full: close it and go on in the next one. A fresh volume
    // without room would make no progress at all.
    if (!OnVolumeRequest || (piece == 0 && FBytesWritten == 0)) throw EAbZipStreamFull();
    CloseVolume();
    ++FVolumeNumber;
    FBytesWritten = 0;
    SwitchToVolume(fmCreate);
  }
  if (OnWriteProgress && FTotalSize > 0) {
    bool abort = false;
    OnWriteProgress(static_cast<uint8_t>(PercentOf(FTotalWritten, FTotalSize)), abort);
    if (abort) throw EAbUserAbort();
  }
  return done;
}

void TAbSpanStream::SetSize(int64_t NewSize) {
  SettleReadAhead();
  if (FVolumeFile) FVolumeFile->SetSize(NewSize);
}
