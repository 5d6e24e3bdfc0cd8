// The three decoding roads of an entry and the password dialogue around them.
// Each road starts at the entry's data (right after the local header),
// returns the finished CRC-32 of what it wrote and sets Produced to the number
// of bytes it decoded. None decodes past the entry's declared size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TAbZipArchive;
class TAbZipItem;
class TStream;
struct TAbAesEntryInfo;

// Where the stored and the Deflate roads read the entry's data, and whether
// they tell the archive's events of their progress: the archive's own stream
// and events, or, for an entry decoded ahead on another thread, a stream of
// that thread and nobody (nobody listens then). A decoding ahead also copies
// stored data in smaller blocks: its buffers are held beside the calling
// thread's.
struct TAbEntryInput {
  TStream* Data;
  bool ReportsProgress;
  int64_t StoredBlock = int64_t{1} << 20;
};

// Testing: the entry is only tested; OutStream is a bit bucket, which the
// roads spare what it does not need (large writes, or any write at all).
uint32_t CopyStoredItem(TAbZipArchive& Archive, TAbZipItem& Item, const TAbEntryInput& Input, TStream* OutStream,
                        uint32_t CheckValue, bool Testing, int64_t& Produced);
uint32_t InflateItem(TAbZipArchive& Archive, TAbZipItem& Item, const TAbEntryInput& Input, TStream* OutStream,
                     uint32_t CheckValue, bool Testing, int64_t& Produced);
uint32_t UnzipLegacyItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                         int64_t& Produced);

// Method 99: decrypts an AES entry and decodes its inner method; raises a
// data error when its authentication code disagrees. The CRC-32 returned is
// that of the output (AE-2 entries store none).
uint32_t DecryptAesItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, bool Testing, int64_t& Produced);
// What the entry's 0x9901 extra field says; false when it has no valid one.
bool AesItemInfo(TAbZipItem& Item, TAbAesEntryInfo& Info);

// How a road that decrypts with the archive's password tries it.
enum class TAbPasswordRoad {
  Stored,   // the header is tried once more than the retries; no question after the last failure
  Decoded,  // tried as often as the retries (at least once); every failure asks again
};
// The password dialogue around an encrypted entry: makes sure of a password
// (asking once when there is none; still none raises EAbZipInvalidPassword),
// then calls Try with the archive's password until it opens the entry,
// asking OnNeedPassword for another as the road allows. An empty answer
// raises EAbUserAbort, attempts used up raise EAbZipInvalidPassword. An
// accepted answer stays the archive's password.
void TryArchivePasswords(TAbZipArchive& Archive, TAbPasswordRoad Road,
                         const std::function<bool(const std::string& Password)>& Try);
