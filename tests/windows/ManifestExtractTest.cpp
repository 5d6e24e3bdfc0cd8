// orvade-zip.exe extract against every archive of the fixtures' manifest,
// spanned sets and self-extracting archives included: each entry must land
// under the name the system gives it (names made on MS-DOS converted from the
// OEM to the ANSI code page, names flagged as UTF-8 decoded into it, '/' turned
// into '\') with the recorded content, names without an ANSI form and names
// that would leave the target folder are refused, and no temporary file
// stays behind, whether the run succeeds or not.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/extract/TestManifest.h"
#include "tests/extract/TestSha256.h"
#include "tests/windows/WinTestSupport.h"

namespace {

namespace mf = testmanifest;

const std::string& FixturesFolder() {
  static const std::string folder = NativePath(ORVADE_WIN_FIXTURES_DIR);
  return folder;
}

const std::vector<mf::Archive>& Archives() {
  static const std::vector<mf::Archive> archives = mf::Load(FixturesFolder());
  return archives;
}

std::vector<size_t> ArchiveIndexes() {
  std::vector<size_t> indexes(Archives().size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  return indexes;
}

// The on-disk name of an entry as extraction on this system must make it:
// names made on MS-DOS go through the system's OEM-to-ANSI conversion; names
// flagged as UTF-8 are decoded and written in the ANSI code page. False when
// such a name is not UTF-8 or holds a character that the ANSI code page lacks
// (Cyrillic, CJK in code page 1252): the entry must then not be written.
bool ExpectedDiskName(const mf::Entry& entry, std::string& name) {
  name = entry.Stored;
  const bool madeOnDos = entry.Notes.find("host MS-DOS") != std::string::npos;
  const bool utf8 = entry.Notes.find("UTF-8 name flag") != std::string::npos;
  if (madeOnDos && !utf8 && AreFileApisANSI() && !name.empty())
    OemToCharBuffA(name.data(), name.data(), static_cast<DWORD>(name.size()));
  if (utf8 && !name.empty()) {
    const int size = static_cast<int>(name.size());
    std::wstring wide(name.size(), L'\0');
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), size);
    if (wideLength <= 0) return false;
    std::string ansi(name.size() * 2, '\0');
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, ansi.data(),
                                           static_cast<int>(ansi.size()), nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    name = ansi.substr(0, static_cast<size_t>(length));
  }
  std::replace(name.begin(), name.end(), '/', '\\');
  while (!name.empty() && name.back() == '\\') name.pop_back();
  return true;
}

// A name with a ".." component would leave the target folder.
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

class ManifestExtract : public ::testing::TestWithParam<size_t> {
protected:
  static void SetUpTestSuite() {
    root_ = MakeScratchFolder("manifest");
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

TEST(Manifest, ListsTheFixtureArchives) {
  // 101 archives in the shared fixtures; a short read would silently test less.
  EXPECT_GE(Archives().size(), 100u);
  size_t spanned = 0, selfExtracting = 0;
  for (const mf::Archive& archive : Archives()) {
    if (archive.Path.find("split") != std::string::npos) ++spanned;
    if (archive.Path.find("sfx") != std::string::npos) ++selfExtracting;
  }
  EXPECT_GE(spanned, 3u);
  EXPECT_GE(selfExtracting, 2u);
}

TEST_P(ManifestExtract, GivesTheRecordedContents) {
  const mf::Archive& archive = Archives()[GetParam()];
  SCOPED_TRACE(archive.Path);
  const std::string target = root_ + "\\out" + std::to_string(GetParam());
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  const std::string log = root_ + "\\log" + std::to_string(GetParam()) + ".txt";

  std::string archivePath = archive.Path;
  std::replace(archivePath.begin(), archivePath.end(), '/', '\\');
  std::vector<std::string> command = {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract"};
  if (!archive.Password.empty()) command.insert(command.end(), {"-p", archive.Password});
  command.insert(command.end(), {"-d", target, FixturesFolder() + "\\" + archivePath});
  const long exitCode = RunProgram(command, log);
  std::string output;
  TryReadFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);

  if (const mf::KnownFailure* failure = mf::OpenFailure(archive.Path)) {
    EXPECT_EQ(exitCode, 2);
    EXPECT_NE(output.find(failure->Message), std::string::npos);
    EXPECT_TRUE(NamesIn(target).empty());
  } else {
    bool anyFailure = false;
    for (const mf::Entry& entry : archive.Entries) {
      std::string diskName;
      const bool hasAnsiName = ExpectedDiskName(entry, diskName);
      const std::string path = target + "\\" + diskName;
      SCOPED_TRACE(hasAnsiName ? diskName : entry.Stored);
      if (hasAnsiName && LeavesTheFolder(diskName)) {
        anyFailure = true;
        char full[MAX_PATH * 2] = {};
        GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        EXPECT_FALSE(IsFile(full)) << "written outside the target folder: " << full;
        continue;
      }
      const mf::KnownFailure* failure = mf::EntryFailure(archive.Path, entry.Stored);
      if (failure && !failure->OnExtract) continue;  // not selected for extraction
      if (failure) {
        anyFailure = true;
        EXPECT_NE(output.find(failure->Message), std::string::npos);
        continue;
      }
      if (!hasAnsiName) {
        // Refused: neither written under its raw bytes nor anywhere else.
        anyFailure = true;
        std::string raw = entry.Stored;
        std::replace(raw.begin(), raw.end(), '/', '\\');
        EXPECT_FALSE(IsFile(target + "\\" + raw));
        continue;
      }
      if (entry.IsFolder()) {
        EXPECT_TRUE(IsFolder(path));
        continue;
      }
      std::string content;
      ASSERT_TRUE(TryReadFile(path, content)) << "missing: " << path;
      EXPECT_EQ(static_cast<long long>(content.size()), entry.Size);
      EXPECT_EQ(testsha::Sha256Hex(content), entry.Sha256);
    }
    EXPECT_EQ(exitCode, anyFailure ? 1 : 0);
  }
  const std::vector<std::string> leftovers = NamesIn(privateTemp_);
  EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " temporary files left, first: " << leftovers.front();
  for (const std::string& name : leftovers) DeleteFileA((privateTemp_ + "\\" + name).c_str());
}

std::string ArchiveTestName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Archives()[info.param].Path;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ManifestExtract, ::testing::ValuesIn(ArchiveIndexes()), ArchiveTestName);

}  // namespace
