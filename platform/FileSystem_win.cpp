/*
 * The same queries and changes through the ANSI Win32 calls, with failures left for GetLastError.
 * The existence checks and NameKindOf all rest on GetFileAttributesA, and treat an empty name as
 * missing without asking the system. CurrentFolder and ExpandFileName share one pattern: call,
 * enlarge the buffer if the path did not fit, and call again.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <vector>

bool FileExists(const std::string& name) {
  const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name) {
  const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::string& name) {
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return CreateDirectoryA(name.c_str(), nullptr) != FALSE;
}

bool RemoveFile(const std::string& name) { return !name.empty() && DeleteFileA(name.c_str()) != FALSE; }

std::string CurrentFolder() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::string();
    // On success the length leaves out the closing NUL and is below the buffer size; otherwise it
    // is the size needed. A 300-character folder first returns 301 against 261, the buffer grows
    // to 302, and the next call returns 300. Looping also covers a folder that changes between
    // calls.
    if (length < buffer.size()) {
      std::string folder(buffer.data(), length);
      // "C:\" keeps its separator; other folders come without one.
      if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
      return folder;
    }
    buffer.resize(length + 1);
  }
}

std::string ExpandFileName(const std::string& name) {
  if (name.empty()) return CurrentFolder();
  // GetFullPathNameA resolves "." and ".." textually, without touching the disk.
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetFullPathNameA(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // When the system cannot expand the name, it is returned unchanged.
    if (length == 0) return name;
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

TNameKind NameKindOf(const std::string& name) {
  // GetFileAttributesA describes a reparse point itself, not what it leads to.
  const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TNameKind::Missing;
  // Folders come out as Other, so FirstLinkBelow leaves its finding at Unknown for an existing
  // folder here.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? TNameKind::Link : TNameKind::Other;
}
