// Windows: the system's own profile-file reader.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "updater/ProfileFile.h"

namespace {

// GetPrivateProfileStringA into a buffer that grows until the text fits
// (the function cuts the text to the buffer and says so only by its length).
std::string ProfileString(const std::string& path, const std::string& section, const char* key) {
  // A list of keys ends in two NULs, a value in one.
  const DWORD reserve = key ? 1 : 2;
  std::vector<char> buffer(256);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key, "", buffer.data(), size, path.c_str());
    if (length + reserve < size || buffer.size() >= (1u << 24)) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

bool ReadProfileSection(const std::string& path, const std::string& section, ProfileValues& values) {
  // The profile functions answer "no such key" for an unreadable file; ask
  // the file itself first.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  // The key names of the section, each followed by a NUL.
  const std::string names = ProfileString(path, section, nullptr);
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    const std::string key = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!key.empty() && values.find(key) == values.end())
      values.emplace(key, ProfileString(path, section, key.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}
