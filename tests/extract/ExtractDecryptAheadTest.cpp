// Encrypted entries large enough to be decrypted ahead on a second thread,
// next to small ones that are not: the same bytes, the same errors at the
// same point of the output, the password dialogue, abort with no thread left
// behind, and the archive stream standing right after each entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "archive/AbZipTyp.h"
#include "cipher/AbDfCryS.h"
#include "extract/AbUnzPrc.h"
#include "extract/AbUnzPrcAhead.h"
#include "support/AbExcept.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/AheadTestSupport.h"

namespace {

using namespace aheadtest;

constexpr const char* kPassword = "right";

const size_t kLarge = static_cast<size_t>(kDecryptAheadThreshold) * 3 / 2;
const size_t kSmall = static_cast<size_t>(kDecryptAheadThreshold) / 8;

enum class Road { Stored, Deflated };

testzip::Entry EncryptedEntry(Road road, const std::string& name, const std::string& content) {
  testzip::Entry entry = testzip::Stored(name, content);
#ifdef ORVADE_HAVE_ZLIB
  if (road == Road::Deflated) entry = testzip::Deflated(name, content);
#else
  (void)road;
#endif
  testzip::Encrypt(entry, kPassword);
  return entry;
}

TEST(ExtractDecryptAhead, EntriesInARowAboveAndBelowTheThresholdAreByteExactAndEndWhereTheirDataEnds) {
  struct Item {
    Road road;
    size_t size;
  };
  const std::vector<Item> items = {{Road::Stored, kLarge},   {Road::Deflated, kLarge},    {Road::Stored, kSmall},
                                   {Road::Deflated, kSmall}, {Road::Deflated, kLarge},    {Road::Stored, kLarge},
                                   {Road::Stored, 0},        {Road::Deflated, kSmall + 1}};
  std::vector<std::string> contents;
  std::vector<testzip::Entry> entries;
  for (size_t i = 0; i < items.size(); ++i) {
    contents.push_back(Noise(items[i].size, static_cast<uint32_t>(i + 1)));
    std::string name = std::to_string(i);
    name += ".bin";
    entries.push_back(EncryptedEntry(items[i].road, name, contents.back()));
  }
  ASSERT_GE(static_cast<int64_t>(entries[1].Payload.size()), kDecryptAheadThreshold);
  MemoryArchive zip(entries, kPassword);
  // In order, then backwards: each entry is found from its own header,
  // whatever the last one left behind.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < entries.size(); ++k) {
      const int i = static_cast<int>(pass == 0 ? k : entries.size() - 1 - k);
      EXPECT_TRUE(zip.Extract(i) == contents[static_cast<size_t>(i)]) << "entry " << i;
      EXPECT_EQ(zip.Stream.Position(), zip.DataEnd(i, entries[static_cast<size_t>(i)])) << "entry " << i;
    }
  }
  // Testing decodes them too.
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_NO_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(static_cast<int>(i))));
}

TEST(ExtractDecryptAhead, AWrongPasswordThenTheRightOneOnBothRoads) {
  for (Road road : {Road::Stored, Road::Deflated}) {
    for (size_t size : {kSmall, kLarge}) {
      const std::string content = Noise(size, 99);
      MemoryArchive zip({EncryptedEntry(road, "p.bin", content)}, kPassword);
      zip.Archive->SetPassword("wrong");
      int questions = 0;
      zip.Archive->OnNeedPassword = [&](TAbArchive*, std::string& answer) {
        ++questions;
        answer = kPassword;
      };
      EXPECT_TRUE(zip.Extract(0) == content) << size;
      EXPECT_EQ(questions, 1) << size;
    }
  }
}

TEST(ExtractDecryptAhead, ATruncatedEntryFailsAsTheSynchronousWayAtTheSamePointOfTheOutput) {
  const std::string content = Noise(kLarge, 5);
  // Cuts after the encryption header: inside the first slot, on a slot's
  // edge, in the middle, just before the end.
  const std::vector<int64_t> cuts = {12 + 1000, 12 + 65536 * 3, 12 + static_cast<int64_t>(kLarge) / 2,
                                     static_cast<int64_t>(kLarge) - 3};
  for (Road road : {Road::Stored, Road::Deflated}) {
#ifndef ORVADE_HAVE_ZLIB
    if (road == Road::Deflated) continue;
#endif
    for (int64_t cut : cuts) {
      const testzip::Entry entry = EncryptedEntry(road, "t.bin", content);
      MemoryArchive zip({entry}, kPassword);
      // The directory is read; then the data ends early.
      zip.Stream.SetSize(zip.DataStart(0, entry) + cut);
      const Outcome ahead = ExtractOutcome(*zip.Archive);
      EXPECT_FALSE(ahead.Error.empty()) << cut;
      if (road == Road::Stored) {
        // The copy writes what the data held, then finds the CRC wrong.
        EXPECT_EQ(ahead.Error, std::string(typeid(EAbZipBadCRC).name()) + ": " + EAbZipBadCRC().what()) << cut;
        EXPECT_TRUE(ahead.Output == content.substr(0, static_cast<size_t>(cut - 12))) << cut;
      } else {
        const Outcome plain = InflateOutcome(zip.Stream, zip.DataStart(0, entry), entry, kPassword);
        EXPECT_EQ(ahead.Error, plain.Error) << cut;
        EXPECT_TRUE(ahead.Output == plain.Output)
            << cut << ": " << ahead.Output.size() << " against " << plain.Output.size();
      }
    }
  }
}

