/*
 * Forwards reads to the source's ReadFully, hiding volume ends from callers.
 */
#include "extract/AbUnzPrcWholeReads.h"

int32_t TAbWholeReadStream::Read(void* Buffer, int32_t Count) { return source_.ReadFully(Buffer, Count); }
