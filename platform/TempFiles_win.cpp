// Temporary files through the system's own service (GetTempPathA,
// GetTempFileNameA): names are <folder>\<first three prefix characters><hex>.TMP.
#include "platform/TempFiles.h"

#include <windows.h>

std::string SystemTempFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return std::string();
  std::string folder(buffer, length);
  // "C:\" keeps its separator; other folders come without one.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  char name[MAX_PATH + 1] = {};
  // Number 0: the system picks a number no file has yet and creates the file.
  if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, name) == 0) return std::string();
  return name;
}

std::string FixedTempFileName(const std::string& folder, const std::string& prefix, unsigned number) {
  char name[MAX_PATH + 1] = {};
  // A number other than 0 only forms the name; nothing is created.
  if (number == 0 || GetTempFileNameA(folder.c_str(), prefix.c_str(), number, name) == 0) return std::string();
  return name;
}

intptr_t OpenDeletedOnClose(const std::string& fileName) {
  // Delete-on-close needs DELETE access; with no sharing, nobody else can
  // open the file meanwhile (a later opener would need FILE_SHARE_DELETE).
  const HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}
