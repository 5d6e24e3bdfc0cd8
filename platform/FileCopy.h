#pragma once
// Copying a whole file.
#include <string>

// Copies source to target, replacing target when it exists. False on failure
// (the system's error number is left for GetLastOSError()); a target left
// half-written by a failure is removed.
bool CopyFileOver(const std::string& source, const std::string& target);
