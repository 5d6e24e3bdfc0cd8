// Consistency checks of a ZIP directory once it is read.
#include "archive/AbZipTypChecks.h"

#include <algorithm>
#include <vector>

#include "archive/AbZipTyp.h"
#include "platform/ByteOrder.h"
#include "support/AbUtils.h"

namespace {

// A 16-bit count of the end record agrees with the records found when it is
// their number modulo 65,536 (writers without ZIP64 let it wrap), or the
// ZIP64 marker 0xFFFF standing for 65,535 entries or more.
bool CountAgrees(uint16_t Recorded, int64_t Found) {
  if (Recorded == (Found & 0xFFFF)) return true;
  return Recorded == 0xFFFF && Found >= 0xFFFF;
}

}  // namespace

void CheckDirectoryStart(const TAbZipDirectoryFileFooter& EndRecord, int64_t EndRecordPosition) {
  if (static_cast<int64_t>(EndRecord.DirectoryOffset) > EndRecordPosition)
    throw EAbZipDamagedDirectory(Format("the central directory offset %u lies beyond the end record at %lld",
                                        EndRecord.DirectoryOffset, static_cast<long long>(EndRecordPosition)));
}

void CheckDirectoryAgrees(const TAbZipDirectoryFileFooter& EndRecord, const TAbZipDirectoryExtent& Extent) {
  if (Extent.RecordsEnd != Extent.EndRecord)
    throw EAbZipDamagedDirectory("a central directory record runs into the end record");
  if (!CountAgrees(EndRecord.TotalEntries, Extent.RecordCount) ||
      !CountAgrees(EndRecord.EntriesHere, Extent.RecordCount))
    throw EAbZipDamagedDirectory(Format("the end record counts %u entries, the central directory holds %lld",
                                        EndRecord.TotalEntries, static_cast<long long>(Extent.RecordCount)));
  const int64_t size = Extent.EndRecord - Extent.Start;
  if (size != static_cast<int64_t>(EndRecord.DirectorySize))
    throw EAbZipDamagedDirectory(Format("the end record gives the central directory %u bytes, it takes %lld",
                                        EndRecord.DirectorySize, static_cast<long long>(size)));
}

namespace {

// Where one entry's local header lies and the least end of its data (the
// name and extra field of the local header can only make it longer).
struct DataSpan {
  uint64_t DataEnd;
  uint32_t Offset;
  uint16_t Volume;
};

DataSpan SpanOf(TAbArchiveList& Items, int Index, bool SameVolume) {
  auto* item = static_cast<TAbZipItem*>(Items.Get(Index));
  const uint32_t offset = item->LocalHeaderOffset();
  return {static_cast<uint64_t>(offset) + Ab_LocalFileHeaderSize + static_cast<uint32_t>(item->GetPackedSize()), offset,
          SameVolume ? uint16_t{0} : item->StartDisk()};
}

bool Before(const DataSpan& A, const DataSpan& B) {
  return A.Volume != B.Volume ? A.Volume < B.Volume : A.Offset < B.Offset;
}

// Spans in order of their place: the next one on the same volume must start
// after the data of the one before it.
bool Overlap(const DataSpan& Earlier, const DataSpan& Later) {
  return Earlier.Volume == Later.Volume && (Earlier.Offset == Later.Offset || Earlier.DataEnd > Later.Offset);
}

[[noreturn]] void RefuseOverlap() { throw EAbZipDamagedDirectory("overlapped entries (possible zip bomb)"); }

}  // namespace

void CheckNoOverlappedEntries(TAbArchiveList& Items, bool SameVolume) {
  const int count = Items.Count();
  // Writers put the directory in the order of the data, so one pass without
  // a copy usually decides; other orders are sorted first.
  bool ordered = true;
  for (int i = 1; i < count; ++i) {
    const DataSpan earlier = SpanOf(Items, i - 1, SameVolume);
    const DataSpan later = SpanOf(Items, i, SameVolume);
    if (!Before(earlier, later)) {
      if (earlier.Volume == later.Volume && earlier.Offset == later.Offset)
        RefuseOverlap();  // two entries share one local header
      ordered = false;
      break;
    }
    if (Overlap(earlier, later)) RefuseOverlap();
  }
  if (ordered) return;

  std::vector<DataSpan> spans;
  spans.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) spans.push_back(SpanOf(Items, i, SameVolume));
  std::sort(spans.begin(), spans.end(), Before);
  for (size_t i = 1; i < spans.size(); ++i)
    if (Overlap(spans[i - 1], spans[i])) RefuseOverlap();
}

void CheckDataEndsBeforeDirectory(TAbArchiveList& Items, TStream& Stream, int64_t DirectoryStart) {
  TAbZipItem* last = nullptr;
  for (int i = 0; i < Items.Count(); ++i) {
    auto* item = static_cast<TAbZipItem*>(Items.Get(i));
    const int64_t offset = item->LocalHeaderOffset();
    if (offset < DirectoryStart && (last == nullptr || offset > static_cast<int64_t>(last->LocalHeaderOffset())))
      last = item;
  }
  if (last == nullptr) return;
  unsigned char header[Ab_LocalFileHeaderSize];
  Stream.Seek(last->LocalHeaderOffset(), soFromBeginning);
  // A header that cannot be read whole fails when the entry is extracted.
  if (Stream.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) return;
  const int64_t dataEnd = static_cast<int64_t>(last->LocalHeaderOffset()) + Ab_LocalFileHeaderSize +
                          LoadLE16(header + 26) + LoadLE16(header + 28) + static_cast<uint32_t>(last->GetPackedSize());
  if (dataEnd > DirectoryStart) RefuseOverlap();
}
