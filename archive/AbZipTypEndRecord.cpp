// Finding the end record of a ZIP archive and recognising ZIP streams.
#include <algorithm>
#include <vector>

#include "archive/AbZipTyp.h"

namespace {

constexpr int64_t FirstWindow = 512;
constexpr int64_t LargestWindow = 65536;

int64_t ReadUpTo(TStream& Stream, unsigned char* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const int32_t got = Stream.Read(Buffer + done, static_cast<int32_t>(Count - done));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

uint32_t Get32(const unsigned char* Bytes) {
  return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
}

uint16_t Get16(const unsigned char* Bytes) {
  return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8));
}

// Puts the stream back where it was on every way out.
class PositionKeeper {
public:
  explicit PositionKeeper(TStream& Stream) : FStream(Stream), FPosition(Stream.Position()) {}
  ~PositionKeeper() {
    try {
      FStream.Seek(FPosition, soFromBeginning);
    } catch (...) {
      // A stream that cannot go back keeps its position; never throw here.
    }
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
  TStream& FStream;
  int64_t FPosition;
};

uint32_t FirstFourBytes(TStream& Stream) {
  unsigned char bytes[4] = {};
  Stream.Seek(0, soFromBeginning);
  ReadUpTo(Stream, bytes, sizeof bytes);
  return Get32(bytes);
}

}  // namespace

int64_t TAbZipArchive::FindEndRecord(TStream& Stream) {
  const int64_t size = Stream.Size();
  int64_t largestWindow = LargestWindow;
  auto* span = dynamic_cast<TAbSpanStream*>(&Stream);
  bool ignoredVolumes = false;
  if (span != nullptr) {
    if (size > 0 && size < LargestWindow) largestWindow = size;
    // Stay inside the open volume; once the record is found the stream stays
    // confined to it.
    ignoredVolumes = span->IgnoreVolumes();
    span->SetIgnoreVolumes(true);
  }
  const int64_t startPosition = Stream.Position();

  // Quick try: an archive without a comment ends with its end record.
  const int64_t last = size - Ab_EndRecordSize;
  if (last >= 0) {
    unsigned char record[Ab_EndRecordSize];
    Stream.Seek(last, soFromBeginning);
    if (ReadUpTo(Stream, record, Ab_EndRecordSize) == Ab_EndRecordSize &&
        Get32(record) == Ab_ZipEndCentralDirectorySignature && Get16(record + 20) == 0) {
      Stream.Seek(last, soFromBeginning);
      return last;
    }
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
    const int64_t got = ReadUpTo(Stream, window.data(), windowEnd - windowStart);
    if (got < Ab_EndRecordSize) return -1;
    for (int64_t i = got - Ab_EndRecordSize; i >= 0; --i) {
      const unsigned char* candidate = window.data() + i;
      if (candidate[0] != 'P' || Get32(candidate) != Ab_ZipEndCentralDirectorySignature) continue;
      const int64_t position = windowStart + i;
      // A plausible comment length fits within the rest of the stream.
      if (Get16(candidate + 20) <= size - (position + Ab_EndRecordSize)) {
        Stream.Seek(position, soFromBeginning);
        return position;
      }
    }
    if (windowStart == 0) break;
    windowEnd = windowStart + Ab_EndRecordSize - 1;
    windowSize = std::min(windowSize * 2, std::max(largestWindow, FirstWindow));
  }

  Stream.Seek(startPosition, soFromBeginning);
  if (span != nullptr) span->SetIgnoreVolumes(ignoredVolumes);
  return -1;
}

int TAbZipArchive::ZipKindOf(TStream& Stream) {
  PositionKeeper keeper(Stream);
  const uint32_t mark = FirstFourBytes(Stream);
  if (mark == Ab_ZipSpannedSetSignature || mark == Ab_ZipPossiblySpannedSignature)
    return Ab_KindSpannedZip;
  if (FindEndRecord(Stream) == -1) return Ab_KindNotZip;
  TAbZipDirectoryFileFooter footer;
  footer.ReadFrom(Stream);
  return Ab_KindZip;
}

int TAbZipArchive::SelfExtractingKindOf(TStream& Stream) {
  PositionKeeper keeper(Stream);
  const uint32_t start = FirstFourBytes(Stream);
  const bool exeStub = (start & 0xFFFF) == Ab_WindowsExeSignature || start == Ab_LinuxExeSignature;
  return exeStub && ZipKindOf(Stream) == Ab_KindZip ? Ab_KindSelfExtractingZip : Ab_KindNotZip;
}
