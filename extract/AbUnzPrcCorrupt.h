// The error of legacy compressed data that would drive a decoder beyond its
// tables (too many tree entries, too many followers, shrink codes wider than
// 13 bits, string chains longer than the stack).
#pragma once

#include <string>

#include "support/AbExcept.h"

class EAbZipCorruptData : public EAbZipException {
public:
  explicit EAbZipCorruptData(const std::string& Detail);
};
