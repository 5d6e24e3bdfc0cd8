// Finding links among the folders of an output path: a folder below the base
// folder that is a link would carry whatever is written beneath it elsewhere.
#include "platform/FileSystem.h"

namespace {

#ifdef _WIN32
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
constexpr char kSeparator = '\\';
#else
bool IsSeparator(char c) { return c == '/'; }
constexpr char kSeparator = '/';
#endif

}  // namespace

std::string FirstLinkBelow(const std::string& base, const std::string& folder) {
  // The base folder itself (or a folder above it) has nothing below it to look at.
  if (folder.size() <= base.size() && base.compare(0, folder.size(), folder) == 0) return std::string();
  size_t position = 0;
  std::string prefix;
  if (!base.empty() && folder.compare(0, base.size(), base) == 0) {
    position = base.size();
    prefix = base;
  } else if (!folder.empty() && IsSeparator(folder[0])) {
    prefix = std::string(1, kSeparator);
  }
  while (position < folder.size()) {
    while (position < folder.size() && IsSeparator(folder[position])) ++position;
    size_t end = position;
    while (end < folder.size() && !IsSeparator(folder[end])) ++end;
    if (end == position) break;
    const std::string component = folder.substr(position, end - position);
    position = end;
    // "." names the folder already looked at.
    if (component == ".") continue;
    if (!prefix.empty() && !IsSeparator(prefix.back())) prefix += kSeparator;
    prefix += component;
    const TNameKind kind = NameKindOf(prefix);
    if (kind == TNameKind::Link) return prefix;
    if (kind == TNameKind::Missing) break;
  }
  return std::string();
}
