// POSIX behaviour of the platform services (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "tests/common/TempFolder.h"

namespace {

// Sets TMPDIR for one test and puts the old value back afterwards.
class TmpDirOverride {
public:
  explicit TmpDirOverride(const std::string& value) {
    const char* old = std::getenv("TMPDIR");
    // Unset and empty are different states of TMPDIR, so a flag is kept beside the old value. The
    // text is copied because setenv may invalidate the pointer that getenv returned.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpDirOverride() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(TempFiles, SystemFolderFollowsTmpDirWhenItIsAFolder) {
  testcommon::TempFolder scratch;
  {
    // The trailing slash must not appear in the result.
    TmpDirOverride override(scratch.Path() + "/");
    EXPECT_EQ(SystemTempFolder(), scratch.Path());
  }
  {
    TmpDirOverride override(scratch / "missing");
    EXPECT_EQ(SystemTempFolder(), "/tmp");
  }
  {
    TmpDirOverride override("");
    EXPECT_EQ(SystemTempFolder(), "/tmp");
  }
}

TEST(TempFiles, UniqueNamesAreCreatedAndFixedOnesAreNot) {
  testcommon::TempFolder scratch;
  std::set<std::string> names;
  for (int k = 0; k < 200; ++k) {
    const std::string name = CreateUniqueTempFile(scratch.Path(), "VMS");
    ASSERT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(name.rfind(scratch / "VMS", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
    // The set drops duplicates, so a size of 200 proves that no name was handed out twice.
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 200u);
  EXPECT_EQ(names.count(scratch / "VMS1.TMP"), 0u);

  EXPECT_EQ(FixedTempFileName(scratch.Path(), "VMS", 1), scratch / "VMS1.TMP");
  // The number is written in upper-case hexadecimal without padding: 1 gives "1" and 0xBEEF gives
  // "BEEF".
  EXPECT_EQ(FixedTempFileName(scratch.Path(), "VMS", 0xBEEF), scratch / "VMSBEEF.TMP");
  EXPECT_FALSE(FileExists(scratch / "VMS1.TMP"));

  EXPECT_EQ(CreateUniqueTempFile(scratch / "missing", "VMS"), "");
  // /proc exists but takes no new files, even from root, so this covers a failed creation as
  // opposed to a missing folder.
  EXPECT_EQ(CreateUniqueTempFile("/proc", "VMS"), "");
}

#endif  // _WIN32
