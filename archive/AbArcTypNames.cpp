// Name helpers of the archive model.
#include "archive/AbArcTypNames.h"

#include <algorithm>

#include "support/AbUtils.h"

std::string ArchiveNameToDiskSeparators(std::string Name) {
  std::replace(Name.begin(), Name.end(), '/', AbPathDelim);
  return Name;
}

namespace {
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string UpperCaseAnsiForHash(const std::string& Name) {
  std::string result(Name);
  for (size_t i = 0; i < result.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(result[i]);
#ifdef _WIN32
    // Code page 1252: a-grave .. thorn, except the division sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
      result[i] = static_cast<char>(c - 0x20);
      continue;
    }
#else
    // UTF-8: U+00E0 .. U+00FE (C3 A0 .. C3 BE), except the division sign.
    if (c == 0xC3 && i + 1 < result.size()) {
      unsigned char next = static_cast<unsigned char>(result[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) result[i + 1] = static_cast<char>(next - 0x20);
      ++i;
      continue;
    }
#endif
    result[i] = UpperAscii(static_cast<char>(c));
  }
  return result;
}

bool SameArchiveName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (UpperAscii(A[i]) != UpperAscii(B[i])) return false;
  return true;
}
