// Libraries loaded while the program runs, when first needed, instead of
// linked: a program that never needs one neither pays for loading it nor
// fails to start where it is missing.
#pragma once

#include <string>

// The library of that name (the system's search rules; on Windows without the
// current folder), or nullptr with the system's reason in Reason. A loaded
// library stays for the life of the process: libraries such as the database
// clients and libcrypto start threads and register exit handlers.
void* LoadSharedLibrary(const std::string& Name, std::string& Reason);

// The named function of a loaded library, or nullptr when it lacks it.
void* SharedLibrarySymbol(void* Library, const char* Name);
