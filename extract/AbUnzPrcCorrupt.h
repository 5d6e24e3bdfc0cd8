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

// A method this engine does not decode, named in the message (the table's
// text for unknown methods, then the method's name and number).
class EAbZipUnsupportedMethod : public EAbZipInvalidMethod {
public:
  explicit EAbZipUnsupportedMethod(unsigned Method);
  explicit EAbZipUnsupportedMethod(const std::string& Name);
};

// The name of a compression method number, as the format's table gives it.
std::string MethodNameOf(unsigned Method);
