// Decoding one ZIP entry into a stream, shared by the extraction handlers and
// by the decoding of the next entry ahead (extract/AbUnzPrcNext.h).
#pragma once

#include <cstdint>

#include "extract/AbUnzPrcRoads.h"

class TAbArchive;
class TAbArchiveItem;
class TStream;

// Raised by a decoding ahead that finds, in the local header, a road that
// only the calling thread may take (another method than the central header
// says): the entry is then extracted the usual way.
struct EAbNotDecodableAhead {};

// Decodes the entry into OutStream, checks its CRC-32 and its size; returns
// the number of bytes decoded. Testing: OutStream is the bit bucket of a test.
// Ahead: where a decoding ahead reads the data (stored and Deflate entries
// only); null for the archive's own stream and events.
int64_t DecodeZipItemToStream(TAbArchive* Sender, TAbArchiveItem* Item, TStream* OutStream, bool Testing = false,
                              const TAbEntryInput* Ahead = nullptr);

// Raises when fewer bytes than decoded reached the temporary file.
void CheckAllWritten(TStream& Temp, int64_t Produced);

// The entry's DOS date (high half) and time (low half).
uint32_t DosDateTimeOf(TAbArchiveItem* Item);
