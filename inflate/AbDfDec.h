// The inflate driver: decodes one raw Deflate or Deflate64 stream.
#pragma once

#include <cstdint>

#include "inflate/AbDfBase.h"
#include "platform/Stream.h"

// Inflates the stream at aSource's position to aDest's position and returns
// the CRC-32 of the output (Adler-32 with Adler32Bit), or 0 after a partial
// stop. aHelper may be null (defaults); only its two result counts are
// written. Data errors raise EAbInflateError; a wrong password
// EAbInflatePasswordError; stream errors and the progress handler's own
// exceptions (an abort among them) pass through, after the output decoded so
// far has reached aDest. Afterwards aSource stands just after the last byte
// used and aDest after the last byte written.
uint32_t Inflate(TStream* aSource, TStream* aDest, TAbDeflateHelper* aHelper);
