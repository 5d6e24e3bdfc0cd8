// POSIX: the folders that the output-folder look-up tests search.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/FileSystem.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

// In `scratch`: base/real/deeper, the file base/real/file, the folder
// "elsewhere" beside base with a link to it at base + `linkInBase`, and
// "base-link" beside base, a link to base. False when any of it cannot be
// made.
inline bool MakeLookUpTree(const testcommon::TempFolder& scratch, const std::string& linkInBase) {
  const std::string base = scratch / "base";
  return CreateDir(base) && CreateDir(base + "/real") && CreateDir(base + "/real/deeper") &&
         CreateDir(scratch / "elsewhere") && testcommon::TryWriteFile(base + "/real/file", "f") &&
         symlink((scratch / "elsewhere").c_str(), (base + linkInBase).c_str()) == 0 &&
         symlink(base.c_str(), (scratch / "base-link").c_str()) == 0;
}
