// The three decoding roads of an entry and the password dialogue around them.
// Each road starts at the entry's data (right after the local header),
// returns the finished CRC-32 of what it wrote and sets Produced to the number
// of bytes it decoded. None decodes past the entry's declared size.
#pragma once

#include <cstdint>

class TAbZipArchive;
class TAbZipItem;
class TStream;
struct TAbAesEntryInfo;

uint32_t CopyStoredItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                        int64_t& Produced);
uint32_t InflateItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                     int64_t& Produced);
uint32_t UnzipLegacyItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                         int64_t& Produced);

// Method 99: decrypts an AES entry and decodes its inner method; raises a
// data error when its authentication code disagrees. The CRC-32 returned is
// that of the output (AE-2 entries store none).
uint32_t DecryptAesItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, int64_t& Produced);
// What the entry's 0x9901 extra field says; false when it has no valid one.
bool AesItemInfo(TAbZipItem& Item, TAbAesEntryInfo& Info);

// Asks OnNeedPassword for a new password; an empty answer sets Abort.
void RequestPassword(TAbZipArchive& Archive, bool& Abort);
// Makes sure the archive has a password (asking once when it has none);
// raises EAbZipInvalidPassword when it is still empty.
void EnsurePassword(TAbZipArchive& Archive, int& Count, bool& Abort);
