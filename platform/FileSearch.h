#pragma once
// Searching a folder for entries by a wildcard name, with the FAT-style
// attribute filter of the desktop platform.
#include <cstdint>
#include <string>
#include <vector>

// FAT attribute bits as the archive formats and the desktop platform use them.
enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

struct TSearchEntry {
  std::string Name;   // the entry's name, without its folder
  uint32_t Attr = 0;  // fa* bits
  int64_t Size = 0;   // bytes; 0 for folders
};

// The entries matching pathPattern: a folder followed by a name that may hold
// '*' and '?' ("*.*" matches every name). Plain files are always found; entries
// that are hidden, system files or folders only when `attributes` asks for
// them. "." and ".." are never returned. Entries come in the folder's order.
std::vector<TSearchEntry> FindEntries(const std::string& pathPattern, uint32_t attributes);

// The first entry FindEntries would return; false when there is none.
bool FindFirstEntry(const std::string& pathPattern, uint32_t attributes, TSearchEntry& entry);
