#pragma once
// Facts about the running program.
#include <string>

// The full name of the running executable.
std::string ProgramFileName();

// The folder of the running executable, without a trailing separator; never
// the current folder.
std::string ProgramFolder();

// True once the process runs, or has run, more than one thread. It never turns
// false again, so a lock taken while it was true is always released.
bool IsMultiThreaded();

// The processors this process may run on (its affinity, not only the
// machine's count); at least 1.
int UsableProcessors();
