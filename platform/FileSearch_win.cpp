#include "platform/FileSearch.h"

#include <windows.h>

namespace {

// The desktop platform's filter: plain files always, hidden and system files,
// folders and volume labels only when asked for.
bool PassesFilter(DWORD attributes, uint32_t wanted) {
  const uint32_t special = faHidden | faSysFile | faDirectory | faVolumeID;
  return (attributes & special & ~wanted) == 0;
}

std::vector<TSearchEntry> Search(const std::string& pathPattern, uint32_t attributes, bool firstOnly) {
  std::vector<TSearchEntry> found;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pathPattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == ".." || !PassesFilter(data.dwFileAttributes, attributes)) continue;
    TSearchEntry entry;
    entry.Name = name;
    // The FAT bits share their values with the Windows attribute bits.
    entry.Attr = data.dwFileAttributes & faAnyFile;
    entry.Size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? 0
                     : static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    found.push_back(entry);
    if (firstOnly) break;
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return found;
}

}  // namespace

std::vector<TSearchEntry> FindEntries(const std::string& pathPattern, uint32_t attributes) {
  return Search(pathPattern, attributes, false);
}

bool FindFirstEntry(const std::string& pathPattern, uint32_t attributes, TSearchEntry& entry) {
  std::vector<TSearchEntry> found = Search(pathPattern, attributes, true);
  if (found.empty()) return false;
  entry = found.front();
  return true;
}
