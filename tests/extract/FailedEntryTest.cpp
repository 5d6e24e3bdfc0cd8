// An entry that fails (a CRC, a size, a wrong password that passes the one-byte
// check) never reaches its target's name: the file that stood there stays as
// it was and nothing else is left in the folder, whether or not a failure
// handler is installed. And a replaced target is a new file: a hard link at
// its name keeps its other names' content.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbExcept.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/ExtractAll.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInstalled[] = "the installed file";

std::string Content() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the new file\n";
  return text;
}

// A password other than `right` whose decrypted encryption header still ends
// with the entry's check byte: the one-byte check lets it through, and only
// the data can tell.
std::string WrongPasswordPassingTheCheck(const testzip::Entry& encrypted) {
  const uint8_t check = static_cast<uint8_t>(encrypted.Crc >> 24);
  for (int n = 0;; ++n) {
    const std::string candidate = "wrong" + std::to_string(n);
    testzip::ZipCrypto keys(candidate);
    uint8_t plain = 0;
    for (int i = 0; i < 12; ++i) {
      testzip::ZipCrypto probe = keys;
      const uint8_t stream = probe.Encrypt(0);  // the key byte: plain 0 encrypts to it
      plain = static_cast<uint8_t>(encrypted.Payload[i]) ^ stream;
      keys.Encrypt(plain);
    }
    if (plain == check) return candidate;
  }
}

struct FailedCase {
  const char* Name;
  testzip::Entry Entry;
  std::string Password;  // the one the extraction is given
};

void PrintTo(const FailedCase& c, std::ostream* out) { *out << c.Name; }

std::vector<FailedCase> Cases() {
  std::vector<FailedCase> cases;
  testzip::Entry changed = testzip::Stored("a.txt", Content());
  for (int i = 0; i < 16; ++i) changed.Payload[100 + i] ^= 0x5A;
  cases.push_back({"stored_with_16_bytes_changed", changed, ""});

  testzip::Entry cut = testzip::Stored("a.txt", Content());
  cut.Payload.resize(cut.Payload.size() / 2);  // the rest of the directory follows the half
  cases.push_back({"stored_cut_short", cut, ""});

  testzip::Entry encrypted = testzip::Stored("a.txt", Content());
  testzip::Encrypt(encrypted, "right");
  cases.push_back({"stored_wrong_password_passing_the_check", encrypted, WrongPasswordPassingTheCheck(encrypted)});
#ifdef ORVADE_HAVE_ZLIB
  testzip::Entry deflated = testzip::Deflated("a.txt", Content());
  deflated.Crc ^= 0x10;
  cases.push_back({"deflated_with_a_wrong_crc", deflated, ""});

  testzip::Entry deflatedEncrypted = testzip::Deflated("a.txt", Content());
  testzip::Encrypt(deflatedEncrypted, "right");
  cases.push_back({"deflated_wrong_password_passing_the_check", deflatedEncrypted,
                   WrongPasswordPassingTheCheck(deflatedEncrypted)});
#endif
  return cases;
}

class FailedEntry : public testing::TestWithParam<FailedCase> {
protected:
  void SetUp() override {
    fs::create_directory(out_);
    testcommon::WriteFile((out_ / "a.txt").string(), kInstalled);
    testcommon::WriteFile((folder_ / "p.zip").string(), testzip::Build({GetParam().Entry}));
  }
  std::unique_ptr<TAbZipArchive> Open() {
    auto archive = std::make_unique<TAbZipArchive>((folder_ / "p.zip").string(), fmOpenRead | fmShareDenyNone);
    archive->Load();
    archive->SetBaseDirectory(out_.string());
    archive->SetPassword(GetParam().Password);
    archive->SetPasswordRetries(0);
    return archive;
  }
  void ExpectTheFolderAsItWas() {
    EXPECT_EQ(testcommon::ReadFile((out_ / "a.txt").string()), kInstalled);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
  }

  testcommon::TempFolder temp_{"failed-entry"};
  fs::path folder_{temp_.Path()};
  fs::path out_{folder_ / "out"};
};

TEST_P(FailedEntry, LeavesTheTargetAsItWasWithAFailureHandler) {
  auto archive = Open();
  archive->OnExtractItem = [](TAbArchive* sender, TAbArchiveItem* item, const std::string& name) {
    ExtractZipItem(sender, item, name);
  };
  std::vector<int> codes;
  archive->OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem*, TAbProcessType type, TAbErrorClass, int code) {
    EXPECT_EQ(type, ptExtract);
    codes.push_back(code);
  };
  archive->SetExtractOptions(eoCreateDirs);
  archive->ExtractMatching("*.*");
  EXPECT_EQ(codes.size(), 1u);  // reported once
  ExpectTheFolderAsItWas();
}

TEST_P(FailedEntry, LeavesTheTargetAsItWasWithoutOne) {
  auto archive = Open();
  EXPECT_ANY_THROW(ExtractZipItem(archive.get(), archive->ItemAt(0), "a.txt"));
  ExpectTheFolderAsItWas();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FailedEntry, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FailedCase>& info) { return info.param.Name; });

#ifndef _WIN32
// The installed file has a second name outside the output folder: replacing
// the installed name must not change that other file.
TEST(ReplacedTarget, IsANewFileSoAHardLinkAtItsNameKeepsItsOtherNames) {
  testcommon::TempFolder temp("hard-link");
  const fs::path root(temp.Path()), out = root / "out", outside = root / "outside.txt";
  fs::create_directory(out);
  testcommon::WriteFile(outside.string(), kInstalled);
  fs::create_hard_link(outside, out / "a.txt");
  testcommon::WriteFile((root / "p.zip").string(), testzip::Build({testzip::Stored("a.txt", "new content")}));

  EXPECT_EQ(testextract::ExtractAll((root / "p.zip").string(), out.string()), 0);
  EXPECT_EQ(testcommon::ReadFile((out / "a.txt").string()), "new content");
  EXPECT_EQ(testcommon::ReadFile(outside.string()), kInstalled);
  EXPECT_EQ(fs::hard_link_count(outside), 1u);
}
#endif

}  // namespace
