// SHA-256 of a byte string, written out as 64 lower-case hex digits; the
// fixtures' manifest records extracted contents this way.
#pragma once

#include <string>

std::string Sha256Hex(const std::string& bytes);
