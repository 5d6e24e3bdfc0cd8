// Deflate64 entries of archives made by 7-Zip and others inflate to their
// recorded size and CRC-32; the CompressedCount is the entry's packed size.
#include <gtest/gtest.h>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;

namespace {

struct FixtureArchive {
  const char* path;
  const char* password;  // empty: not encrypted
  int deflate64Entries;
};

class Deflate64Fixture : public ::testing::TestWithParam<FixtureArchive> {};

TEST_P(Deflate64Fixture, EntriesInflateToTheirSizeAndCrc) {
  const FixtureArchive archive = GetParam();
  const Bytes zip = ReadFileBytes(Fixture(archive.path));
  int inflated = 0;
  for (const ZipEntry& entry : ReadZipEntries(zip)) {
    if (entry.method != 9) continue;
    SCOPED_TRACE(entry.name);
    TMemoryStream source, dest;
    Load(source, zip);  // the whole archive: the entry's data is followed by the rest
    source.SetPosition(entry.dataOffset);
    TAbDeflateHelper helper = HelperWith(Deflate64Bit);
    if (*archive.password) {
      helper.SetPasswordText(archive.password);
      helper.SetPasswordCheck((entry.flags & 8) ? static_cast<uint32_t>(entry.dosTime) << 16 : entry.crc);
    }
    const uint32_t crc = Inflate(&source, &dest, &helper);
    EXPECT_EQ(crc, entry.crc);
    EXPECT_EQ(dest.Size(), static_cast<int64_t>(entry.uncompressedSize));
    EXPECT_EQ(helper.UncompressedCount, static_cast<int32_t>(entry.uncompressedSize));
    EXPECT_EQ(helper.CompressedCount, static_cast<int32_t>(entry.compressedSize));
    EXPECT_EQ(source.Position(), static_cast<int64_t>(entry.dataOffset + entry.compressedSize));
    ++inflated;
  }
  EXPECT_EQ(inflated, archive.deflate64Entries);
}

INSTANTIATE_TEST_SUITE_P(Archives, Deflate64Fixture,
                         ::testing::Values(FixtureArchive{"generated/7zip/7z-deflate64.zip", "", 6},
                                           FixtureArchive{"generated/7zip/7z-zipcrypto-deflate64.zip", "fixture-pw", 6},
                                           FixtureArchive{"fetched/zip2/deflate64.zip", "", 1},
                                           FixtureArchive{"fetched/sharpcompress/Zip.deflate64.zip", "", 3}));

// The large 7-Zip entries really use what only Deflate64 has: read as plain
// Deflate they are refused.
TEST(Deflate64FixtureAsDeflate, IsRefused) {
  const Bytes zip = ReadFileBytes(Fixture("generated/7zip/7z-deflate64.zip"));
  for (const ZipEntry& entry : ReadZipEntries(zip)) {
    if (entry.name != "bash300k.bin") continue;
    const Bytes raw(zip.begin() + entry.dataOffset, zip.begin() + entry.dataOffset + entry.compressedSize);
    EXPECT_THROW(RunInflate(raw), EAbInflateError);
    const InflateRun run = RunInflate(raw, HelperWith(Deflate64Bit));
    EXPECT_EQ(run.result, entry.crc);
    return;
  }
  FAIL() << "entry not found";
}

// A hostile fixture: a broken Deflate64 stream must fail cleanly.
TEST(Deflate64FixtureMalformed, FailsWithAnInflateError) {
  const Bytes zip = ReadFileBytes(Fixture("fetched/zip2/raw_deflate64_index_out_of_bounds.zip"));
  // Its directory is garbage too; the local entry's data starts after the
  // first local header.
  const uint32_t dataOffset = 30 + Le(zip, 26, 2) + Le(zip, 28, 2);
  ASSERT_LT(dataOffset, zip.size());
  const Bytes raw(zip.begin() + dataOffset, zip.end());
  EXPECT_THROW(RunInflate(raw, HelperWith(Deflate64Bit)), EAbInflateError);
}

}  // namespace
