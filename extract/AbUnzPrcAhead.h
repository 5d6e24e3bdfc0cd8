// When an entry's data may be read (and decrypted) ahead on a second thread
// while the calling thread decodes it (support/AbReadAheadStream.h,
// cipher/AbDfCryAhead.h). Inflate decides for itself how much pays
// (inflate/AbDfSource.h); the stored road decides here.
#pragma once

#include <cstdint>

#include "archive/AbZipTyp.h"
#include "inflate/AbDfSource.h"

// The entry's data bytes after the encryption header.
inline int64_t EncryptedDataSize(TAbZipItem& Item) { return Item.GetPackedSize() - 12; }

// Only a one-file archive: a spanned set changes volumes, which asks the user
// and raises events, and that must stay on the calling thread. (A one-file
// archive opened by name is read through a span stream too; it would ask for
// a next volume only at the end of its data, which the worker never reads.)
inline bool ReadAheadAllowed(TAbZipArchive& Archive) { return !Archive.IsSpanned(); }

// The stored road's decision for an encrypted entry.
inline bool DecryptAheadFits(TAbZipArchive& Archive, TAbZipItem& Item) {
  return ReadAheadAllowed(Archive) && ReadAheadPays(Item.GetPackedSize(), kDecryptAheadThreshold);
}
