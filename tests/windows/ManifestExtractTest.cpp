// orvade-zip.exe extract against every archive of the fixtures' manifest,
// spanned sets and self-extracting archives included: each entry must land
// under the name the system gives it (names made on MS-DOS converted from the
// OEM to the ANSI code page, '/' turned into '\') with the recorded content,
// and no temporary file may be left behind, whether the run succeeds or not.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/windows/FixtureManifest.h"
#include "tests/windows/Sha256.h"
#include "tests/windows/WinTestSupport.h"

namespace {

const std::string& FixturesFolder() {
  static const std::string folder = NativePath(ORVADE_WIN_FIXTURES_DIR);
  return folder;
}

const std::vector<ManifestArchive>& Archives() {
  static const std::vector<ManifestArchive> archives = ReadManifest(FixturesFolder() + "\\MANIFEST.tsv");
  return archives;
}

std::vector<size_t> ArchiveIndexes() {
  std::vector<size_t> indexes(Archives().size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  return indexes;
}

// The on-disk name of an entry as this system's extraction must make it.
std::string ExpectedDiskName(const ManifestEntry& entry) {
  std::string name = entry.name;
  if (entry.MadeOnMsDos() && AreFileApisANSI() && !name.empty())
    OemToCharBuffA(name.data(), name.data(), static_cast<DWORD>(name.size()));
  std::replace(name.begin(), name.end(), '/', '\\');
  while (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

// A name with a ".." component would leave the target folder: it must be refused.
bool LeavesTheFolder(const std::string& diskName) {
  size_t start = 0;
  while (start <= diskName.size()) {
    size_t end = diskName.find('\\', start);
    if (end == std::string::npos) end = diskName.size();
    if (diskName.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool ProducesContent(const ManifestEntry& entry) { return entry.sha256 != "?"; }

class ManifestExtract : public ::testing::TestWithParam<size_t> {
protected:
  static void SetUpTestSuite() {
    root_ = MakeScratchFolder("orvade-manifest");
    ASSERT_FALSE(root_.empty());
    // The program's temporary files go to a folder of this test's own, so
    // that leftovers are seen and nothing else running interferes.
    privateTemp_ = root_ + "\\tmp";
    ASSERT_TRUE(CreateDirectoryA(privateTemp_.c_str(), nullptr));
    SetEnvironmentVariableA("TMP", (privateTemp_ + "\\").c_str());
    SetEnvironmentVariableA("TEMP", (privateTemp_ + "\\").c_str());
  }
  static void TearDownTestSuite() { RemoveTree(root_); }

  static std::string root_;
  static std::string privateTemp_;
};

std::string ManifestExtract::root_;
std::string ManifestExtract::privateTemp_;

TEST(Sha256, GivesTheStandardDigests) {
  // The checker's own digest against published test vectors, across the
  // one-block and two-block padding cases.
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Manifest, DecodesEscapedNames) {
  EXPECT_EQ(DecodeManifestName("FA\\x87ADE.TXT"), "FA\x87" "ADE.TXT");
  EXPECT_EQ(DecodeManifestName("..\\\\..\\\\Temp\\\\evil.txt"), "..\\..\\Temp\\evil.txt");
  EXPECT_EQ(DecodeManifestName("plain/name.txt"), "plain/name.txt");
}

TEST(Manifest, ListsTheFixtureArchives) {
  // 101 archives in the shared fixtures; a short read would silently test less.
  EXPECT_GE(Archives().size(), 100u);
  size_t spanned = 0, selfExtracting = 0;
  for (const ManifestArchive& archive : Archives()) {
    if (archive.path.find("split") != std::string::npos) ++spanned;
    if (archive.path.find("sfx") != std::string::npos) ++selfExtracting;
  }
  EXPECT_GE(spanned, 3u);
  EXPECT_GE(selfExtracting, 2u);
}

TEST_P(ManifestExtract, GivesTheRecordedContents) {
  const ManifestArchive& archive = Archives()[GetParam()];
  SCOPED_TRACE(archive.path);
  const std::string target = root_ + "\\out" + std::to_string(GetParam());
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  const std::string log = root_ + "\\log" + std::to_string(GetParam()) + ".txt";

  std::string archivePath = archive.path;
  std::replace(archivePath.begin(), archivePath.end(), '/', '\\');
  std::vector<std::string> command = {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract"};
  if (!archive.password.empty()) command.insert(command.end(), {"-p", archive.password});
  command.insert(command.end(), {"-d", target, FixturesFolder() + "\\" + archivePath});
  const long exitCode = RunProgram(command, log);
  std::string output;
  ReadWholeFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);

  bool everyEntryExtracts = true;
  for (const ManifestEntry& entry : archive.entries) {
    const std::string diskName = ExpectedDiskName(entry);
    const std::string path = target + "\\" + diskName;
    SCOPED_TRACE(diskName);
    if (LeavesTheFolder(diskName)) {
      everyEntryExtracts = false;
      char full[MAX_PATH * 2] = {};
      GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
      EXPECT_FALSE(IsFile(full)) << "written outside the target folder: " << full;
      continue;
    }
    if (!ProducesContent(entry)) {
      everyEntryExtracts = false;
      continue;
    }
    if (entry.IsFolder()) {
      EXPECT_TRUE(IsFolder(path));
      continue;
    }
    std::string content;
    ASSERT_TRUE(ReadWholeFile(path, content)) << "missing: " << path;
    EXPECT_EQ(static_cast<long long>(content.size()), entry.size);
    EXPECT_EQ(Sha256Hex(content), entry.sha256);
  }
  if (everyEntryExtracts) {
    EXPECT_EQ(exitCode, 0);
  } else {
    // A refused or undecodable entry is reported as such, never as a crash.
    EXPECT_TRUE(exitCode == 1 || exitCode == 2) << "exit code " << exitCode;
  }
  const std::vector<std::string> leftovers = NamesIn(privateTemp_);
  EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " temporary files left, first: " << leftovers.front();
  for (const std::string& name : leftovers) DeleteFileA((privateTemp_ + "\\" + name).c_str());
}

std::string ArchiveTestName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Archives()[info.param].path;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ManifestExtract, ::testing::ValuesIn(ArchiveIndexes()), ArchiveTestName);

}  // namespace
