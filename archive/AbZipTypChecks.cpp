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
// ZIP64 marker 0xFFFF standing for 65,535 entries or more. A ZIP64 count is
// exact.
bool CountAgrees(uint64_t Recorded, int64_t Found, bool Zip64) {
  if (Zip64) return Recorded == static_cast<uint64_t>(Found);
  if (Recorded == (static_cast<uint64_t>(Found) & 0xFFFF)) return true;
  return Recorded == 0xFFFF && Found >= 0xFFFF;
}

// A field of the end record next to its ZIP64 value: the marker, or the
// value itself (counts may have wrapped, as writers without ZIP64 let them).
bool FieldAgrees(uint64_t Field, uint64_t Marker, uint64_t Value) {
  return Field == Marker || Field == (Value & Marker);
}

}  // namespace

TAbZipDirectoryPlace LocateDirectory(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord,
                                     int64_t EndRecordPosition) {
  TAbZipDirectoryPlace place;
  place.ThisDisk = EndRecord.ThisDisk;
  place.DirectoryDisk = EndRecord.DirectoryDisk;
  place.EntriesHere = EndRecord.EntriesHere;
  place.TotalEntries = EndRecord.TotalEntries;
  place.DirectorySize = EndRecord.DirectorySize;
  place.DirectoryOffset = EndRecord.DirectoryOffset;
  place.DirectoryEnd = EndRecordPosition;
  const int64_t locatorPosition = EndRecordPosition - Ab_Zip64LocatorSize;
  if (locatorPosition < 0) return place;

  const int64_t resume = Stream.Position();
  TAbZip64Locator locator;
  Stream.Seek(locatorPosition, soFromBeginning);
  const bool found = locator.ReadFrom(Stream);
  if (!found) {
    Stream.Seek(resume, soFromBeginning);
    return place;
  }
  // The ZIP64 end record lies before its locator, on the end record's volume.
  if (locator.EndRecordDisk != EndRecord.ThisDisk && EndRecord.ThisDisk != Ab_Zip64Marker16)
    throw EAbZipDamagedDirectory("the ZIP64 end record lies on another volume than the end record");
  if (locator.EndRecordOffset > static_cast<uint64_t>(locatorPosition - Ab_Zip64EndRecordSize))
    throw EAbZipDamagedDirectory(Format("the ZIP64 end record offset %llu lies beyond its locator at %lld",
                                        static_cast<unsigned long long>(locator.EndRecordOffset),
                                        static_cast<long long>(locatorPosition)));
  TAbZip64EndRecord zip64;
  Stream.Seek(static_cast<int64_t>(locator.EndRecordOffset), soFromBeginning);
  try {
    zip64.ReadFrom(Stream);
  } catch (const EAbZipInvalid&) {
    throw EAbZipDamagedDirectory("no ZIP64 end record where its locator points");
  }
  Stream.Seek(resume, soFromBeginning);
  if (zip64.RecordSize < Ab_Zip64EndRecordSize - 12 ||
      zip64.RecordSize > static_cast<uint64_t>(locatorPosition) - locator.EndRecordOffset - 12)
    throw EAbZipDamagedDirectory("the ZIP64 end record's size runs past its locator");
  if (!FieldAgrees(EndRecord.ThisDisk, Ab_Zip64Marker16, zip64.ThisDisk) ||
      !FieldAgrees(EndRecord.DirectoryDisk, Ab_Zip64Marker16, zip64.DirectoryDisk) ||
      !FieldAgrees(EndRecord.EntriesHere, Ab_Zip64Marker16, zip64.EntriesHere) ||
      !FieldAgrees(EndRecord.TotalEntries, Ab_Zip64Marker16, zip64.TotalEntries) ||
      !FieldAgrees(EndRecord.DirectorySize, Ab_Zip64Marker32, zip64.DirectorySize) ||
      !FieldAgrees(EndRecord.DirectoryOffset, Ab_Zip64Marker32, zip64.DirectoryOffset))
    throw EAbZipDamagedDirectory("the end record disagrees with the ZIP64 end record");
  place.Zip64 = true;
  place.ThisDisk = zip64.ThisDisk;
  place.DirectoryDisk = zip64.DirectoryDisk;
  place.EntriesHere = zip64.EntriesHere;
  place.TotalEntries = zip64.TotalEntries;
  place.DirectorySize = zip64.DirectorySize;
  place.DirectoryOffset = zip64.DirectoryOffset;
  place.DirectoryEnd = static_cast<int64_t>(locator.EndRecordOffset);
  return place;
}

void CheckDirectoryStart(const TAbZipDirectoryPlace& Place) {
  if (Place.DirectoryOffset > static_cast<uint64_t>(Place.DirectoryEnd))
    throw EAbZipDamagedDirectory(Format("the central directory offset %llu lies beyond the end record at %lld",
                                        static_cast<unsigned long long>(Place.DirectoryOffset),
                                        static_cast<long long>(Place.DirectoryEnd)));
}

void CheckDirectoryAgrees(const TAbZipDirectoryPlace& Place, const TAbZipDirectoryExtent& Extent) {
  if (Extent.RecordsEnd != Extent.EndRecord)
    throw EAbZipDamagedDirectory("a central directory record runs into the end record");
  if (!CountAgrees(Place.TotalEntries, Extent.RecordCount, Place.Zip64) ||
      !CountAgrees(Place.EntriesHere, Extent.RecordCount, Place.Zip64))
    throw EAbZipDamagedDirectory(Format("the end record counts %llu entries, the central directory holds %lld",
                                        static_cast<unsigned long long>(Place.TotalEntries),
                                        static_cast<long long>(Extent.RecordCount)));
  const int64_t size = Extent.EndRecord - Extent.Start;
  if (static_cast<uint64_t>(size) != Place.DirectorySize)
    throw EAbZipDamagedDirectory(Format("the end record gives the central directory %llu bytes, it takes %lld",
                                        static_cast<unsigned long long>(Place.DirectorySize),
                                        static_cast<long long>(size)));
}

namespace {

// Where one entry's local header lies and the least end of its data (the
// name and extra field of the local header can only make it longer).
struct DataSpan {
  uint64_t DataEnd;
  uint64_t Offset;
  uint32_t Volume;
};

DataSpan SpanOf(TAbArchiveList& Items, int Index, bool SameVolume) {
  auto* item = static_cast<TAbZipItem*>(Items.Get(Index));
  const uint64_t offset = item->LocalHeaderOffset();
  // Both are below 2^64 and the sum is only compared: saturate instead of wrapping.
  const uint64_t packed = static_cast<uint64_t>(item->GetPackedSize());
  const uint64_t end = offset + Ab_LocalFileHeaderSize + packed;
  return {end < offset ? UINT64_MAX : end, offset, SameVolume ? uint32_t{0} : item->StartDisk()};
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
  Stream.Seek(static_cast<int64_t>(last->LocalHeaderOffset()), soFromBeginning);
  // A header that cannot be read whole fails when the entry is extracted.
  if (Stream.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) return;
  const int64_t dataEnd = static_cast<int64_t>(last->LocalHeaderOffset()) + Ab_LocalFileHeaderSize +
                          LoadLE16(header + 26) + LoadLE16(header + 28) + last->GetPackedSize();
  if (dataEnd > DirectoryStart) RefuseOverlap();
}
