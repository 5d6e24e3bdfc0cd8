// The platform layer's Windows services against the system: code pages,
// folders and names, file times, attributes, searches, copies, handles,
// drives and the running program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileAttributes.h"
#include "platform/FileCopy.h"
#include "platform/FileHandle.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/Process.h"
#include "platform/Stream.h"
#include "support/AbUtils.h"
#include "tests/windows/WinTestSupport.h"

namespace {

// Calls each platform wrapper and compares its answer with a literal value or with what the
// Windows API itself reports. Tests that touch files run in this fixture: SetUp makes a scratch
// folder, Put fills it and TearDown removes the whole tree. Checks that need no files are plain
// tests outside the fixture. The current folder belongs to the whole process, so a test that
// changes it saves it first and puts it back before comparing anything.
class PlatformServices : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeScratchFolder("platform");
    // With an empty root, a name such as "\\a.txt" would land on the root of the current drive. A
    // fatal failure here keeps the test body from running.
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { RemoveTree(root_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "\\" + name;
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(TryWriteFile(path, bytes));
    return path;
  }
  std::string root_;
};

TEST(CodePage, OemNamesBecomeAnsiText) {
  struct Case {
    std::string oem, ansi;
  };
  // The first literals are split because a hex escape takes in every hex digit that follows: the
  // A, D and E of "ADE" would become part of the number. The entry with NULs passes its length,
  // since a string built from a bare literal would end after "a".
  const Case cases[] = {
      {"FA\x87"
       "ADE.TXT",
       "FA\xE7"
       "ADE.TXT"},  // c-cedilla
      {"CAF\x82/R\x82SUM\x82.TXT", "CAF\xE9/R\xE9SUM\xE9.TXT"},
      {"\x8E\x99\x9A", "\xC4\xD6\xDC"},
      {"plain/ascii.txt", "plain/ascii.txt"},
      {std::string("a\0\x87", 3), std::string("a\0\xE7", 3)},  // every byte, NULs too
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OemTextToAnsi(c.oem), c.ansi);
}

TEST_F(PlatformServices, NamesAreExpandedFromTheCurrentFolder) {
  // The test creates none of these folders, so the result has to come from the text alone: ".."
  // drops "b" and "." drops out.
  EXPECT_EQ(ExpandFileName("C:\\a\\b\\..\\c\\.\\d.txt"), "C:\\a\\c\\d.txt");
  char saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
  char longRoot[MAX_PATH + 1] = {};
  // Read back from the system rather than taken from root_, because Windows may report the same
  // folder in another spelling.
  GetCurrentDirectoryA(sizeof longRoot, longRoot);
  const std::string current = CurrentFolder();
  const std::string expanded = ExpandFileName("sub\\x.zip");
  // Restored before the comparisons. Windows does not remove a folder that is some process's
  // current one, so TearDown could not delete root_ otherwise.
  SetCurrentDirectoryA(saved);
  EXPECT_EQ(current, std::string(longRoot));
  EXPECT_EQ(expanded, current + "\\sub\\x.zip");
}

TEST_F(PlatformServices, FilesAndFoldersAreToldApart) {
  const std::string file = Put("file.txt", "1");
  const std::string folder = root_ + "\\folder";
  EXPECT_TRUE(CreateDir(folder));
  EXPECT_FALSE(CreateDir(folder));  // exists already
  // CreateDir makes one level only. The system's error code must still stand when it returns, so
  // that a caller can tell a missing parent from a folder that exists.
  EXPECT_FALSE(CreateDir(root_ + "\\missing\\child"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(folder));
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(RemoveFile(file));
}

TEST_F(PlatformServices, LastWriteTimesAreLocalTimes) {
  const std::string file = Put("dated.txt", "x");
  const TLocalDateTime when{2001, 2, 3, 4, 5, 6};
  // Zero means success for the setters, while the getter returns true for it.
  ASSERT_EQ(SetFileLastWriteLocal(file, when), 0);
  TLocalDateTime read;
  ASSERT_TRUE(GetFileLastWriteLocal(file, read));
  EXPECT_EQ(read.Year, 2001);
  EXPECT_EQ(read.Month, 2);
  EXPECT_EQ(read.Day, 3);
  EXPECT_EQ(read.Hour, 4);
  EXPECT_EQ(read.Minute, 5);
  EXPECT_EQ(read.Second, 6);

  // The packed MS-DOS form goes through the same service (seconds halved).
  ASSERT_EQ(SetFileDosDate(file, (uint32_t((2001 - 1980) << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 3)), 0);
  // The time half is 4 << 11 | 5 << 5 | 3 = 8355. Its low five bits hold 3, which reads back as 3
  // * 2 = 6 seconds; an odd second has no packed form.
  ASSERT_TRUE(GetFileLastWriteLocal(file, read));
  EXPECT_EQ(read.Second, 6);

  // Month 13 and day 40 do not exist, so the call must report an error code instead of rolling
  // over into the next year.
  EXPECT_NE(SetFileLastWriteLocal(file, TLocalDateTime{2001, 13, 40, 0, 0, 0}), 0);
  EXPECT_NE(SetFileLastWriteLocal(root_ + "\\missing.txt", when), 0);
}

TEST_F(PlatformServices, EntryAttributesKeepOnlyTheFatBits) {
  struct Case {
    uint32_t external;
    DWORD expected;
  };
  // When none of the low bits is set, the expected value is FILE_ATTRIBUTE_NORMAL, which Windows
  // uses for a file without other attributes.
  const Case cases[] = {
      {0x01, FILE_ATTRIBUTE_READONLY},
      {0x20, FILE_ATTRIBUTE_ARCHIVE},
      {0x02 | 0x20, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {0x04, FILE_ATTRIBUTE_SYSTEM},
      // Unix mode 0100644 in the high half: no Windows bit comes from it.
      {0x81A40000u, FILE_ATTRIBUTE_NORMAL},
      {0x81A40000u | 0x01, FILE_ATTRIBUTE_READONLY},
  };
  const std::string file = Put("attributes.txt", "x");
  // The cases share one file, so the order matters: the first leaves it read-only, and the second
  // passes only if the new attributes replace the old ones instead of being added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.external);
    EXPECT_EQ(SetEntryAttributes(file, c.external), 0);
    // Wine shows every file with the archive bit and keeps no other bits than
    // these three, so only they are compared.
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & kept, c.expected & kept);
  }
  // The last case leaves the file read-only, and DeleteFile refuses such files.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(SetEntryAttributes(root_ + "\\missing.txt", 0x20), 0);
}

TEST_F(PlatformServices, SearchesFilterByAttributes) {
  Put("a.txt", "12345");
  const std::string hidden = Put("b.txt", "1");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  Put("c.dat", "1");
  CreateDirectoryA((root_ + "\\d.txt").c_str(), nullptr);

  // The ";" after each name marks where it ends, so the checks below can search for a whole ending
  // such as "b.txt;".
  const auto names = [](const std::vector<TSearchEntry>& found) {
    std::string joined;
    for (const TSearchEntry& entry : found) joined += entry.Name + ";";
    return joined;
  };
  // With no attributes asked for, the hidden b.txt and the folder d.txt are left out although both
  // match the pattern.
  std::vector<TSearchEntry> plain = FindEntries(root_ + "\\*.txt", 0);
  EXPECT_EQ(names(plain), "a.txt;");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].Size, 5);
  EXPECT_FALSE(plain[0].Attr & faDirectory);

