/*
 * Wraps dlopen and dlsym, turning a failed load into a null handle plus a reason text.
 */
#include <dlfcn.h>

#include "platform/SharedLibrary.h"

void* LoadSharedLibrary(const std::string& Name, std::string& Reason) {
  // RTLD_NOW makes unresolved functions fail here, with a reason, rather than at their first call.
  void* handle = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    Reason = text ? text : "cannot be loaded";
    // dlerror() starts with the name already.
    const std::string prefix = Name + ": ";
    if (Reason.compare(0, prefix.size(), prefix) == 0) Reason.erase(0, prefix.size());
  }
  return handle;
}

void* SharedLibrarySymbol(void* Library, const char* Name) { return dlsym(Library, Name); }
