#pragma once
// A stream over the volumes of an archive that may span several files or
// disks. A read returns at most the bytes left in the open volume; a read that
// starts at the end of a volume asks the owner for the next one (the reading
// contract of platform/Stream.h: use ReadFully for a whole count).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Stream.h"

class TAbSpanStream;

enum TAbSpanDirection : uint8_t { sdReading, sdWriting };
enum TAbMediaKind : uint8_t { mkRemovable, mkLocal };

// Asked for another volume: the handler leaves the volume file's name in
// ImageName and sets Abort when the user cancels.
using TAbVolumeRequestEvent =
    std::function<void(TAbSpanStream* Sender, int ImageNumber, std::string& ImageName, bool& Abort)>;
using TAbWriteProgressEvent = std::function<void(uint8_t Progress, bool& Abort)>;

class TAbSpanStream : public TStream {
public:
  TAbSpanStream(const std::string& FileName, int32_t VolumeLimit, TAbMediaKind MediaKind, uint16_t Mode);
  ~TAbSpanStream() override;
  TAbSpanStream(const TAbSpanStream&) = delete;
  TAbSpanStream& operator=(const TAbSpanStream&) = delete;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;

  bool MediaOk(const std::string& FileName);
  // The read-ahead of a reading stream; larger reads go to the volume
  // directly. Set before the first read.
  static constexpr int32_t kDefaultReadAhead = 128 * 1024;
  void SetReadAheadSize(int32_t Bytes) { FReadAheadSize = Bytes; }

  TAbSpanDirection Direction() const { return FDirection; }
  TAbMediaKind MediaKind() const { return FMediaKind; }
  int32_t VolumeLimit() const { return FVolumeLimit; }
  int32_t VolumeNumber() const { return FVolumeNumber; }
  // The number of the volume the stream was opened on, so that the volumes
  // it asks for next are numbered within the whole set.
  void SetVolumeNumber(int32_t Value) { FVolumeNumber = Value; }
  const std::string& VolumeFileName() const { return FVolumeFileName; }
  bool RequestCancelled() const { return FRequestCancelled; }
  int32_t FreeBytes() const { return FFreeBytes; }
  bool HasVolumeFile() const { return FVolumeFile != nullptr; }
  bool IgnoreVolumes() const { return FIgnoreVolumes; }
  void SetIgnoreVolumes(bool Value) { FIgnoreVolumes = Value; }
  bool MovedByItself() const { return FMovedByItself; }
  // Total of bytes the whole archive will take; the writer's progress base.
  void SetTotalSize(int32_t Value) { FTotalSize = Value; }

  TAbVolumeRequestEvent OnVolumeRequest;
  TAbWriteProgressEvent OnWriteProgress;

private:
  int ImageNumberFor(int32_t N) const { return FMediaKind == mkRemovable ? N + 1 : N; }
  // Asks the owner for the volume at FVolumeNumber and opens it.
  void SwitchToVolume(uint16_t Mode);
  void CloseVolume() {
    DropReadAhead();
    FVolumeFile.reset();
  }
  int64_t VolumeSize();
  // Where the stream stands in the open volume, read-ahead taken into account.
  int64_t VolumePosition();
  // Moves within the open volume, through the read-ahead when the place is
  // in it.
  int64_t SeekVolume(int64_t Target);
  // Reads from the open volume through the read-ahead.
  int32_t ReadVolume(void* Buffer, int32_t Count);
  void DropReadAhead() { FAheadPos = FAheadEnd = 0; }
  // Puts the volume file where the stream stands and forgets the read-ahead,
  // before the file itself is written or cut.
  void SettleReadAhead();

  TAbSpanDirection FDirection;
  TAbMediaKind FMediaKind;
  int32_t FVolumeLimit;
  int32_t FVolumeNumber = 0;
  std::string FVolumeFileName;
  bool FRequestCancelled = false;
  uint32_t FBytesWritten = 0;
  int32_t FFreeBytes = 0;
  std::unique_ptr<TFileStream> FVolumeFile;
  uint16_t FVolumeFileMode;
  bool FIgnoreVolumes = false;
  bool FMovedByItself = false;
  // The position lies within the volume's data (it was reached by reading or
  // by a seek checked against the size), so a move back to a point before it
  // needs no size. Only a seek that carries over into the next volume may
  // land past that volume's end.
  bool FWithinVolume = true;
  uint32_t FTotalWritten = 0;
  uint32_t FTotalSize = 0;
  // Read-ahead of a stream that reads: many small entries (a local header,
  // its name and a few kilobytes of data each) are served from one read of
  // the volume instead of several reads and a seek back each. The bytes
  // [FAheadPos, FAheadEnd) of FAhead are the volume's bytes just before the
  // volume file's own position. Allocated at the first read and never
  // cleared: only the bytes read into it are ever taken.
  std::unique_ptr<char[]> FAhead;
  int32_t FReadAheadSize = kDefaultReadAhead;
  int32_t FAheadPos = 0;
  int32_t FAheadEnd = 0;
};
