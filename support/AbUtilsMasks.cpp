// Wildcard and mask matching of entry names.
#include "platform/SysUtils.h"
#include "support/AbUtils.h"

bool WildcardMatch(const std::string& text, int32_t textStart, const std::string& pattern, int32_t patternStart) {
  if (text.empty()) return pattern.empty();
  if (patternStart == 1 && (pattern == "*.*" || pattern == "*")) return true;
  const auto textEnd = static_cast<int32_t>(text.size());
  const auto patternEnd = static_cast<int32_t>(pattern.size());
  if (pattern.empty()) return textStart == textEnd + 1;

  // Glob matching with backtracking to the last star only: a star that has
  // to take more characters is retried from one further on, so the work stays
  // proportional to text length times pattern length whatever the mask.
  int32_t i = textStart < 1 ? 1 : textStart;
  int32_t j = patternStart < 1 ? 1 : patternStart;
  int32_t starJ = 0;  // position of the last star seen (0: none yet)
  int32_t starI = 0;  // text position that star's match currently ends at
  while (i <= textEnd) {
    if (j <= patternEnd && pattern[j - 1] == '*') {
      starJ = j++;
      starI = i;
    } else if (j <= patternEnd && (pattern[j - 1] == '?' || pattern[j - 1] == text[i - 1])) {
      ++i;
      ++j;
    } else if (starJ != 0) {
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j <= patternEnd && pattern[j - 1] == '*') ++j;
  return j > patternEnd;
}

namespace {

// Index just past the last folder separator of a name (0 when it has none).
size_t FileNameStart(const std::string& name, char delim) {
  for (size_t k = name.size(); k > 0; --k) {
    const char c = name[k - 1];
    if (c == delim || (delim == '\\' && c == ':')) return k;
  }
  return 0;
}

}  // namespace

bool NameMatchesMask(const std::string& name, const std::string& mask, char delim) {
  const std::string upperName = UpperCaseAscii(name);
  const std::string upperMask = UpperCaseAscii(mask);
  const size_t maskSplit = FileNameStart(upperMask, delim);
  const size_t nameSplit = FileNameStart(upperName, delim);
  if (maskSplit > 0 && !WildcardMatch(upperName.substr(0, nameSplit), 1, upperMask.substr(0, maskSplit), 1))
    return false;
  return WildcardMatch(upperName.substr(nameSplit), 1, upperMask.substr(maskSplit), 1);
}
