// File utilities on POSIX paths and permissions (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Assertions.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

using testcommon::ThrowsWithMessage;

// Keeps the permission, set-ID and sticky bits and drops the file type. stat follows symbolic
// links, so a link's name would give the mode of its target. If stat fails, the check is recorded
// and the result is 0.
mode_t ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

}  // namespace

TEST(ForceFolderChain, CreatesTheMissingFoldersOutermostFirst) {
  testcommon::TempFolder scratch;
  ASSERT_TRUE(CreateDir(scratch / "t"));
  // Two levels are absent, and v can only be made once u exists.
  ForceFolderChain(scratch / "t/u/v");
  EXPECT_TRUE(IsExistingFolder(scratch / "t/u"));
  EXPECT_TRUE(IsExistingFolder(scratch / "t/u/v"));
  // An existing chain, and one given with a trailing separator, are fine.
  EXPECT_NO_THROW(ForceFolderChain(scratch / "t/u/v"));
  EXPECT_NO_THROW(ForceFolderChain(scratch / "t/w/"));
  EXPECT_TRUE(IsExistingFolder(scratch / "t/w"));
}

TEST(ForceFolderChain, CreatesTheFirstFolderOfARelativePath) {
  testcommon::TempFolder scratch;
  // The current folder belongs to the whole process, so it has to be put back for later tests. The
  // checks in between use EXPECT, which lets the test run on to the second chdir even when one of
  // them fails.
  const std::string previous = CurrentFolder();
  ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
  EXPECT_NO_THROW(ForceFolderChain("rel/deeper"));
  EXPECT_TRUE(IsExistingFolder(scratch / "rel/deeper"));
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST(ForceFolderChain, AFolderThatCannotBeMadeRaisesInOutError) {
  testcommon::TempFolder scratch;
  WriteFile(scratch / "file", "x");
  // Two ways to fail: a plain file stands where a folder is needed, and /proc does not let
  // ordinary folders be created.
  for (const std::string& path : {scratch / "file/sub", std::string("/proc/orvade-no-such/dir")}) {
    try {
      ForceFolderChain(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const EInOutError& e) {
      EXPECT_NE(e.ErrorCode, 0) << path;
      EXPECT_NE(e.Message.find("Cannot create folder"), std::string::npos) << e.Message;
      TAbErrorClass errorClass;
      int32_t code;
      // Classifying the exception must keep the system's error code as well as the error class.
      ClassifyError(e, errorClass, code);
      EXPECT_EQ(errorClass, ecInOutError);
      EXPECT_EQ(code, e.ErrorCode);
    }
  }
}

TEST(IsExistingFolder, Cases) {
  testcommon::TempFolder scratch;
  WriteFile(scratch / "file", "x");
  EXPECT_TRUE(IsExistingFolder(scratch.Path()));
  EXPECT_FALSE(IsExistingFolder(scratch / "file"));
  EXPECT_FALSE(IsExistingFolder(scratch / "missing"));
  EXPECT_FALSE(IsExistingFolder(scratch.Path() + "/*"));
  EXPECT_FALSE(IsExistingFolder(""));
}

TEST(TempFiles, CreatedUniqueInTheGivenOrTheSystemFolder) {
  testcommon::TempFolder scratch;
  std::set<std::string> names;
  for (int k = 0; k < 50; ++k) {
    const std::string name = CreateTempFile(scratch.Path());
    ASSERT_FALSE(name.empty());
    // rfind with a start of 0 can only match at index 0, so this tests the prefix.
    EXPECT_EQ(name.rfind(scratch.Path() + "/VMS", 0), 0u) << name;
    EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(SizeOfFile(name), 0);
    names.insert(name);
  }
  // The set drops duplicates, so 50 entries mean 50 different names. Each file stays on disk while
  // the next is made, so a new name must also avoid the existing files.
  EXPECT_EQ(names.size(), 50u);

  // A folder that does not exist means the system's temporary folder.
  const std::string fallback = TempFileNameIn(scratch / "missing", true);
  ASSERT_FALSE(fallback.empty());
  EXPECT_TRUE(FileExists(fallback));
  EXPECT_EQ(fallback.find(scratch / "missing"), std::string::npos);
  // This file lies outside the scratch folder, so the test deletes it itself.
  EXPECT_TRUE(RemoveFile(fallback));

  // Without create: the fixed name, and nothing on disk.
  const std::string fixed = TempFileNameIn(scratch.Path(), false);
  EXPECT_EQ(fixed, scratch / "VMS1.TMP");
  EXPECT_FALSE(FileExists(fixed));
}

TEST(SizeOfFile, FindsFilesByNameOrWildcard) {
  testcommon::TempFolder scratch;
  WriteFile(scratch / "data.bin", std::string(1234, 'x'));
  EXPECT_EQ(SizeOfFile(scratch / "data.bin"), 1234);
  EXPECT_EQ(SizeOfFile(scratch / "*.bin"), 1234);
  // A file that is not found gives -1, which keeps it apart from an empty file, whose size is 0.
  EXPECT_EQ(SizeOfFile(scratch / "missing.bin"), -1);
  EXPECT_EQ(SizeOfFile(scratch / "*.none"), -1);
}

TEST(SetFileDosDate, SetsTheLocalLastWriteTime) {
  testcommon::TempFolder scratch;
  const std::string name = scratch / "dated";
  WriteFile(name, "x");
  // The DOS format stores seconds in steps of two, so the test uses an even value; 45 would come
  // back as 44. A result of 0 means success.
  EXPECT_EQ(SetFileDosDate(name, PackDosDateTime({2003, 7, 14, 9, 30, 44})), 0);
  TLocalDateTime when;
  ASSERT_TRUE(GetFileLastWriteLocal(name, when));
  EXPECT_EQ(when.Year, 2003);
  EXPECT_EQ(when.Month, 7);
  EXPECT_EQ(when.Day, 14);
  EXPECT_EQ(when.Hour, 9);
  EXPECT_EQ(when.Minute, 30);
  EXPECT_EQ(when.Second, 44);

  EXPECT_NE(SetFileDosDate(scratch / "missing", PackDosDateTime({2003, 7, 14, 9, 30, 44})), 0);
  EXPECT_NE(SetFileDosDate(name, 0), 0);  // no such date: the file keeps its time
  ASSERT_TRUE(GetFileLastWriteLocal(name, when));
  EXPECT_EQ(when.Year, 2003);
}

TEST(SetFileAttrs, ReadOnlyAndUnixModes) {
  testcommon::TempFolder scratch;
  const std::string name = scratch / "attrs";
  WriteFile(name, "x");
  chmod(name.c_str(), 0644);

  SetFileAttrs(name, 0x01);  // FAT read-only
  // Read-only must clear the write bits of owner, group and others alike.
  EXPECT_EQ(ModeOf(name) & 0222, 0u);
  SetFileAttrs(name, 0x20);  // FAT archive bit only: writable again
  EXPECT_NE(ModeOf(name) & 0200, 0u);

  // The upper 16 bits hold the Unix mode and the low byte the FAT attributes. 0100755 is the
  // regular-file type 0100000 plus the permissions 0755.
  SetFileAttrs(name, (0100755u << 16) | 0x20);  // made on Unix: rwxr-xr-x
  EXPECT_EQ(ModeOf(name), 0755u);
  SetFileAttrs(name, (0107777u << 16));  // set-user-ID, set-group-ID and sticky are dropped
  EXPECT_EQ(ModeOf(name), 0777u);
  // 0644 without the write bits 0222 leaves 0444.
  SetFileAttrs(name, (0100644u << 16) | 0x01);  // read-only wins over the mode's write bits
  EXPECT_EQ(ModeOf(name), 0444u);

  // A symbolic link is not followed.
  const std::string target = scratch / "target";
  WriteFile(target, "t");
  chmod(target.c_str(), 0600);
  ASSERT_EQ(symlink(target.c_str(), (scratch / "link").c_str()), 0);
  // Following the link would turn the target's 0600 into 0777.
  SetFileAttrs(scratch / "link", 0100777u << 16);
  EXPECT_EQ(ModeOf(target), 0600u);
}

TEST(FlushFileToDisk, RaisesTheSystemErrorForABadHandle) {
  try {
    // No open file has descriptor -1, so the system call fails and its error code must arrive in
    // the exception.
    FlushFileToDisk(-1);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, EBADF);
  }
}

TEST(ShortPathOf, RebuildsAnExistingPathAndNamesWhatIsMissing) {
  testcommon::TempFolder scratch;
  ForceFolderChain(scratch / "a/b");
  WriteFile(scratch / "a/b/file.txt", "x");
  // The path comes back unchanged here, as these names have no separate short form.
  EXPECT_EQ(ShortPathOf(scratch / "a/b/file.txt"), scratch / "a/b/file.txt");
  // A folder that is not there and a last part that is not there raise different exceptions. The
  // first carries error code 0, so callers cannot read a system error from it.
  EXPECT_TRUE(ThrowsWithMessage<EAbException>([&] { ShortPathOf(scratch / "a/missing/file.txt"); }, "Path not found",
                                              [&](const EAbException& e) { EXPECT_EQ(e.ErrorCode, 0); }))
      << "no error for a missing folder";
  EXPECT_THROW(ShortPathOf(scratch / "a/b/missing.txt"), EAbFileNotFound);
}

TEST(CollectFiles, FindsMatchingFilesAndRecurses) {
  testcommon::TempFolder scratch;
  ForceFolderChain(scratch / "sub/deeper");
  for (const char* name : {"a.txt", "b.dat", "sub/c.txt", "sub/deeper/d.txt", "sub/deeper/e.bin"})
    WriteFile(scratch / name, "x");

  std::vector<std::string> flat;
  // The attribute mask leaves folders out of the results, and the last argument turns recursion on
  // or off.
  CollectFiles(scratch / "*.txt", faAnyFile & ~faDirectory, flat, false);
  EXPECT_EQ(flat, std::vector<std::string>{scratch / "a.txt"});

  std::vector<std::string> deep;
  CollectFiles(scratch / "*.txt", faAnyFile & ~faDirectory, deep, true);
  const std::set<std::string> found(deep.begin(), deep.end());
  // The search enters sub and deeper although neither name matches *.txt: the mask selects files,
  // not the folders to search. Comparing sets leaves the order of the results open.
  EXPECT_EQ(found, (std::set<std::string>{scratch / "a.txt", scratch / "sub/c.txt", scratch / "sub/deeper/d.txt"}));
  // A set would hide a file listed twice, so the length of the list is checked as well.
  EXPECT_EQ(deep.size(), 3u);
}

TEST(Drives, PosixPathsAreOnOneFixedTree) {
  testcommon::TempFolder scratch;
  EXPECT_EQ(DriveLetterOf(scratch.Path()), 'A');
  EXPECT_FALSE(IsOnRemovableDrive(scratch / "x.zip"));
  // The file itself need not exist. The result is a signed 32-bit number, which cannot hold the
  // free space of a large disk, so the check makes sure that it does not turn negative.
  const int32_t free = FreeSpaceForPath(scratch / "not-yet-there.zip");
  EXPECT_GT(free, 0);
  EXPECT_EQ(FreeSpaceForPath("relative.zip"), -1);  // not a full path
  // There is no volume label to write on this tree, so the call must report an error, which is any
  // value but 0.
  EXPECT_NE(WriteVolumeLabel("LABEL", 'A'), 0);
}

#endif  // _WIN32
