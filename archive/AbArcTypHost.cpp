// Host services of the archive code.
#include "archive/AbArcTypHost.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

std::string ProgramFolderForArchives() {
#ifdef _WIN32
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, length);
  size_t last = name.find_last_of("\\:");
  return last == std::string::npos ? std::string() : name.substr(0, last);
#else
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string();
  return exe.parent_path().string();
#endif
}

bool FileApisUseAnsi() {
#ifdef _WIN32
  return AreFileApisANSI() != FALSE;
#else
  return true;
#endif
}

std::string OemNameToAnsi(const std::string& OemName) {
#ifdef _WIN32
  std::string result(OemName.size(), '\0');
  OemToCharBuffA(OemName.data(), result.data(), static_cast<DWORD>(OemName.size()));
  return result;
#else
  // Each CP437 byte becomes at most three bytes of UTF-8.
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return OemName;
  std::string input(OemName);
  std::string output(input.size() * 3 + 1, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return OemName;
  output.resize(output.size() - outLeft);
  return output;
#endif
}

bool AskOkCancel(const std::string&, const std::string&) { return false; }
