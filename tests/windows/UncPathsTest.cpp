// Paths in UNC form ("\\server\share\folder"): how the path helpers split and
// classify them, and folder creation, extraction and archive opening on a real
// share. Wine serves "\\server\share" from the folder
// $WINEPREFIX/dosdevices/unc/server/share, which these tests create.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "archive/AbArcTyp.h"
#include "archive/AbSpanSt.h"
#include "platform/Stream.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"
#include "tests/windows/WinTestSupport.h"

namespace {

TEST(UncPaths, SplitAndClassifiedByTheirServerAndShare) {
  struct Split {
    const char* path;
    const char* drive;
    const char* folder;
    const char* file;
  };
  const Split splits[] = {
      {"\\\\server\\share\\a\\b\\f.txt", "\\\\server\\share", "a\\b\\", "f.txt"},
      {"\\\\server\\share\\f.txt", "\\\\server\\share", "", "f.txt"},
      {"//server/share/a/f.txt", "\\\\server\\share", "a\\", "f.txt"},
      {"\\\\server\\share\\a\\", "\\\\server\\share", "a\\", ""},
      {"C:\\a\\f.txt", "C:", "a\\", "f.txt"},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.path);
    std::string drive, folder, file;
    SplitPath(s.path, drive, folder, file);
    EXPECT_EQ(drive, s.drive);
    EXPECT_EQ(folder, s.folder);
    EXPECT_EQ(file, s.file);
  }

  EXPECT_EQ(PathKind("\\\\server\\share\\a\\f.txt"), 2);
  EXPECT_EQ(PathKind("\\\\server\\share"), 2);
  EXPECT_EQ(PathKind("a\\f.txt"), 1);
  EXPECT_EQ(PathKind("f.txt"), 0);

  // The fifth separator ends "\\server\share\a": the first folder a chain
  // below a share may have to create.
  const std::string unc = "\\\\server\\share\\a\\b";
  EXPECT_EQ(unc.substr(0, static_cast<size_t>(PrefixBeforeBackslash(unc, 5))), "\\\\server\\share\\a");
  EXPECT_EQ(unc.substr(0, static_cast<size_t>(PrefixBeforeBackslash(unc, 4))), "\\\\server\\share");
}

// A share of its own for each run, served by Wine.
class UncShare : public ::testing::Test {
protected:
  void SetUp() override {
    std::string prefix;
    if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine) {
      prefix = wine;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
      prefix = std::string(home) + "/.wine";
    }
    if (prefix.empty() || !IsFolder(NativePath(prefix + "/dosdevices")))
      GTEST_SKIP() << "not under Wine: no share to serve the test";
    server_ = "orvade-" + std::to_string(GetCurrentProcessId());
    hostFolder_ = NativePath(prefix + "/dosdevices/unc");
    CreateDirectoryA(hostFolder_.c_str(), nullptr);
    hostFolder_ += "\\" + server_;
    ASSERT_TRUE(CreateDirectoryA(hostFolder_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((hostFolder_ + "\\share").c_str(), nullptr));
    share_ = "\\\\" + server_ + "\\share";
    ASSERT_TRUE(IsFolder(share_)) << share_;
  }
  void TearDown() override {
    if (!hostFolder_.empty()) RemoveTree(hostFolder_);
  }

  std::string server_;
  std::string hostFolder_;  // the share's server folder as a drive path
  std::string share_;       // "\\server\share"
};

TEST_F(UncShare, FolderChainsAreCreatedBelowTheShare) {
  ForceFolderChain(share_ + "\\a\\b\\c");
  EXPECT_TRUE(IsFolder(hostFolder_ + "\\share\\a\\b\\c"));
  EXPECT_TRUE(IsExistingFolder(share_ + "\\a\\b"));
  ForceFolderChain(share_ + "\\a\\b\\c");  // an existing chain is left alone

  // A share that does not exist is never created: the chain fails at its
  // first folder.
  try {
    ForceFolderChain("\\\\" + server_ + "\\noshare\\a");
    ADD_FAILURE() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_NE(error.ErrorCode, 0);
  }
  EXPECT_FALSE(IsFolder(hostFolder_ + "\\noshare"));
}

TEST_F(UncShare, OutputPathsBelowAShareBase) {
  const std::string base = share_ + "\\out";
  ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
  struct Case {
    const char* name;
    TAbExtractOptions options;
    bool written;
    std::string path;
  };
  const Case cases[] = {
      {"x/y/z.txt", eoCreateDirs | eoRestorePath, true, base + "\\x\\y\\z.txt"},
      {"p/q/z.txt", eoCreateDirs, true, base + "\\z.txt"},
      {"../z.txt", eoCreateDirs | eoRestorePath, false, ""},
      {"x/../../z.txt", eoCreateDirs | eoRestorePath, false, ""},
      // A UNC name stays below the base: the doubled separator after it
      // counts as one when the folders are made.
      {"//other/share/u.txt", eoCreateDirs | eoRestorePath, true, base + "\\\\\\other\\share\\u.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_EQ(TAbArchive::OutputPathFor(base, name, c.options, nullptr), c.written);
    EXPECT_EQ(name, c.written ? c.path : std::string(c.name));
  }
  EXPECT_TRUE(IsFolder(hostFolder_ + "\\share\\out\\x\\y"));
  EXPECT_FALSE(IsFolder(hostFolder_ + "\\share\\out\\p"));
  EXPECT_TRUE(IsFolder(hostFolder_ + "\\share\\out\\other\\share"));
  // Without a base folder a UNC name is refused outright.
  std::string unc = "//" + server_ + "/share/u.txt";
  EXPECT_FALSE(TAbArchive::OutputPathFor("", unc, eoCreateDirs | eoRestorePath, nullptr));
}

TEST_F(UncShare, OrvadeZipExtractsOntoAShareAndOpensArchivesFromIt) {
  const std::string target = share_ + "\\dest";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  const std::string archive = share_ + "\\package.zip";
  ASSERT_TRUE(
      CopyFileA((NativePath(ORVADE_WIN_FIXTURES_DIR) + "\\fetched\\sharpcompress\\Zip.uncompressed.zip").c_str(),
                archive.c_str(), FALSE));
  const std::string log = hostFolder_ + "\\log.txt";
  const long exitCode = RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", target, archive}, log);
  std::string output;
  TryReadFile(log, output);
  EXPECT_EQ(exitCode, 0) << output;
  for (const char* name : {"Folder\\File1.txt", "Folder\\File2.rtf", "Folder2\\File1.txt", "Folder2\\File2.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsFile(hostFolder_ + "\\share\\dest\\" + name));
  }

  // A UNC name is a full path for the span stream.
  TAbSpanStream stream(archive, 0, mkLocal, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(stream.Size(), 544);
}

TEST_F(UncShare, FreeSpaceIsTheSharesAndItIsNoRemovableDrive) {
  const std::string archive = share_ + "\\set.zip";
  EXPECT_FALSE(IsOnRemovableDrive(archive));
  ULARGE_INTEGER available, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExA((share_ + "\\").c_str(), &available, &total, &totalFree));
  constexpr long long kMax = 2147483647;
  const long long free = FreeSpaceForPath(archive);
  if (available.QuadPart >= static_cast<ULONGLONG>(kMax)) {
    EXPECT_EQ(free, kMax);
  } else {
    // Other programs write to the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(available.QuadPart), 64.0 * 1024 * 1024);
  }
}

}  // namespace