  std::string all = names(FindEntries(root_ + "\\*.txt", faHidden | faDirectory));
  // Looked up one by one, since the order of the results is up to the file system.
  EXPECT_NE(all.find("b.txt;"), std::string::npos);
  EXPECT_NE(all.find("d.txt;"), std::string::npos);
  // This one search rules out both "." and "..", because "..;" also contains ".;".
  EXPECT_EQ(names(FindEntries(root_ + "\\*.*", faDirectory)).find(".;"), std::string::npos);

  TSearchEntry first;
  EXPECT_TRUE(FindFirstEntry(root_ + "\\c.dat", faAnyFile, first));
  EXPECT_EQ(first.Name, "c.dat");
  EXPECT_FALSE(FindFirstEntry(root_ + "\\none.*", faAnyFile, first));
  EXPECT_EQ(SizeOfFile(root_ + "\\a.txt"), 5);
  // -1 stands for a missing file, since 0 is the size of an empty one.
  EXPECT_EQ(SizeOfFile(root_ + "\\none.txt"), -1);
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PlatformServices, CopiesReplaceTheTarget) {
  const std::string source = Put("source.bin", std::string("new\0content", 11));
  // At 26 bytes this is longer than the 11 of the source, so a copy that did not cut the target
  // would leave old text at the end.
  const std::string target = Put("target.bin", "old content that is longer");
  ASSERT_TRUE(CopyFileOver(source, target));
  std::string copied;
  ASSERT_TRUE(TryReadFile(target, copied));
  EXPECT_EQ(copied, std::string("new\0content", 11));

  // A missing source has to be noticed before the target is emptied: it still holds its 11 bytes
  // afterwards.
  EXPECT_FALSE(CopyFileOver(root_ + "\\missing.bin", target));
  ASSERT_TRUE(TryReadFile(target, copied));
  EXPECT_EQ(copied.size(), 11u);

  // A copy onto the source itself is refused and leaves the file intact.
  EXPECT_FALSE(CopyFileOver(target, target));
  // The same file under another spelling, so comparing the two path strings would not be enough.
  EXPECT_FALSE(CopyFileOver(target, root_ + "\\.\\target.bin"));
  ASSERT_TRUE(TryReadFile(target, copied));
  EXPECT_EQ(copied, std::string("new\0content", 11));
}

