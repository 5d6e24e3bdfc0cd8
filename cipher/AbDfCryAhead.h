// A decrypting read-only stream whose decryption runs ahead of its reader on
// a worker thread, so that the cipher of a large entry overlaps its decoding.
#pragma once

#include "cipher/AbDfCryS.h"
#include "support/AbReadAheadStream.h"

// Delivers the same plain bytes as a TAbDfDecryptStream over the same source
// would, read for read (see TAbReadAheadStream). `Bytes` holds the keys after
// a verified header, the source stands right after that header. The members
// are compiled once, in AbDfCryAhead.cpp.
using TAbDecryptAheadStream = TAbReadAheadStream<TAbZipDecryptEngine>;
extern template class TAbReadAheadStream<TAbZipDecryptEngine>;
