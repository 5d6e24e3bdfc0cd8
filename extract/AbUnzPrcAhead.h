// When an entry's data is read (and decrypted) ahead on a second thread while
// the calling thread decodes it (support/AbReadAheadStream.h,
// cipher/AbDfCryAhead.h).
#pragma once

#include <cstdint>
#include <thread>

#include "archive/AbZipTyp.h"

// Below this many bytes of entry data a thread costs more than it saves: the
// cipher's work pays for it from 1 MiB, the system's reads alone from more.
constexpr int64_t kDecryptAheadThreshold = int64_t{1} << 20;
constexpr int64_t kReadAheadThreshold = int64_t{16} << 20;
// Plain data is read ahead in larger slots than the cipher's: the worker's
// reads are quick, and fewer, larger slots wake the threads less often.
constexpr int32_t kPlainAheadSlotSize = 256 * 1024;
constexpr int kPlainAheadSlotCount = 4;

// The entry's data bytes after the encryption header.
inline int64_t EncryptedDataSize(TAbZipItem& Item) { return Item.GetPackedSize() - 12; }

// Only a one-file archive: a spanned set changes volumes, which asks the user
// and raises events, and that must stay on the calling thread. (A one-file
// archive opened by name is read through a span stream too; it would ask for
// a next volume only at the end of its data, which the worker never reads.)
// Only where a second core can take the work.
inline bool ReadAheadFits(TAbZipArchive& Archive, TAbZipItem& Item, int64_t Threshold) {
  return !Archive.IsSpanned() && Item.GetPackedSize() >= Threshold && std::thread::hardware_concurrency() != 1;
}
inline bool DecryptAheadFits(TAbZipArchive& Archive, TAbZipItem& Item) {
  return ReadAheadFits(Archive, Item, kDecryptAheadThreshold);
}