TEST_F(PlatformServices, RawHandlesReadWriteSeekAndFlush) {
  const std::string name = root_ + "\\handle.bin";
  TFileHandle handle = FileCreate(name);
  ASSERT_NE(handle, InvalidFileHandle);
  EXPECT_EQ(FileWrite(handle, "0123456789", 10), 10);
  EXPECT_TRUE(FileFlush(handle));
  FlushFileToDisk(handle);  // raises on failure
  // Four back from the end of ten bytes is position 6, counted from the start.
  EXPECT_EQ(FileSeek(handle, -4, soFromEnd), 6);
  char buffer[8] = {};
  // Eight bytes are asked for but only four remain; a short count at the end of the file is not an
  // error.
  EXPECT_EQ(FileRead(handle, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // 7 is not a valid seek origin, and the failure comes back as -1.
  EXPECT_EQ(FileSeek(handle, 2, 7), -1);
  FileClose(handle);

  handle = FileOpen(name, fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(handle, InvalidFileHandle);
  EXPECT_EQ(FileRead(handle, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  FileClose(handle);
  EXPECT_EQ(FileOpen(root_ + "\\missing.bin", fmOpenRead), InvalidFileHandle);
}

TEST_F(PlatformServices, DrivesAreAskedAboutTheirRoot) {
  // Counts on C: being a fixed disk on the machine that runs the tests.
  EXPECT_EQ(DriveKindOf("C:\\"), dkFixed);
  uint32_t bytesPerSector = 0, sectorsPerCluster = 0;
  uint64_t freeClusters = 0;
  ASSERT_TRUE(DriveGeometry("C:\\", bytesPerSector, sectorsPerCluster, freeClusters));
  EXPECT_GT(bytesPerSector, 0u);
  EXPECT_GT(sectorsPerCluster, 0u);
  // A file about to be created is asked about through its nearest folder.
  EXPECT_GT(FreeBytesAvailable(root_ + "\\not\\yet\\there.zip"), 0);

  EXPECT_FALSE(IsOnRemovableDrive(root_ + "\\a.zip"));
  // The result is a signed 32-bit number, so a large drive must not wrap it below zero, where it
  // could be taken for the -1 of a path without a drive.
  const int32_t free = FreeSpaceForPath(root_ + "\\a.zip");
  EXPECT_GT(free, 0);
  EXPECT_EQ(FreeSpaceForPath("relative.zip"), -1);  // no drive, no UNC prefix
  EXPECT_EQ(DriveLetterOf("C:\\x\\y.zip"), 'C');
}

TEST(Process, TheProgramFolderIsTheExecutablesNotTheCurrentOne) {
  char module[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  const std::string name = ProgramFileName();
  EXPECT_EQ(name, std::string(module));
  const std::string base = name.substr(name.find_last_of('\\') + 1);
  // Case is ignored because Windows may report the file name in another case. The name is fixed
  // here, so renaming the test program means changing this line too.
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, base.c_str(), -1, "test_windows_services.exe", -1),
            CSTR_EQUAL)
      << base;

  char saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  // Moves away from the starting folder, so a result taken from the current folder would differ
  // from the program's.
  SetCurrentDirectoryA("C:\\");
  const std::string folder = ProgramFolder();
  SetCurrentDirectoryA(saved);
  EXPECT_EQ(folder, name.substr(0, name.find_last_of('\\')));
}

TEST(Process, AStartedThreadMakesTheProcessMultiThreadedForGood) {
  std::thread worker([] {});
  // The worker has ended before the question is asked, so the answer cannot depend on a thread
  // that is still running.
  worker.join();
  EXPECT_TRUE(IsMultiThreaded());
  // The lock then really locks, and nests.
  TAbPadLock lock;
  lock.Lock();
  // Taken twice by the same thread: a lock that did not recognise its owner would block here
  // forever. Each Lock needs an Unlock of its own.
  lock.Lock();
  lock.Unlock();
  lock.Unlock();
  lock.Unlock();  // an extra unlock does nothing
  EXPECT_TRUE(IsMultiThreaded());
}

}  // namespace
