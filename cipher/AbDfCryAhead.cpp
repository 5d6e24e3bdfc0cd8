/*
 * Instantiates the read-ahead stream's members here for the ZIP cipher engine.
 */
#include "cipher/AbDfCryAhead.h"

#include "support/AbReadAheadStreamImpl.h"

template class TAbReadAheadStream<TAbZipDecryptEngine>;
