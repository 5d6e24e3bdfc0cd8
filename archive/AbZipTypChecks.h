#pragma once
// Consistency checks of a ZIP directory once it is read: the end record must
// agree with the records found, and no two entries may share their data.
#include <cstdint>
#include <string>

#include "support/AbExcept.h"

class TAbArchiveList;
class TAbZipDirectoryFileFooter;
class TStream;
struct TAbZipDirectoryPlace;

// A damaged or hostile directory. It is the "not a PKZip file" error for
// every handler of that error, with the reason after the table text.
class EAbZipDamagedDirectory : public EAbZipInvalid {
public:
  explicit EAbZipDamagedDirectory(const std::string& Reason) { Message += ": " + Reason; }
};

// Where the directory was found and what was read from it.
struct TAbZipDirectoryExtent {
  int64_t Start = 0;        // position the records were read from
  int64_t EndRecord = 0;    // position of the end record
  int64_t RecordsEnd = 0;   // position after the last record read
  int64_t RecordCount = 0;  // central headers read
};

// The directory's place and counts as the end record at EndRecordPosition
// gives them, or, when a ZIP64 locator stands right before it, as the ZIP64
// end record gives them. Raises EAbZipDamagedDirectory when the locator
// points nowhere sensible or the end record's fields, where they are not
// the ZIP64 marker, disagree with the ZIP64 values.
TAbZipDirectoryPlace LocateDirectory(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord,
                                     int64_t EndRecordPosition);

// Raises EAbZipDamagedDirectory when the directory's start lies beyond its
// end, before any record is read.
void CheckDirectoryStart(const TAbZipDirectoryPlace& Place);

// Raises EAbZipDamagedDirectory when the directory's size, offset or entry
// count disagree with the records read.
void CheckDirectoryAgrees(const TAbZipDirectoryPlace& Place, const TAbZipDirectoryExtent& Extent);

// Raises EAbZipDamagedDirectory when the data of one entry reaches into the
// local header of another on the same volume (entries sharing data, the
// "overlapping zip bomb"). SameVolume: the archive is not spanned, so every
// entry lies in the one file whatever its volume number says.
// The check runs when the directory is read, before anything is decoded, on
// the least end of each entry's data (header offset + 30 + compressed size):
// the local name and extra field can only push the data further. Once it
// holds, the compressed sizes of a volume's entries add up to less than the
// volume: all entries together decode no more input than the archive holds,
// as in an honest archive, whatever a local name and extra field (up to
// 128 KiB per entry) shift. Data that runs on into the central directory is
// CheckDataEndsBeforeDirectory's.
void CheckNoOverlappedEntries(TAbArchiveList& Items, bool SameVolume);

class TStream;
// Raises EAbZipDamagedDirectory (as an overlap) when the data of the entry
// that lies last before the central directory at DirectoryStart runs into
// that directory. Only that entry can, once no two entries overlap; its local
// header is read for the exact start of its data. For archives in one file.
void CheckDataEndsBeforeDirectory(TAbArchiveList& Items, TStream& Stream, int64_t DirectoryStart);
