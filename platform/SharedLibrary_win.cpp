#include <windows.h>

#include "platform/SharedLibrary.h"

namespace {

std::string SystemReason(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return "error " + std::to_string(code) + (reason.empty() ? std::string() : ": " + reason);
}

}  // namespace

void* LoadSharedLibrary(const std::string& Name, std::string& Reason) {
  // The current folder leaves the search order, so that a library planted in
  // whatever folder the program was started from is never loaded; the
  // program's folder, the system folders and PATH stay.
  static const bool currentFolderLeft = SetDllDirectoryA("") != 0;
  (void)currentFolderLeft;
  HMODULE module = LoadLibraryA(Name.c_str());
  if (!module) Reason = SystemReason(GetLastError());
  return reinterpret_cast<void*>(module);
}

void* SharedLibrarySymbol(void* Library, const char* Name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Library), Name));
}
