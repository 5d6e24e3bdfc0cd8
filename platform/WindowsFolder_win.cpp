#include "platform/WindowsFolder.h"

#include <windows.h>

std::string GetWindowsFolder() {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return {};
  // The answer is cut at its first NUL character.
  return std::string(buffer);
}

std::string GetSystemDrive() { return GetWindowsFolder().substr(0, 2); }
