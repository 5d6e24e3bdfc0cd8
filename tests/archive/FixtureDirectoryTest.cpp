// Every fixture archive loads with the entries that the manifest lists: names,
// sizes, methods and flags from the manifest, CRC-32s from an independent
// reader (Info-ZIP's zipinfo), all in directory order. A split set's entries
// read whole across its volumes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ArchiveTestSupport.h"
#include "tests/extract/TestManifest.h"

namespace {

struct ManifestEntry {
  std::string name;  // as the reader must present it
  int64_t size = 0;
  int method = -1;  // -1: a folder entry, method not given
  uint16_t flags = 0;
};

struct ManifestArchive {
  std::string path;
  std::vector<ManifestEntry> entries;
  int commentLength = 0;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Entry names: "\\" is one backslash, "\xNN" one byte.
using testmanifest::DecodeName;

ManifestEntry EntryFromRow(const std::vector<std::string>& row) {
  ManifestEntry entry;
  const std::string& notes = row[5];
  entry.name = DecodeName(row[2]);
  entry.size = std::stoll(row[3]);
  std::smatch match;
  if (notes.find("directory entry") == std::string::npos &&
      std::regex_search(notes, match, std::regex(R"(\((\d+)\);)")))
    entry.method = std::stoi(match[1]);
  if (std::regex_search(notes, match, std::regex(R"(flags 0x([0-9a-f]{4}))")))
    entry.flags = static_cast<uint16_t>(std::stoi(match[1], nullptr, 16));
  // The manifest gives the flags of the archive an encrypted copy was made
  // from; the encryption itself sets bit 0.
  if (notes.find("ZipCrypto") != std::string::npos) entry.flags |= 1;
  // Names made on MS-DOS without the UTF-8 flag are shown converted from the
  // OEM code page; the manifest spells out that conversion.
  const bool dosHost = notes.find("host MS-DOS") != std::string::npos;
  const bool utf8 = (entry.flags & 0x0800) != 0;
  if (dosHost && !utf8 && std::regex_search(notes, match, std::regex(R"re(cp437 "([^"]*)")re"))) entry.name = match[1];
  // A zero byte ends a stored name for every use.
  entry.name = entry.name.substr(0, entry.name.find('\0'));
  return entry;
}

std::vector<ManifestArchive> ReadManifest() {
  std::ifstream in(std::string(ORVADE_FIXTURES_DIR) + "/MANIFEST.tsv");
  std::vector<ManifestArchive> archives;
  std::map<std::string, size_t> index;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    auto row = SplitTabs(line);
    if (row.size() < 6) continue;
    auto [it, added] = index.emplace(row[0], archives.size());
    if (added) archives.push_back({row[0], {}, 0});
    ManifestArchive& archive = archives[it->second];
    if (row[2] == "<archive>") continue;
    if (row[2] == "<comment>") {
      archive.commentLength = std::stoi(row[3]);
      continue;
    }
    archive.entries.push_back(EntryFromRow(row));
  }
  return archives;
}

std::vector<uint32_t> CrcsByZipinfo(const std::string& path) {
  std::string output;
  RunCommand("unzip -Z -v " + ShellQuote(path), &output);
  std::vector<uint32_t> crcs;
  std::regex line(R"(32-bit CRC value \(hex\):\s+([0-9a-f]{8}))");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    crcs.push_back(static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16)));
  return crcs;
}

// Archives that the reader refuses, as unzip and 7-Zip do: a central
// directory offset that does not count the bytes put in front of the archive
// (the reader takes offsets as they stand, so it finds no directory there),
// and an entry whose data runs into the central directory.
bool RefusedArchive(const std::string& path) {
  return path.find("test-prefix.zip") != std::string::npos ||
         path.find("raw_deflate64_index_out_of_bounds.zip") != std::string::npos;
}

}  // namespace

TEST(FixtureDirectory, ManifestListsEveryFixture) {
  auto archives = ReadManifest();
  EXPECT_GE(archives.size(), 100u);
  size_t entries = 0;
  for (auto& a : archives) entries += a.entries.size();
  EXPECT_GT(entries, 500u);
}

TEST(FixtureDirectory, EveryArchiveLoadsAsTheManifestSays) {
  // unzip (zipinfo) is the CRC oracle. A Windows build cannot run it: there
  // everything but the CRCs is checked and the test then reports a skip.
  const bool crcOracle = HaveProgram("unzip");
#ifndef _WIN32
  ASSERT_TRUE(crcOracle) << "unzip (zipinfo) is the CRC oracle";
#endif
  for (const ManifestArchive& expected : ReadManifest()) {
    SCOPED_TRACE(expected.path);
    const std::string path = std::string(ORVADE_FIXTURES_DIR) + "/" + expected.path;
    if (RefusedArchive(expected.path)) {
      EXPECT_THROW(LoadZip(path), EAbZipInvalid);
      continue;
    }
    std::unique_ptr<TAbZipArchive> archive;
    ASSERT_NO_THROW(archive = LoadZip(path));
    EXPECT_EQ(archive->State(), arsIdle);
    EXPECT_EQ(archive->EndRecord().CommentLength, expected.commentLength);
    const auto crcs = crcOracle ? CrcsByZipinfo(path) : std::vector<uint32_t>{};
    ASSERT_EQ(archive->ItemCount(), static_cast<int>(expected.entries.size()));
    if (crcOracle) {
      ASSERT_EQ(crcs.size(), expected.entries.size());
    }
    for (int i = 0; i < archive->ItemCount(); ++i) {
      const ManifestEntry& want = expected.entries[i];
      TAbZipItem* item = archive->ZipItemAt(i);
      SCOPED_TRACE(want.name);
      EXPECT_EQ(item->GetStoredName(), PresentedName(want.name, item->VersionMadeBy(), item->GeneralFlags()));
      EXPECT_EQ(item->GetUnpackedSize(), want.size);
      if (crcOracle) {
        EXPECT_EQ(item->GetCrc32(), crcs[i]);
      }
      EXPECT_EQ(item->GeneralFlags(), want.flags);
      EXPECT_EQ(item->GetEncrypted(), (want.flags & 1) != 0);
      if (want.method >= 0)
        EXPECT_EQ(item->Method(), want.method);
      else
        EXPECT_EQ(item->GetStoredName().back(), '/');
    }
  }
  if (!crcOracle) GTEST_SKIP() << "CRCs not compared: unzip (zipinfo), the CRC oracle, cannot run here";
}

TEST(FixtureDirectory, SelfExtractingStubsAreMeasured) {
  const std::string base = std::string(ORVADE_FIXTURES_DIR) + "/generated/infozip/";
  auto mz = LoadZip(base + "infozip-sfx-mz-stub.exe");
  EXPECT_TRUE(mz->HasExeStub());
  EXPECT_EQ(mz->ExeStubSize(), 112);  // the synthetic DOS stub
  auto elf = LoadZip(base + "infozip-sfx-elf-unzipsfx.bin");
  EXPECT_FALSE(elf->HasExeStub());  // only "MZ" counts as an executable stub
  EXPECT_EQ(elf->ItemCount(), 3);
}

TEST(FixtureDirectory, SplitSetIsReadFromItsLastVolume) {
  auto archive = LoadZip(std::string(ORVADE_FIXTURES_DIR) + "/generated/infozip/split/infozip-split64k.zip");
  EXPECT_TRUE(archive->IsSpanned());
  EXPECT_TRUE(archive->AutoVolumeNames());
  EXPECT_EQ(archive->DiskInUse(), 2);
  EXPECT_EQ(archive->ItemCount(), 3);
}

TEST(FixtureDirectory, SplitSetEntriesAreReadable) {
  const std::string path = std::string(ORVADE_FIXTURES_DIR) + "/generated/infozip/split/infozip-split64k.zip";
  auto archive = LoadZip(path);
  ASSERT_EQ(archive->ItemCount(), 3);
  for (int i = 0; i < archive->ItemCount(); ++i) {
    TAbZipItem& item = *archive->ZipItemAt(i);
    SCOPED_TRACE(item.GetStoredName());
    const std::string data = ReadEntryData(*archive, item);
    EXPECT_EQ(static_cast<int32_t>(data.size()), item.GetUnpackedSize());
    EXPECT_EQ(testzip::Crc32(data.data(), data.size()), item.GetCrc32());
  }
}
