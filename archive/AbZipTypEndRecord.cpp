// Finding the end record of a ZIP archive and recognising ZIP streams.
#include <algorithm>
#include <vector>

#include "archive/AbZipTyp.h"
#include "platform/ByteOrder.h"

namespace {

constexpr int64_t FirstWindow = 512;
constexpr int64_t LargestWindow = 65536;

// Puts the stream back where it was on every way out, unless dismissed.
class PositionKeeper {
public:
  explicit PositionKeeper(TStream& Stream) : FStream(Stream), FPosition(Stream.Position()) {}
  ~PositionKeeper() {
    if (FDismissed) return;
    try {
      FStream.Seek(FPosition, soFromBeginning);
    } catch (...) {
      // A stream that cannot go back keeps its position; never throw here.
    }
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

  void Dismiss() { FDismissed = true; }

private:
  TStream& FStream;
  int64_t FPosition;
  bool FDismissed = false;
};

// Confines a span stream to its open volume and gives it its former volume
// setting back on every way out, unless dismissed. Other streams have no
// volumes and are left alone.
class VolumeConfinement {
public:
  explicit VolumeConfinement(TStream& Stream) : FSpan(dynamic_cast<TAbSpanStream*>(&Stream)) {
    if (FSpan == nullptr) return;
    FIgnoredVolumes = FSpan->IgnoreVolumes();
    FSpan->SetIgnoreVolumes(true);
  }
  ~VolumeConfinement() {
    if (FSpan != nullptr && !FDismissed) FSpan->SetIgnoreVolumes(FIgnoredVolumes);
  }
  VolumeConfinement(const VolumeConfinement&) = delete;
  VolumeConfinement& operator=(const VolumeConfinement&) = delete;

  bool OnSpanStream() const { return FSpan != nullptr; }
  void Dismiss() { FDismissed = true; }

private:
  TAbSpanStream* FSpan;
  bool FIgnoredVolumes = false;
  bool FDismissed = false;
};

uint32_t FirstFourBytes(TStream& Stream) {
  unsigned char bytes[4] = {};
  Stream.Seek(0, soFromBeginning);
  Stream.ReadFully(bytes, sizeof bytes);
  return LoadLE32(bytes);
}

}  // namespace

int64_t TAbZipArchive::FindEndRecord(TStream& Stream) {
  const int64_t size = Stream.Size();
  int64_t largestWindow = LargestWindow;
  // All reading and seeking stays inside the open volume. Once the record is
  // found the stream stays there, confined to that volume; a search that ends
  // without it, by an error too, puts the stream back as it found it.
  VolumeConfinement confinement(Stream);
  if (confinement.OnSpanStream() && size > 0 && size < LargestWindow) largestWindow = size;
  PositionKeeper startPosition(Stream);
  const auto found = [&](int64_t Position) {
    Stream.Seek(Position, soFromBeginning);
    startPosition.Dismiss();
    confinement.Dismiss();
    return Position;
  };

  // Quick try: an archive without a comment ends with its end record.
  const int64_t last = size - Ab_EndRecordSize;
  if (last >= 0) {
    unsigned char record[Ab_EndRecordSize];
    Stream.Seek(last, soFromBeginning);
    if (Stream.ReadFully(record, Ab_EndRecordSize) == Ab_EndRecordSize &&
        LoadLE32(record) == Ab_ZipEndCentralDirectorySignature && LoadLE16(record + 20) == 0)
      return found(last);
  }

  // Search backwards in growing windows; each window reaches 21 bytes into
  // the one after it so that every candidate position is examined once.
  std::vector<unsigned char> window;
  int64_t windowSize = FirstWindow;
  int64_t windowEnd = size;
  for (;;) {
    const int64_t windowStart = std::max<int64_t>(0, windowEnd - windowSize);
    window.resize(static_cast<size_t>(windowEnd - windowStart));
    Stream.Seek(windowStart, soFromBeginning);
    const int32_t got = Stream.ReadFully(window.data(), static_cast<int32_t>(window.size()));
    if (got < Ab_EndRecordSize) {
      // Too little data to hold a record: the stream stays confined to its
      // volume, as after a found record.
      confinement.Dismiss();
      return -1;
    }
    for (int32_t i = got - Ab_EndRecordSize; i >= 0; --i) {
      const unsigned char* candidate = window.data() + i;
      if (candidate[0] != 'P' || LoadLE32(candidate) != Ab_ZipEndCentralDirectorySignature) continue;
      const int64_t position = windowStart + i;
      // A plausible comment length fits within the rest of the stream.
      if (LoadLE16(candidate + 20) <= size - (position + Ab_EndRecordSize)) return found(position);
    }
    if (windowStart == 0) break;
    windowEnd = windowStart + Ab_EndRecordSize - 1;
    windowSize = std::min(windowSize * 2, std::max(largestWindow, FirstWindow));
  }
  return -1;
}

TAbArchiveType TAbZipArchive::ZipKindOf(TStream& Stream) {
  PositionKeeper keeper(Stream);
  const uint32_t mark = FirstFourBytes(Stream);
  if (mark == Ab_ZipSpannedSetSignature || mark == Ab_ZipPossiblySpannedSignature) return TAbArchiveType::atSpannedZip;
  if (FindEndRecord(Stream) == -1) return TAbArchiveType::atUnknown;
  TAbZipDirectoryFileFooter footer;
  footer.ReadFrom(Stream);
  return TAbArchiveType::atZip;
}

TAbArchiveType TAbZipArchive::SelfExtractingKindOf(TStream& Stream) {
  PositionKeeper keeper(Stream);
  const uint32_t start = FirstFourBytes(Stream);
  const bool exeStub = (start & 0xFFFF) == Ab_WindowsExeSignature || start == Ab_LinuxExeSignature;
  if (exeStub && ZipKindOf(Stream) == TAbArchiveType::atZip) return TAbArchiveType::atSelfExtZip;
  return TAbArchiveType::atUnknown;
}
