// What the copy onto an extracted file's target does on Windows: read-only and
// hidden files are replaced, a file held open without sharing is not and fails
// its entry, links (reparse points) are replaced or refused, never written
// through, and a target half written by a failed copy is removed. The copy
// runs by name and from an open temporary file deleted on close, as the
// extraction uses it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "support/AbTempFileStream.h"
#include "tests/common/ZipWriter.h"
#include "tests/windows/WinTestSupport.h"

namespace {

// The copy both ways: by name, and from an open temporary file deleted on
// close (which nobody else can open), whose position it must put back.
bool CopyBothWays(const std::string& source, const std::string& target, bool fromOpenFile) {
  if (!fromOpenFile) return CopyFileOver(source, target);
  std::string content;
  if (!TryReadFile(source, content)) return false;
  TAbTempFileStream temp(true);
  temp.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
  const int64_t position = content.size() / 3;
  temp.SetPosition(position);
  bool finished = false;
  const bool ok = CopyOpenFileOver(
      temp.Handle(), target, [](TFileHandle) {}, finished);
  const DWORD error = GetLastError();
  EXPECT_EQ(temp.Position(), position) << target;
  SetLastError(error);
  return ok;
}

uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

uint64_t LastWriteOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
  return Ticks(data.ftLastWriteTime);
}

