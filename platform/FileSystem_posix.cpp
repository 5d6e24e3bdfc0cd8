#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

bool FileExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDir(const std::string& name) {
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  return mkdir(name.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& name) { return !name.empty() && unlink(name.c_str()) == 0; }

std::string CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string ExpandFileName(const std::string& name) {
  std::string full = !name.empty() && name[0] == '/' ? name : CurrentFolder() + "/" + name;
  // Resolve "." and ".." and doubled separators without touching the disk.
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty() || (full.size() > 1 && full.back() == '/')) result += "/";
  return result;
}

TNameKind NameKindOf(const std::string& name) {
  struct stat info;
  if (name.empty() || lstat(name.c_str(), &info) != 0) return TNameKind::Missing;
  return S_ISLNK(info.st_mode) ? TNameKind::Link : TNameKind::Other;
}
