#include "database/ClientLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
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

void* OpenLibrary(const std::string& name, std::string& reason) {
  // The current folder leaves the search order, so that a client library
  // planted in whatever folder the program was started from is never
  // loaded; the program's folder, the system folders and PATH stay.
  static const bool currentFolderLeft = SetDllDirectoryA("") != 0;
  (void)currentFolderLeft;
  HMODULE module = LoadLibraryA(name.c_str());
  if (!module) reason = SystemReason(GetLastError());
  return reinterpret_cast<void*>(module);
}
#else
void* OpenLibrary(const std::string& name, std::string& reason) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    reason = text ? text : "cannot be loaded";
    // dlerror() starts with the name already.
    const std::string prefix = name + ": ";
    if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  }
  return handle;
}
#endif

std::mutex& LibrariesLock() {
  static std::mutex lock;
  return lock;
}

// Every library loaded so far, by name; kept until the process ends.
std::map<std::string, std::unique_ptr<ClientLibrary>>& Loaded() {
  static std::map<std::string, std::unique_ptr<ClientLibrary>> loaded;
  return loaded;
}

}  // namespace

ClientLibrary* ClientLibrary::LoadFirst(const std::vector<std::string>& names, std::string& error) {
  std::lock_guard<std::mutex> guard(LibrariesLock());
  std::string tried;
  for (const std::string& name : names) {
    auto found = Loaded().find(name);
    if (found != Loaded().end()) return found->second.get();
    std::string reason;
    if (void* handle = OpenLibrary(name, reason)) {
      auto& slot = Loaded()[name];
      slot.reset(new ClientLibrary(handle, name));
      return slot.get();
    }
    tried += (tried.empty() ? "" : "; ") + name + " (" + reason + ")";
  }
  error = tried;
  return nullptr;
}

void* ClientLibrary::Symbol(const char* name) const {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}