#ifndef _WIN32
// An archive file opened by name is read through a span stream; cut short
// after it was opened, its entry fails as the synchronous way fails.
TEST(ExtractDecryptAhead, AnArchiveFileCutShortFailsAsTheSynchronousWay) {
  const std::string content = Noise(kLarge, 8);
  for (Road road : {Road::Stored, Road::Deflated}) {
#ifndef ORVADE_HAVE_ZLIB
    if (road == Road::Deflated) continue;
#endif
    const testzip::Entry entry = EncryptedEntry(road, "f.bin", content);
    testcommon::TempFolder folder("ahead");
    const std::string path = folder / "t.zip";
    std::ofstream(path, std::ios::binary) << testzip::Build({entry});
    TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
    archive.Load();
    archive.SetPassword(kPassword);
    EXPECT_TRUE(ExtractOutcome(archive).Output == content);
    const int64_t dataStart = 30 + static_cast<int64_t>(entry.Name.size());
    const int64_t cut = dataStart + 12 + static_cast<int64_t>(kLarge) / 2 + 5;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(cut));
    const Outcome ahead = ExtractOutcome(archive);
    EXPECT_FALSE(ahead.Error.empty());
    if (road == Road::Stored) {
      EXPECT_EQ(ahead.Error, std::string(typeid(EAbZipBadCRC).name()) + ": " + EAbZipBadCRC().what());
      EXPECT_TRUE(ahead.Output == content.substr(0, static_cast<size_t>(cut - dataStart - 12)));
    } else {
      const Outcome plain = InflateOutcome(*archive.Stream(), dataStart, entry, kPassword);
      EXPECT_EQ(ahead.Error, plain.Error);
      EXPECT_TRUE(ahead.Output == plain.Output) << ahead.Output.size() << " against " << plain.Output.size();
    }
  }
}
#endif

TEST(ExtractDecryptAhead, AnAbortMidEntryStopsTheWorkerAndTheNextEntryStillExtracts) {
  for (Road road : {Road::Stored, Road::Deflated}) {
#ifndef ORVADE_HAVE_ZLIB
    if (road == Road::Deflated) continue;
#endif
    const std::string content = Noise(kLarge * 2, 17);
    const std::string next = Noise(kLarge, 18);
    const std::vector<testzip::Entry> entries = {EncryptedEntry(road, "a.bin", content),
                                                 EncryptedEntry(road, "b.bin", next)};
    MemoryArchive zip(entries, kPassword);
    const int threadsBefore = ThreadCount();
    int threadsDuring = 0;
    int reports = 0;
    // Both roads report through the archive's item progress.
    zip.Archive->OnArchiveItemProgress = [&](TAbArchive*, TAbArchiveItem*, uint8_t percent, bool& abort) {
      ++reports;
      if (percent >= 30 && percent < 100 && threadsDuring == 0) {
        threadsDuring = ThreadCount();
        abort = true;
      }
    };
    zip.Archive->SetItemInWork(zip.Item(0));
    EXPECT_THROW(zip.Extract(0), EAbUserAbort);
    EXPECT_GT(reports, 0);
    if (threadsBefore > 0) {
      EXPECT_GT(threadsDuring, threadsBefore) << "the entry was decrypted ahead";
      EXPECT_EQ(ThreadCount(), threadsBefore) << "no thread is left";
    }
    zip.Archive->OnArchiveItemProgress = nullptr;
    zip.Archive->SetItemInWork(zip.Item(1));
    EXPECT_TRUE(zip.Extract(1) == next);
    EXPECT_EQ(zip.Stream.Position(), zip.DataEnd(1, entries[1]));
    if (threadsBefore > 0) {
      EXPECT_EQ(ThreadCount(), threadsBefore);
    }
  }
}

}  // namespace
