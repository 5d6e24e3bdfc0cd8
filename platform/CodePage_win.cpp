// Names from MS-DOS hosts go through the system's own OEM-to-ANSI conversion,
// so they come out as the system's file functions expect them. The OEM code
// page is the system's; the name passed for other systems does not apply here.
#include "platform/CodePage.h"

#include <windows.h>

#include <vector>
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

namespace {

// Stands for every character that the target code page cannot hold exactly.
// Not a separator, dot, wildcard or drive/stream colon, and refused in file
// names by the system, so an entry with such a name fails instead of landing
// on a look-alike path or on another entry's file.
constexpr char kUnmappable = '|';

}  // namespace

std::string Utf8TextToAnsi(const std::string& text) {
  bool plainAscii = true;
  for (unsigned char c : text) plainAscii = plainAscii && c < 0x80;
  if (plainAscii || text.size() > 0x7FFFFFFF) return text;
  const UINT codePage = AreFileApisANSI() ? GetACP() : GetOEMCP();
  // A system whose 8-bit text is UTF-8 itself takes the name as stored.
  if (codePage == CP_UTF8) return text;

  // Bytes that are not UTF-8 become U+FFFD here, which no ANSI or OEM code
  // page holds, so they end as kUnmappable below.
  const int size = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wideLength <= 0) return std::string(text.size(), kUnmappable);
  std::vector<wchar_t> wide(static_cast<size_t>(wideLength));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wideLength);

  const char unmappable[2] = {kUnmappable, '\0'};
  const int length =
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, unmappable, nullptr);
  if (length <= 0) return std::string(text.size(), kUnmappable);
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, result.data(), length, unmappable,
                      nullptr);
  return result;
}
