// Names from MS-DOS hosts go through the system's own OEM-to-ANSI conversion,
// so they come out as the system's file functions expect them. The OEM code
// page is the system's; the name passed for other systems does not apply here.
#include "platform/CodePage.h"

#include <windows.h>
// <windows.h> maps OemToAnsi to OemToCharA; this file defines the platform
// function of that name.
#undef OemToAnsi

std::string OemToAnsi(const std::string& text, const char* /*oemCodePage*/) {
  bool plainAscii = true;
  for (unsigned char c : text) plainAscii = plainAscii && c < 0x80;
  if (plainAscii) return text;
  std::string result(text.size(), '\0');
  // One byte in, one byte out; embedded NULs are converted like any byte.
  if (!OemToCharBuffA(text.data(), result.data(), static_cast<DWORD>(text.size()))) return text;
  return result;
}
