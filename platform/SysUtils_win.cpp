/*
 * Reads the calling thread's last Windows error number and turns such numbers into text.
 */
#include "platform/SysUtils.h"

#include <windows.h>

std::string SysErrorMessage(int errorCode) {
  char buffer[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(errorCode), 0, buffer, sizeof buffer, nullptr);
  // Trims from the end, so "Access is denied.\r\n" becomes "Access is denied"; a failed lookup has
  // length 0 and gives an empty text.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ' ||
                        buffer[length - 1] == '.'))
    --length;
  return std::string(buffer, length);
}

int GetLastOSError() { return static_cast<int>(GetLastError()); }
