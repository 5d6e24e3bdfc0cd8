/*
 * Resolves a list of candidate library names to one loaded library, remembering successes in a
 * registry behind a single lock.
 */
#include "database/ClientLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/SharedLibrary.h"

namespace {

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
  // Held from lookup to insertion: two threads loading one name could otherwise reset the same
  // slot and leave the first caller's pointer dangling.
  std::lock_guard<std::mutex> guard(LibrariesLock());
  std::string tried;
  for (const std::string& name : names) {
    auto found = Loaded().find(name);
    // Failures aren't remembered: with {a, b} and only b loaded, a is tried again first.
    if (found != Loaded().end()) return found->second.get();
    std::string reason;
    if (void* handle = LoadSharedLibrary(name, reason)) {
      auto& slot = Loaded()[name];
      slot.reset(new ClientLibrary(handle, name));
      return slot.get();
    }
    tried += (tried.empty() ? "" : "; ") + name + " (" + reason + ")";
  }
  // Untouched on success; empty when names is empty.
  error = tried;
  return nullptr;
}

void* ClientLibrary::Symbol(const char* name) const { return SharedLibrarySymbol(handle_, name); }
