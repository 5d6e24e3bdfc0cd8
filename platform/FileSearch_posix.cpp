#include "platform/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// '*' any run, '?' one character, everything else itself (no bracket sets).
bool GlobMatch(const std::string& text, const std::string& pattern) {
  size_t i = 0, j = 0, starJ = std::string::npos, starI = 0;
  while (i < text.size()) {
    if (j < pattern.size() && pattern[j] == '*') {
      starJ = j++;
      starI = i;
    } else if (j < pattern.size() && (pattern[j] == '?' || pattern[j] == text[i])) {
      ++i;
      ++j;
    } else if (starJ != std::string::npos) {
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < pattern.size() && pattern[j] == '*') ++j;
  return j == pattern.size();
}

// Attributes of a POSIX entry in FAT terms: dot-names are hidden, a file the
// owner cannot write is read-only, anything but files and folders is a system file.
bool DescribeEntry(const std::string& path, const std::string& name, TSearchEntry& entry) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  entry.Name = name;
  entry.Attr = 0;
  entry.Size = 0;
  if (S_ISDIR(info.st_mode)) {
    entry.Attr |= faDirectory;
  } else if (S_ISREG(info.st_mode)) {
    entry.Attr |= faArchive;
    entry.Size = static_cast<int64_t>(info.st_size);
  } else {
    entry.Attr |= faSysFile;
  }
  if (!(info.st_mode & S_IWUSR)) entry.Attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') entry.Attr |= faHidden;
  return true;
}

bool PassesFilter(const TSearchEntry& entry, uint32_t attributes) {
  const uint32_t special = faHidden | faSysFile | faDirectory | faVolumeID;
  return (entry.Attr & special & ~attributes) == 0;
}

void SplitPattern(const std::string& pathPattern, std::string& folder, std::string& name) {
  const size_t slash = pathPattern.rfind('/');
  if (slash == std::string::npos) {
    folder.assign(1, '.');  // not operator=(const char*): GCC 12 warns falsely at -O1
    name = pathPattern;
  } else {
    folder = pathPattern.substr(0, slash == 0 ? 1 : slash);  // keep the root's own '/'
    name = pathPattern.substr(slash + 1);
  }
}

// Search over the whole folder, stopping after the first hit when `firstOnly`.
std::vector<TSearchEntry> Search(const std::string& pathPattern, uint32_t attributes, bool firstOnly) {
  std::vector<TSearchEntry> found;
  std::string folder, name;
  SplitPattern(pathPattern, folder, name);
  if (name.empty() || name == "." || name == "..") return found;
  const std::string prefix = folder == "/" ? "/" : folder + "/";

  TSearchEntry entry;
  if (!HasWildcard(name)) {
    if (DescribeEntry(prefix + name, name, entry) && PassesFilter(entry, attributes)) found.push_back(entry);
    return found;
  }
  const std::string glob = name == "*.*" ? "*" : name;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return found;
  while (const dirent* item = readdir(dir.get())) {
    const std::string itemName = item->d_name;
    if (itemName == "." || itemName == "..") continue;
    // A leading dot is an ordinary character here, as on the desktop platform.
    if (!GlobMatch(itemName, glob)) continue;
    if (!DescribeEntry(prefix + itemName, itemName, entry) || !PassesFilter(entry, attributes)) continue;
    found.push_back(entry);
    if (firstOnly) break;
  }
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