class ReplacingTargets : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeScratchFolder("replace");
    ASSERT_FALSE(root_.empty());
    out_ = root_ + "\\out";
    ASSERT_TRUE(CreateDirectoryA(out_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(root_); }

  std::string Put(const std::string& path, const std::string& bytes) {
    EXPECT_TRUE(TryWriteFile(path, bytes)) << path;
    return path;
  }
  std::string Content(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(TryReadFile(path, bytes)) << path;
    return bytes;
  }
  // Extracts an archive of the given entries into out_; the program's output
  // lands in `output`.
  long Extract(const std::vector<testzip::Entry>& entries, std::string& output, const std::string& into = "") {
    const std::string archive = root_ + "\\crafted.zip";
    EXPECT_TRUE(TryWriteFile(archive, testzip::Build(entries)));
    const std::string log = root_ + "\\log.txt";
    const long exitCode = RunProgram(
        {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-o", "-d", into.empty() ? out_ : into, archive}, log);
    TryReadFile(log, output);
    return exitCode;
  }

  std::string root_, out_;
};

TEST_F(ReplacingTargets, ReadOnlyAndHiddenFilesAreReplaced) {
  const std::string source = Put(root_ + "\\source", "new content");
  for (bool fromOpenFile : {false, true}) {
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                             DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
      SCOPED_TRACE(fromOpenFile ? "from an open file" : "by name");
      const std::string target = Put(out_ + "\\target" + std::to_string(attributes), "old");
      ASSERT_TRUE(SetFileAttributesA(target.c_str(), attributes));
      EXPECT_TRUE(CopyBothWays(source, target, fromOpenFile)) << attributes << " error " << GetLastError();
      EXPECT_EQ(Content(target), "new content") << attributes;
      // Left writable for the caller, who applies the attributes it wants.
      EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << attributes;
    }
  }
}

TEST_F(ReplacingTargets, AFileHeldOpenWithoutSharingIsNotReplacedAndKeepsItsAttributes) {
  const std::string source = Put(root_ + "\\source", "new content");
  for (bool fromOpenFile : {false, true}) {
    SCOPED_TRACE(fromOpenFile ? "from an open file" : "by name");
    const std::string target = Put(out_ + "\\locked.txt", "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const HANDLE held =
        CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CopyBothWays(source, target, fromOpenFile));
    EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    CloseHandle(held);
    EXPECT_EQ(Content(target), "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
}

TEST_F(ReplacingTargets, TheOpenFileIsCopiedWholeFromItsStartOverLongerAndNewTargets) {
  // Longer than the copy's buffer, and not a multiple of it.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4099);
  for (const std::string& text : {std::string(), std::string("x"), content}) {
    const std::string source = Put(root_ + "\\source", text);
    const std::string longer = Put(out_ + "\\longer", std::string(5 * 1024 * 1024, 'o'));
    for (const std::string& target : {out_ + "\\fresh", longer}) {
      EXPECT_TRUE(CopyBothWays(source, target, true)) << target << " error " << GetLastError();
      EXPECT_TRUE(Content(target) == text) << target << ": " << text.size() << " bytes expected";
      DeleteFileA(target.c_str());
    }
  }
}

TEST_F(ReplacingTargets, OnlyANewTargetIsFinishedThroughTheHandleThatWroteIt) {
  TAbTempFileStream temp(true);
  temp.WriteBuffer("content", 7);
  FILETIME stamp = {};
  stamp.dwHighDateTime = 0x01C08D6E;  // in 2001
  int calls = 0;
  const auto finish = [&](TFileHandle target) {
    ++calls;
    EXPECT_TRUE(SetFileTime(reinterpret_cast<HANDLE>(target), nullptr, nullptr, &stamp));
  };
  bool finished = false;
  const std::string fresh = out_ + "\\fresh";
  ASSERT_TRUE(CopyOpenFileOver(temp.Handle(), fresh, finish, finished));
  EXPECT_TRUE(finished);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(LastWriteOf(fresh), Ticks(stamp));

  const std::string existing = Put(out_ + "\\existing", "old");
  ASSERT_TRUE(CopyOpenFileOver(temp.Handle(), existing, finish, finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Content(existing), "content");
  // Without a finisher, a new target is left for the caller as well.
  ASSERT_TRUE(CopyOpenFileOver(temp.Handle(), out_ + "\\plain", {}, finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(Content(out_ + "\\plain"), "content");
}

TEST_F(ReplacingTargets, ACopyThatFailsHalfWayRemovesTheTargetItWrote) {
  // A source that can be described but not read fails the copy after the
  // target was opened and emptied.
  const std::string source = Put(root_ + "\\source", "new content");
  const HANDLE unreadable = CreateFileA(source.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(unreadable, INVALID_HANDLE_VALUE);
  const std::string readOnly = Put(out_ + "\\read-only", "old");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  for (const std::string& target : {out_ + "\\fresh", Put(out_ + "\\existing", "old"), readOnly}) {
    bool finished = true;
    EXPECT_FALSE(CopyOpenFileOver(reinterpret_cast<TFileHandle>(unreadable), target, {}, finished)) << target;
    EXPECT_NE(GetLastError(), 0u) << target;
    EXPECT_FALSE(finished) << target;
    EXPECT_FALSE(IsFile(target)) << target;
  }
  CloseHandle(unreadable);

  // A finisher that fails takes its new target with it.
  TAbTempFileStream temp(true);
  temp.WriteBuffer("content", 7);
  bool finished = false;
  EXPECT_THROW(
      CopyOpenFileOver(
          temp.Handle(), out_ + "\\fresh", [](TFileHandle) { throw std::runtime_error("finishing failed"); }, finished),
      std::runtime_error);
  EXPECT_FALSE(IsFile(out_ + "\\fresh"));
  EXPECT_TRUE(NamesIn(out_).empty());
}

TEST_F(ReplacingTargets, TheSourceItselfAndFoldersAreRefusedAndKeptAsTheyWere) {
  const std::string source = Put(out_ + "\\source", "content");
  // Open as widely shared as can be, so that only the copy's own check stops it.
  const HANDLE shared =
      CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CreateDirectoryA((out_ + "\\folder").c_str(), nullptr));
  Put(out_ + "\\folder\\kept", "kept");
  bool finished = false;
  for (const std::string& target : {source, out_ + "\\.\\source", out_ + "\\folder"})
    EXPECT_FALSE(CopyOpenFileOver(reinterpret_cast<TFileHandle>(shared), target, {}, finished)) << target;
  CloseHandle(shared);
  EXPECT_EQ(Content(source), "content");
  EXPECT_EQ(Content(out_ + "\\folder\\kept"), "kept");
}

TEST_F(ReplacingTargets, OrvadeZipGivesNewAndReplacedFilesTheEntrysDateAndAttributes) {
  testzip::Entry fresh = testzip::Stored("fresh.txt", "fresh");
  fresh.ExternalAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  testzip::Entry replaced = testzip::Stored("replaced.txt", "replaced");
  replaced.ExternalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  const std::string old = Put(out_ + "\\replaced.txt", "old content, longer than the new");
  ASSERT_TRUE(SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string output;
  ASSERT_EQ(Extract({fresh, replaced}, output), 0) << output;

  // The entries' time, 2001-02-03 04:00:00, is local time.
  SYSTEMTIME local = {};
  local.wYear = 2001;
  local.wMonth = 2;
  local.wDay = 3;
  local.wHour = 4;
  FILETIME localTime, expected;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localTime));
  ASSERT_TRUE(LocalFileTimeToFileTime(&localTime, &expected));
  for (const char* name : {"fresh.txt", "replaced.txt"}) {
    const std::string path = out_ + "\\" + name;
    EXPECT_EQ(LastWriteOf(path), Ticks(expected)) << name;
  }
  EXPECT_EQ(Content(out_ + "\\fresh.txt"), "fresh");
  constexpr DWORD kSeen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(GetFileAttributesA((out_ + "\\fresh.txt").c_str()) & kSeen, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(Content(old), "replaced");
  EXPECT_EQ(GetFileAttributesA(old.c_str()) & kSeen, DWORD{FILE_ATTRIBUTE_READONLY});
}

TEST_F(ReplacingTargets, OrvadeZipFailsAnEntryWhoseTargetIsHeldOpenOrIsAFolder) {
  const std::string locked = Put(out_ + "\\locked.txt", "old locked");
  ASSERT_TRUE(CreateDirectoryA((out_ + "\\folder.txt").c_str(), nullptr));
  Put(out_ + "\\folder.txt\\kept", "kept");
  const std::string readOnly = Put(out_ + "\\read-only.txt", "old read-only");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string stayReadOnly = Put(out_ + "\\stays-read-only.txt", "old");
  ASSERT_TRUE(SetFileAttributesA(stayReadOnly.c_str(), FILE_ATTRIBUTE_READONLY));

  testzip::Entry archived = testzip::Stored("read-only.txt", "new read-only");
  archived.ExternalAttributes = FILE_ATTRIBUTE_ARCHIVE;  // the package's: writable
  testzip::Entry marked = testzip::Stored("stays-read-only.txt", "new");
  marked.ExternalAttributes = FILE_ATTRIBUTE_READONLY;  // the package's: read-only

  const HANDLE held =
      CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string output;
  const long exitCode =
      Extract({testzip::Stored("locked.txt", "new locked"), testzip::Stored("folder.txt", "new folder"), archived,
               marked, testzip::Stored("fine.txt", "fine")},
              output);
  CloseHandle(held);
  SCOPED_TRACE("orvade-zip output:\n" + output);

  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(output.find("locked.txt: Error Moving File "), std::string::npos);
  EXPECT_NE(output.find(" to " + locked), std::string::npos);
  EXPECT_NE(output.find("folder.txt: Error Moving File "), std::string::npos);
  EXPECT_EQ(Content(locked), "old locked");
  EXPECT_EQ(Content(out_ + "\\folder.txt\\kept"), "kept");
  // Read-only files are replaced; the package's attributes apply afterwards.
  EXPECT_EQ(Content(readOnly), "new read-only");
  EXPECT_EQ(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Content(stayReadOnly), "new");
  EXPECT_NE(GetFileAttributesA(stayReadOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Content(out_ + "\\fine.txt"), "fine");
  SetFileAttributesA(stayReadOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

#ifdef ORVADE_WIN_PLANTED_LINKS
// Links planted by the host before this program starts (Wine cannot make
// reparse points itself; it shows a host link to a folder as one):
// base\dirlink and base\target.txt both lead to the folder outside.
TEST(PlantedLinks, ToFoldersAreRefusedAmongTheFoldersAndAtTheTarget) {
  const std::string planted = NativePath(ORVADE_WIN_PLANTED_LINKS);
  const std::string base = planted + "\\base", outside = planted + "\\outside";
  if (!IsLink(base + "\\dirlink") || !IsLink(base + "\\target.txt"))
    GTEST_SKIP() << "no links planted in " << planted << " (run through CTest)";
  EXPECT_EQ(FirstLinkBelow(base, base + "\\dirlink\\sub"), base + "\\dirlink");

  const std::string root = MakeScratchFolder("links");
  const std::string archive = root + "\\crafted.zip";
  ASSERT_TRUE(TryWriteFile(
      archive, testzip::Build({testzip::Stored("dirlink/x.txt", "x"), testzip::Stored("dirlink/new/y.txt", "y"),
                               testzip::Stored("target.txt", "new target")})));
  const std::string log = root + "\\log.txt";
  const long exitCode = RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-o", "-d", base, archive}, log);
  std::string output;
  TryReadFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);
  RemoveTree(root);

  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(
      output.find("dirlink/x.txt: Cannot extract file - the output path goes through a link: " + base + "\\dirlink"),
      std::string::npos);
  EXPECT_NE(output.find("dirlink/new/y.txt: Cannot extract file - the output path goes through a link"),
            std::string::npos);
  // A link to a folder at the target's name is refused like a folder.
  EXPECT_NE(output.find("target.txt: Error Moving File "), std::string::npos);
  EXPECT_TRUE(IsLink(base + "\\target.txt"));
  // Nothing written through the links, nothing removed where they lead.
  EXPECT_TRUE(IsFolder(outside));
  EXPECT_TRUE(NamesIn(outside).empty());
}
#endif

}  // namespace
