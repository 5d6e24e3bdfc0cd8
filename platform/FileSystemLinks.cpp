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
  TFolderFound found;
  return FirstLinkBelow(base, folder, found);
}

std::string FirstLinkBelow(const std::string& base, const std::string& folder, TFolderFound& found) {
  found = TFolderFound::Unknown;
  // The base folder itself (or a folder above it) has nothing below it to look at.
  if (folder.size() <= base.size() && base.compare(0, folder.size(), folder) == 0) return std::string();
#ifndef _WIN32
  // Mostly no component of the whole path is a link: one look-up that refuses
  // every link tells so, and whether the folder exists. Only a link somewhere
  // on the path (maybe in the base folder's own path, which may hold links)
  // needs the walk below to tell where it is.
  found = LookUpFolderWithoutLinks(folder);
  if (found != TFolderFound::Unknown) return std::string();
#endif
  size_t position = 0;
  std::string prefix;
  if (!base.empty() && folder.compare(0, base.size(), base) == 0) {
    position = base.size();
    prefix = base;
  } else if (!folder.empty() && IsSeparator(folder[0])) {
    prefix = std::string(1, kSeparator);
  }
  TNameKind last = TNameKind::Other;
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
    if (kind == TNameKind::Missing) {
      found = TFolderFound::Missing;
      return std::string();
    }
    last = kind;
  }
  // The last component looked at is the folder itself.
  if (last == TNameKind::Folder) found = TFolderFound::Existing;
  return std::string();
}
