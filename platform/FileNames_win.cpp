#include "platform/FileNames.h"

#include <windows.h>

#include <cctype>
#include <cstring>

namespace {

// The device names that the system takes for a device in every folder,
// whatever extension follows them.
bool IsDeviceName(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  // COM1..COM9, LPT1..LPT9, and with the superscript digits of code page 1252.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

}  // namespace

bool IsPlainFileName(const std::string& component) {
  for (unsigned char c : component)
    if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
  // A name of dots and spaces only would lose all of them.
  if (StoredFileName(component).empty()) return false;
  return !IsDeviceName(component);
}

std::string StoredFileName(const std::string& component) {
  std::string name = component;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name;
}

std::string FileNameKey(const std::string& storedName) {
  if (storedName.empty()) return storedName;
  // Upper case as the system compares file names: through UTF-16 and the
  // invariant culture's mapping, so that letters beyond ASCII fold as well.
  const int size = static_cast<int>(storedName.size());
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, storedName.data(), size, nullptr, 0);
  if (wideLength <= 0) return storedName;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, storedName.data(), size, wide.data(), wideLength);
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), wideLength, upper.data(), wideLength) != wideLength)
    upper = wide;
  // The key is compared, never shown: UTF-8 keeps every character apart.
  const int keyLength = WideCharToMultiByte(CP_UTF8, 0, upper.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string key(static_cast<size_t>(keyLength), '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), wideLength, key.data(), keyLength, nullptr, nullptr);
  return key;
}
