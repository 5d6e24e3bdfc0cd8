// Entries of the legacy methods whose data runs over three volumes of a split
// set: the decoders read them through the archive's span stream, which goes
// on into the next volume by itself, as it does for stored and deflated data.
#include <gtest/gtest.h>

#include <string>

#include "support/AbExcept.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/ExtractAll.h"
#include "tests/extract/TestLegacyEncoders.h"

namespace {

std::string Content() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "record " + std::to_string(i * 7919 % 10007) + ";";
  return text;
}

void PatchLE16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void PatchLE32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// split.z01, split.z02 and split.zip in `folder`: the entry's local header
// and data cut in three, the last volume ending with the central directory
// and an end record that says it is disk 2 of the set.
void WriteSplitSet(const std::string& folder, const testzip::Entry& entry) {
  const testzip::Layout layout = testzip::BuildLayout({entry});
  const std::string local = layout.Bytes.substr(0, layout.DirectoryOffset);
  const size_t first = local.size() / 3, second = 2 * local.size() / 3;
  std::string last = local.substr(second) + layout.Bytes.substr(layout.DirectoryOffset);
  const size_t end = last.size() - (layout.Bytes.size() - layout.EndRecordOffset);
  PatchLE16(last, end + 4, 2);                                              // this disk
  PatchLE16(last, end + 6, 2);                                              // the disk where the directory starts
  PatchLE32(last, end + 16, static_cast<uint32_t>(local.size() - second));  // the directory's offset on it
  testcommon::WriteFile(folder + "/split.z01", local.substr(0, first));
  testcommon::WriteFile(folder + "/split.z02", local.substr(first, second - first));
  testcommon::WriteFile(folder + "/split.zip", last);
}

struct SpannedCase {
  const char* Name;
  uint16_t Method;
  bool Encrypted;
};

class LegacySpanned : public testing::TestWithParam<SpannedCase> {};

TEST_P(LegacySpanned, DataIsReadOnIntoTheNextVolumes) {
  testcommon::TempFolder temp("legacy-spanned");
  const std::string folder = temp.Path();
  const std::string content = Content();
  testzip::Entry entry = testzip::LegacyEntry("data.txt", GetParam().Method, content);
  if (GetParam().Encrypted) testzip::Encrypt(entry, "secret");
  WriteSplitSet(folder, entry);

  TAbZipArchive archive(folder + "/split.zip", fmOpenRead | fmShareDenyNone);
  archive.Load();
  ASSERT_TRUE(archive.IsSpanned());
  archive.SetBaseDirectory(folder);
  archive.SetPassword("secret");
  archive.OnExtractItem = [](TAbArchive* sender, TAbArchiveItem* item, const std::string& name) {
    ExtractZipItem(sender, item, name);
  };
  std::string failure;
  archive.OnProcessItemFailure = [&](TAbArchive* sender, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) {
    failure = sender->ItemFailure()->Text;
  };
  archive.ExtractMatching("*.*");
  EXPECT_EQ(failure, "");
  EXPECT_EQ(testcommon::ReadFile(folder + "/data.txt"), content);
}

INSTANTIATE_TEST_SUITE_P(Methods, LegacySpanned,
                         testing::Values(SpannedCase{"shrunk", 1, false}, SpannedCase{"reduced", 3, false},
                                         SpannedCase{"imploded", 6, false}, SpannedCase{"imploded_encrypted", 6, true}),
                         [](const testing::TestParamInfo<SpannedCase>& info) { return info.param.Name; });

}  // namespace
