// Pure path helpers: splitting, separators and the names of spanned volumes.
#include <algorithm>

#include "platform/SysUtils.h"
#include "support/AbUtils.h"

namespace {

bool IsWindowsStyle(char delim) { return delim == '\\'; }

// A character that ends a folder part: the separator, and ':' after a drive.
bool EndsFolder(char c, char delim) { return c == delim || (IsWindowsStyle(delim) && c == ':'); }

// The pair is looked for anywhere in the path, not just at its start, so "C:\a\\b" also counts as
// having a server prefix.
bool HasDoubleSeparator(const std::string& path, char delim) {
  const char pair[3] = {delim, delim, '\0'};
  return path.find(pair) != std::string::npos;
}

}  // namespace

// The n-th separator itself is not counted: "a/b/c" with n = 2 gives 3. An n below 1 matches no
// separator and gives the whole length.
int32_t PrefixBeforeBackslash(const std::string& path, int32_t n, char delim) {
  int32_t seen = 0;
  for (size_t k = 0; k < path.size(); ++k) {
    if (path[k] == delim && ++seen == n) return static_cast<int32_t>(k);
  }
  return static_cast<int32_t>(path.size());
}

// With '\\', "C:\docs\a.txt" gives "C:", "docs\" and "a.txt". The path is copied before any output
// is written, so an output may be the same string as path.
void SplitPath(const std::string& path, std::string& drive, std::string& folder, std::string& fileName, char delim) {
  std::string work = path;
  if (IsWindowsStyle(delim)) SlashesToBackslashes(work, delim);

  size_t split = work.size();
  while (split > 0 && !EndsFolder(work[split - 1], delim)) --split;
  fileName = work.substr(split);
  folder = work.substr(0, split);
  drive.clear();
  // With '/', the folder keeps its leading separator, which is what marks it as absolute.
  if (!IsWindowsStyle(delim)) return;

  if (HasDoubleSeparator(folder, delim)) {
    // "\\server\share\rest": the drive is everything before the fourth separator.
    const auto length = static_cast<size_t>(PrefixBeforeBackslash(folder, 4, delim));
    drive = folder.substr(0, length);
    // The separator after the share goes too, leaving the folder relative. With fewer than four
    // separators the whole folder became the drive and nothing is left here.
    folder.erase(0, std::min(folder.size(), length + 1));
  } else if (const size_t colon = folder.find(':'); colon != std::string::npos) {
    drive = folder.substr(0, colon + 1);
    folder.erase(0, colon + 1);
    // "C:\x\" and "C:x\" both end up with the folder "x\", so the difference between them is lost
    // to the caller.
    if (!folder.empty() && folder[0] == delim) folder.erase(0, 1);
  }
}

// A leading separator yields an empty first component: "/a/b/" adds "", "a" and "b". Callers that
// don't want it strip it first, as ShortPathOf does.
void SplitFolders(const std::string& folderPath, std::vector<std::string>& list, char delim) {
  std::string work = folderPath;
  if (!work.empty() && work.back() == delim) work.pop_back();
  if (work.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t next = work.find(delim, start);
    list.push_back(work.substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) break;
    start = next + 1;
  }
}

int32_t PathKind(const std::string& name, char delim) {
  if (IsWindowsStyle(delim)) {
    if (HasDoubleSeparator(name, delim) || name.find(':') != std::string::npos) return 2;
  } else if (!name.empty() && name[0] == delim) {
    return 2;
  }
  // '/' counts even where delim is '\\', since either may separate folders there.
  return name.find_first_of(std::string{delim, '/'}) != std::string::npos ? 1 : 0;
}

// With '\\', SplitPath has also turned each '/' into '\\', so the result can differ from the input
// even without a drive.
void StripDrive(std::string& path, char delim) {
  std::string drive, folder, fileName;
  SplitPath(path, drive, folder, fileName, delim);
  path = folder + fileName;
}

// "../../a" becomes "a", while "a/../b" and a bare ".." stay as they are.
void StripLeadingDotDot(std::string& path, char delim) {
  const std::string dotDot = std::string("..") + delim;
  while (path.compare(0, dotDot.size(), dotDot) == 0) path.erase(0, dotDot.size());
}

void SlashesToBackslashes(std::string& text, char delim) {
  for (char& c : text)
    if (c == '/') c = delim;
}

std::string WithTrailingBackslash(const std::string& path, char delim) {
  if (path.empty()) return path;
  const char last = path.back();
  // "C:" means the current folder of that drive and "C:\" its root, so a separator after ':' would
  // change the meaning.
  if (last == '\0' || EndsFolder(last, delim)) return path;
  return path + delim;
}

// The number wraps at 100: volume 98 gives "99" and volume 99 gives "00".
void NextVolumeExtension(std::string& name, uint16_t volume, char delim) {
  const std::string number = Format("%.2d", (static_cast<int>(volume) + 1) % 100);

  // The extension starts at the last dot after the last folder separator.
  size_t dot = std::string::npos;
  for (size_t k = name.size(); k > 0; --k) {
    const char c = name[k - 1];
    if (c == '.') {
      dot = k - 1;
      break;
    }
    // Stopping at the separator keeps a dot in a folder name, as in "v1.2/data", from being taken
    // for the extension.
    if (EndsFolder(c, delim)) break;
  }
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot, 4);
  // A lone trailing dot has no letter to keep, so "archive." with volume 0 becomes "archive.01".
  const std::string replacement = extension.size() < 2 ? "." + number : extension.substr(0, 2) + number;
  // The whole old extension goes, however long: "a.html" with volume 0 becomes "a.h01".
  if (dot != std::string::npos) name.erase(dot);
  name += replacement;
}
