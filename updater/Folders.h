// Folder helpers of the extraction step.
#pragma once

#include <string>

#include "platform/FileSystem.h"  // PathSeparator

// The 1-based position of the last occurrence of `sub` in `s`; 0 when there
// is none or `sub` is longer than `s`.
int LastPos(const std::string& sub, const std::string& s);

// Creates `folder` and every missing parent. A folder without a drive is taken
// to lie on drive C: (on systems without drives: below the root). Whether the
// creation succeeds is not reported; the caller finds out when it uses it.
void MakeDir(std::string folder);
