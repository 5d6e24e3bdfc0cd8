#pragma once
// Copying a whole file.
#include <string>

// Copies source to target, replacing target when it exists. False on failure
// (the system's error number is left for GetLastOSError()); a target left
// half-written by a failure is removed. A target that is the source itself
// (the same name, or a link to it) is refused and left intact.
bool CopyFileOver(const std::string& source, const std::string& target);
