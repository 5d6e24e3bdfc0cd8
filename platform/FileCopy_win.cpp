#include "platform/FileCopy.h"

#include <windows.h>

namespace {

// Attributes with which CopyFileA refuses to replace an existing file.
constexpr DWORD kRefusedByCopy = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// Removes a symbolic link to a file standing at name: DeleteFileA removes the
// link itself, never what it leads to. A link to a folder (a junction or a
// folder's symbolic link) is refused like a folder: removing one is left to
// RemoveDirectoryA, which Wine carries out on the folder the link leads to.
bool RemoveFileLink(const std::string& name, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesA(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileA(name.c_str()) != FALSE;
}

// Replaces an existing regular file. CopyFileA refuses read-only and hidden
// targets, so those attributes are cleared first (the caller applies the
// attributes it wants afterwards) and put back when the copy fails.
bool ReplaceExistingFile(const std::string& source, const std::string& target, DWORD attributes) {
  const DWORD cleared = attributes & ~kRefusedByCopy;
  const bool clear = (attributes & kRefusedByCopy) != 0;
  if (clear && !SetFileAttributesA(target.c_str(), cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL))
    return false;
  // CopyFileA replaces the target and removes a partial copy itself.
  if (CopyFileA(source.c_str(), target.c_str(), FALSE)) return true;
  const DWORD error = GetLastError();
  if (clear) SetFileAttributesA(target.c_str(), attributes);
  SetLastError(error);
  return false;
}

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& target) {
  // A few rounds, in case the name changes hands while it is looked at.
  for (int round = 0; round < 4; ++round) {
    // GetFileAttributesA describes a reparse point itself, not what it leads to.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return false;
      // A new file: created only where nothing stands, so nothing planted
      // meanwhile is written through.
      if (CopyFileA(source.c_str(), target.c_str(), TRUE)) return true;
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!RemoveFileLink(target, attributes)) return false;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    return ReplaceExistingFile(source, target, attributes);
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}
