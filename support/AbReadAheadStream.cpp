/*
 * Supplies the plain-byte read-ahead members that other files, under the header's extern template,
 * must link against.
 */
#include "support/AbReadAheadStreamImpl.h"

template class TAbReadAheadStream<TAbPlainBytes>;
