#include "updater/Folders.h"

#include "platform/FileSystem.h"

int LastPos(const std::string& sub, const std::string& s) {
  if (sub.size() > s.size()) return 0;
  for (std::size_t i = s.size() - sub.size() + 1; i >= 1; --i) {
    if (s.compare(i - 1, sub.size(), sub) == 0) return static_cast<int>(i);
  }
  return 0;
}

namespace {

// Character at a 1-based position; beyond the end it reads as empty.
char At(const std::string& s, std::size_t position) { return position <= s.size() ? s[position - 1] : '\0'; }

}  // namespace

void MakeDir(std::string folder) {
#ifdef _WIN32
  if (At(folder, 2) != ':') {
    if (At(folder, 3) == '\\' || At(folder, 1) == '\\') {
      folder = "C:" + folder;
    } else {
      folder = "C:\\" + folder;
    }
  }
#else
  if (At(folder, 1) != '/') folder = "/" + folder;
#endif
  if (DirectoryExists(folder)) return;
  const int last = LastPos(std::string(1, PathSeparator), folder);
  const std::string parent = folder.substr(0, last > 0 ? last - 1 : 0);
  // A drive or root has no parent left to make.
  if (!parent.empty() && !DirectoryExists(parent)) MakeDir(parent);
  CreateDir(folder);
}
