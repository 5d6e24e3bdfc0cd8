// What the copy onto an extracted file's target does on Windows: read-only and
// hidden files are replaced, a file held open without sharing is not and fails
// its entry, and links (reparse points) are replaced or refused, never
// written through.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "tests/extract/TestZipBuilder.h"
#include "tests/windows/WinTestSupport.h"

namespace {

class ReplacingTargets : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeScratchFolder("orvade-replace");
    ASSERT_FALSE(root_.empty());
    out_ = root_ + "\\out";
    ASSERT_TRUE(CreateDirectoryA(out_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(root_); }

  std::string Put(const std::string& path, const std::string& bytes) {
    EXPECT_TRUE(WriteWholeFile(path, bytes)) << path;
    return path;
  }
  std::string Content(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
  }
  // Extracts an archive of the given entries into out_; the program's output
  // lands in `output`.
  long Extract(const std::vector<testzip::Entry>& entries, std::string& output,
               const std::string& into = "") {
    const std::string archive = root_ + "\\crafted.zip";
    EXPECT_TRUE(WriteWholeFile(archive, testzip::Build(entries)));
    const std::string log = root_ + "\\log.txt";
    const long exitCode = RunProgram(
        {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", into.empty() ? out_ : into, archive},
        log);
    ReadWholeFile(log, output);
    return exitCode;
  }

  std::string root_, out_;
};

TEST_F(ReplacingTargets, ReadOnlyAndHiddenFilesAreReplaced) {
  const std::string source = Put(root_ + "\\source", "new content");
  for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                           DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
    const std::string target = Put(out_ + "\\target" + std::to_string(attributes), "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), attributes));
    EXPECT_TRUE(CopyFileOver(source, target)) << attributes << " error " << GetLastError();
    EXPECT_EQ(Content(target), "new content") << attributes;
  }
}

TEST_F(ReplacingTargets, AFileHeldOpenWithoutSharingIsNotReplacedAndKeepsItsAttributes) {
  const std::string source = Put(root_ + "\\source", "new content");
  const std::string target = Put(out_ + "\\locked.txt", "old");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CopyFileOver(source, target));
  EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  CloseHandle(held);
  EXPECT_EQ(Content(target), "old");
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

  const HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string output;
  const long exitCode = Extract({testzip::Stored("locked.txt", "new locked"),
                                 testzip::Stored("folder.txt", "new folder"), archived, marked,
                                 testzip::Stored("fine.txt", "fine")},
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

  const std::string root = MakeScratchFolder("orvade-links");
  const std::string archive = root + "\\crafted.zip";
  ASSERT_TRUE(WriteWholeFile(archive, testzip::Build({testzip::Stored("dirlink/x.txt", "x"),
                                                      testzip::Stored("dirlink/new/y.txt", "y"),
                                                      testzip::Stored("target.txt", "new target")})));
  const std::string log = root + "\\log.txt";
  const long exitCode =
      RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", base, archive}, log);
  std::string output;
  ReadWholeFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);
  RemoveTree(root);

  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(output.find("dirlink/x.txt: Cannot extract file - the output path goes through a link: " +
                        base + "\\dirlink"),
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
