// Temporary files come from the system's service (GetTempPathA and
// GetTempFileNameA) with the prefix "VMS", and none stays behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "platform/TempFiles.h"
#include "support/AbTempFileStream.h"
#include "support/AbUtils.h"
#include "tests/common/BitWriter.h"
#include "tests/common/ZipWriter.h"
#include "tests/windows/WinTestSupport.h"

namespace {

std::string Upper(std::string text) {
  CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The folder part of a file name, without its separator.
std::string FolderOf(const std::string& name) { return name.substr(0, name.find_last_of('\\')); }
std::string BaseOf(const std::string& name) { return name.substr(name.find_last_of('\\') + 1); }

// A Deflate64 entry of almost 4 GiB of zeros from a few hundred kilobytes: one
// fixed-code block of a literal zero, then 65,000 copies of 65,538 bytes at
// distance 1. Even on a busy machine the process is killed long before it is
// done; its CRC-32 is left at 0, as the check is never reached.
testzip::Entry LongDeflate64Entry(const std::string& name) {
  constexpr uint32_t kCopies = 65000;
  testcommon::BitWriter out;
  out.Put(1, 1);         // the last block
  out.Put(1, 2);         // fixed codes
  out.PutCode(0x30, 8);  // literal 0
  for (uint32_t i = 0; i < kCopies; ++i) {
    out.PutCode(0xC5, 8);  // code 285: in Deflate64, length 3 plus 16 extra bits
    out.Put(0xFFFF, 16);
    out.PutCode(0, 5);  // distance 1
  }
  out.PutCode(0, 7);  // end of block (code 256)
  testzip::Entry e;
  e.Name = name;
  e.Payload = out.Bytes();
  e.Method = 9;
  e.UnpackedSize = 1 + kCopies * 65538u;
  return e;
}

// Points the system's temporary folder (TMP, then TEMP) at a private folder
// for the test's life, so that leftovers are seen and other tests do not interfere.
class TempFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeScratchFolder("temp");
    ASSERT_FALSE(root_.empty());
    temp_ = root_ + "\\tmp";
    ASSERT_TRUE(CreateDirectoryA(temp_.c_str(), nullptr));
    SaveVariable("TMP", savedTmp_);
    SaveVariable("TEMP", savedTemp_);
    SetEnvironmentVariableA("TMP", (temp_ + "\\").c_str());
    SetEnvironmentVariableA("TEMP", (temp_ + "\\").c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("TMP", savedTmp_.c_str());
    SetEnvironmentVariableA("TEMP", savedTemp_.c_str());
    RemoveTree(root_);
  }
  static void SaveVariable(const char* name, std::string& saved) {
    char value[MAX_PATH + 1] = {};
    GetEnvironmentVariableA(name, value, sizeof value);
    saved = value;
  }

  std::string root_, temp_, savedTmp_, savedTemp_;
};

TEST_F(TempFilesTest, SystemFolderIsTheOneTheSystemNames) { EXPECT_EQ(Upper(SystemTempFolder()), Upper(temp_)); }

TEST_F(TempFilesTest, UniqueFilesAreCreatedWithThePrefix) {
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string name = CreateTempFile();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(Upper(FolderOf(name)), Upper(temp_));
    EXPECT_EQ(Upper(BaseOf(name)).substr(0, 3), "VMS");
    EXPECT_EQ(Upper(BaseOf(name)).substr(BaseOf(name).size() - 4), ".TMP");
    std::string content = "x";
    ASSERT_TRUE(TryReadFile(name, content));
    EXPECT_EQ(content, "");  // created, and empty
    names.insert(Upper(name));
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(NamesIn(temp_, "VMS*").size(), 3u);
}

TEST_F(TempFilesTest, AnExistingFolderIsUsedAndAMissingOneFallsBackToTheSystemFolder) {
  const std::string own = root_ + "\\own";
  ASSERT_TRUE(CreateDirectoryA(own.c_str(), nullptr));
  const std::string inOwn = TempFileNameIn(own, true);
  EXPECT_EQ(Upper(FolderOf(inOwn)), Upper(own));
  EXPECT_TRUE(IsFile(inOwn));

  const std::string fallback = TempFileNameIn(root_ + "\\missing", true);
  EXPECT_EQ(Upper(FolderOf(fallback)), Upper(temp_));
  EXPECT_TRUE(IsFile(fallback));
  EXPECT_FALSE(IsFolder(root_ + "\\missing"));
}

TEST_F(TempFilesTest, TheFixedNameIsFormedButNotCreated) {
  const std::string name = TempFileNameIn(temp_, false);
  EXPECT_EQ(Upper(name), Upper(temp_ + "\\VMS1.tmp"));
  EXPECT_FALSE(IsFile(name));
  EXPECT_TRUE(NamesIn(temp_).empty());
}

TEST_F(TempFilesTest, TheTemporaryStreamRemovesItsFileOnEveryWayOut) {
  std::string name;
  {
    TAbTempFileStream stream(true);
    name = stream.FileName();
    EXPECT_EQ(Upper(FolderOf(name)), Upper(temp_));
    EXPECT_EQ(Upper(BaseOf(name)).substr(0, 3), "VMS");
    stream.WriteBuffer("data", 4);
    EXPECT_TRUE(IsFile(name));
  }
  EXPECT_FALSE(IsFile(name));

  try {
    TAbTempFileStream stream(true);
    name = stream.FileName();
    stream.WriteBuffer("data", 4);
    throw std::runtime_error("a failure while the file is open");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(IsFile(name));
  EXPECT_TRUE(NamesIn(temp_).empty());
}

TEST_F(TempFilesTest, FailedExtractionsLeaveNoTemporaryFile) {
  // A wrong password, an undecodable entry and an entry that would leave the
  // target folder: each fails inside the extraction, after its temporary file
  // was made.
  struct Case {
    const char* archive;
    const char* password;
    long exitCode;
  };
  const Case cases[] = {
      {"generated\\infozip\\infozip-zipcrypto-deflate.zip", "wrong", 1},
      {"generated\\7zip\\7z-zipcrypto-deflate64.zip", "wrong", 1},
      {"fetched\\sharpcompress\\Zip.Evil.zip", nullptr, 1},
      {"generated\\infozip\\infozip-deflate-9.zip", nullptr, 0},  // and one that succeeds
  };
  const std::string fixtures = NativePath(ORVADE_WIN_FIXTURES_DIR);
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string target = root_ + "\\out" + std::to_string(++run);
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    std::vector<std::string> command = {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract"};
    if (c.password) command.insert(command.end(), {"-p", c.password});
    command.insert(command.end(), {"-d", target, fixtures + "\\" + c.archive});
    const long exitCode = RunProgram(command, root_ + "\\log.txt");
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_TRUE(NamesIn(temp_).empty()) << NamesIn(temp_).size() << " files left";
  }
}

TEST_F(TempFilesTest, AnExtractionKilledWhileDecodingLeavesTheTargetFolderAsItWas) {
  const std::string archive = root_ + "\\large.zip";
  ASSERT_TRUE(TryWriteFile(archive, testzip::Build({LongDeflate64Entry("large.bin")})));
  const std::string target = root_ + "\\out";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(TryWriteFile(target + "\\large.bin", "the installed file"));

  // The program inherits this process's TMP and TEMP, which name temp_.
  std::string commandLine;
  for (const std::string& argument : {NativePath(ORVADE_WIN_ORVADE_ZIP), std::string("extract"), std::string("-o"),
                                      std::string("-d"), target, archive})
    commandLine += '"' + argument + "\" ";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(
      CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  // Killed as soon as the entry's file, beside its target, holds decoded data.
  bool caught = false;
  while (!caught && WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((target + "\\.~orvade-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    caught = found.nFileSizeLow != 0 || found.nFileSizeHigh != 0;
    FindClose(search);
  }
  if (caught) TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(caught) << "the extraction ended before its file was seen";

  // The system closes the killed process's handles, and so deletes the file
  // marked for deletion, on its own time.
  std::vector<std::string> left = NamesIn(target);
  for (int wait = 0; wait < 100 && left.size() != 1; ++wait) {
    Sleep(50);
    left = NamesIn(target);
  }
  EXPECT_EQ(left, std::vector<std::string>{"large.bin"});
  std::string content;
  EXPECT_TRUE(TryReadFile(target + "\\large.bin", content));
  EXPECT_EQ(content, "the installed file");
  EXPECT_TRUE(NamesIn(temp_).empty());
}

}  // namespace
