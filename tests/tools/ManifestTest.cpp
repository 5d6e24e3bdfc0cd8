// Every fixture archive, extracted and tested with orvade-zip, must give the
// names, sizes and SHA-256 of the manifest (or fail exactly as listed).
#include <gtest/gtest.h>

#include "tests/extract/TestManifest.h"
#include "tests/extract/TestSha256.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;
namespace mf = testmanifest;

// The option goes right after the command word, so `args` must hold at least that word:
// `{"extract", "-d", ...}` becomes `{"extract", "-p", PASSWORD, "-d", ...}`. An archive without a
// password leaves the arguments unchanged.
std::vector<std::string> WithPassword(const mf::Archive& archive, std::vector<std::string> args) {
  if (!archive.Password.empty()) args.insert(args.begin() + 1, {"-p", archive.Password});
  return args;
}

class ManifestArchive : public testing::TestWithParam<mf::Archive> {};

TEST_P(ManifestArchive, ExtractsToTheManifestContent) {
  const mf::Archive& archive = GetParam();
  const TempFolder out("out"), temp("tmp");
  const RunResult run = RunOrvadeZip(
      WithPassword(archive, {"extract", "-d", out.Path(), std::string(ORVADE_FIXTURES_DIR) + "/" + archive.Path}),
      temp.Path());

  // An archive that cannot be opened fails as a whole with code 2, so its entries are not looked
  // at and nothing may have been written.
  if (const mf::KnownFailure* failure = mf::OpenFailure(archive.Path)) {
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(failure->Message), std::string::npos) << run.Err;
    EXPECT_TRUE(ListTree(out.Path()).empty());
    return;
  }
  bool anyFailure = false;
  for (const mf::Entry& entry : archive.Entries) {
    SCOPED_TRACE(entry.Stored);
    // The name on disk can differ from the stored one; failures are looked up by the stored name,
    // files by the name on disk.
    const std::string path = out / entry.DiskName;
    const mf::KnownFailure* failure = mf::EntryFailure(archive.Path, entry.Stored);
    if (failure && !failure->OnExtract) continue;  // not selected for extraction
    if (failure) {
      anyFailure = true;
      // A failure listed without a message still counts towards the exit code.
      if (!std::string(failure->Message).empty()) {
        EXPECT_NE(run.Err.find(failure->Message), std::string::npos) << run.Err;
      }
      continue;
    }
    if (entry.IsFolder()) {
      EXPECT_TRUE(fs::is_directory(path));
      continue;
    }
    // Stops here if the file is missing, since size and hash would only repeat the same failure.
    ASSERT_TRUE(fs::is_regular_file(path)) << run.Err;
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(static_cast<long long>(bytes.size()), entry.Size);
    EXPECT_EQ(testsha::Sha256Hex(bytes), entry.Sha256);
  }
  EXPECT_EQ(run.ExitCode, anyFailure ? 1 : 0) << run.Err;
  if (!anyFailure) {
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_TRUE(ListTree(temp.Path()).empty()) << "temporary files left behind";
}

TEST_P(ManifestArchive, PassesTheTest) {
  const mf::Archive& archive = GetParam();
  const TempFolder temp("tmp");
  const RunResult run =
      RunOrvadeZip(WithPassword(archive, {"test", std::string(ORVADE_FIXTURES_DIR) + "/" + archive.Path}), temp.Path());
  // Starts as true for an archive that cannot be opened, so the closing "entries OK" is not
  // expected from it.
  bool anyFailure = mf::OpenFailure(archive.Path) != nullptr;
  for (const mf::Entry& entry : archive.Entries) {
    const mf::KnownFailure* failure = mf::EntryFailure(archive.Path, entry.Stored);
    // Testing and extracting have separate flags, because an entry may be listed as failing in
    // only one of them.
    if (failure && failure->OnTest) {
      anyFailure = true;
      EXPECT_NE(run.Err.find(failure->Message), std::string::npos) << run.Err;
    }
  }
  if (mf::OpenFailure(archive.Path)) {
    EXPECT_EQ(run.ExitCode, 2);
  } else {
    EXPECT_EQ(run.ExitCode, anyFailure ? 1 : 0) << run.Err;
  }
  if (!anyFailure) {
    EXPECT_NE(run.Out.find("entries OK"), std::string::npos) << run.Out;
  }
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

// GoogleTest allows only letters, digits and underscores in these names, so `7zip/a-b.zip` becomes
// `7zip_a_b_zip`. Names must be unique, so two paths may not differ in punctuation alone.
std::string TestNameOf(const testing::TestParamInfo<mf::Archive>& info) {
  std::string name;
  // The cast is needed because `isalnum` is undefined for negative values, which a plain `char`
  // can hold.
  for (char c : info.param.Path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ManifestArchive, testing::ValuesIn(mf::Load(ORVADE_FIXTURES_DIR)), TestNameOf);

}  // namespace
