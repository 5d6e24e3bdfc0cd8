// Extraction of one ZIP entry: to a file, to a stream, or to nowhere (test).
// The unzipper installs these three handlers on its ZIP archive.
#pragma once

#include <cstdint>
#include <string>

#include "extract/AbUnzPrcHelper.h"

class TAbArchive;
class TAbArchiveItem;
class TStream;

// Writes the entry to NewName under the archive's base folder, through a
// temporary file; sets the file's date, time and attributes.
void ExtractZipItem(TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName);

// Entries from this declared size on are written to their temporary file
// from a second thread while they are decoded. On POSIX smaller ones go to
// the temporary file that a run keeps from entry to entry, whose pages are
// only overwritten: there the hand-overs cost what the thread would save.
constexpr int64_t kWriteBehindFrom = 16 << 20;

// Decodes the entry into OutStream and checks its CRC-32.
void ExtractZipItemToStream(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream);

// Compares the local header with the central one, then decodes the entry into
// a bit bucket so that only its CRC-32 is checked.
void VerifyZipItem(TAbArchive* Sender, TAbArchiveItem* Item);
