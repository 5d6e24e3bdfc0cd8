// POSIX: folder chains whose missing part is deep, or blocked by a file.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/SysUtils.h"
#include "support/AbUtils.h"
#include "tests/common/TempFolder.h"

TEST(ForceFolderChainDepth, MakesEveryMissingLevelAndNamesTheOneThatCannotBeMade) {
  struct Case {
    const char* Existing;  // made before, "" for none
    const char* File;      // a plain file in the way, "" for none
    const char* Chain;
    const char* Blocked;  // the folder named in the error, "" when it succeeds
  };
  const Case cases[] = {
      {"", "", "a", ""},
      {"", "", "a/b/c/d/e", ""},
      {"a/b", "", "a/b/c/d", ""},
      {"a/b/c", "", "a/b/c", ""},
      {"a", "a/f", "a/f/g/h", "a/f"},
      {"", "x", "x", "x"},
      {"a/b", "a/b/f", "a/b/f/g", "a/b/f"},
  };
  for (const Case& c : cases) {
    testcommon::TempFolder scratch;
    if (*c.Existing) ForceFolderChain(scratch / c.Existing);
    if (*c.File) std::ofstream(scratch / c.File) << "x";
    if (!*c.Blocked) {
      EXPECT_NO_THROW(ForceFolderChain(scratch / c.Chain)) << c.Chain;
      EXPECT_TRUE(DirectoryExists(scratch / c.Chain)) << c.Chain;
      continue;
    }
    try {
      ForceFolderChain(scratch / c.Chain);
      ADD_FAILURE() << "no error for " << c.Chain;
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Message.find("\"" + (scratch / c.Blocked) + "\""), std::string::npos) << e.Message;
    }
    EXPECT_TRUE(FileExists(scratch / c.File)) << c.Chain;
  }
}

#endif  // _WIN32
