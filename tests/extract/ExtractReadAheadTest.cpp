// Deflated entries large enough to be read ahead on a second thread, next to
// small ones that are not: the same bytes, the same errors at the same point
// of the output, abort with no thread left behind, and the archive stream
// standing right after each entry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extract/AbUnzPrcAhead.h"
#include "support/AbExcept.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/AheadTestSupport.h"

#ifdef ORVADE_HAVE_ZLIB

namespace {

using namespace aheadtest;

// Above the threshold by more than the ring, and not whole slots of it.
const size_t kLarge = static_cast<size_t>(kReadAheadThreshold) + (1 << 20) + 333;

// Large entries take a while to deflate: each is made once.
const testzip::Entry& LargeEntry(int seed) {
  static std::map<int, testzip::Entry> made;
  auto found = made.find(seed);
  if (found == made.end())
    found =
        made.emplace(seed, testzip::Deflated(std::to_string(seed) + ".bin", Noise(kLarge, static_cast<uint32_t>(seed))))
            .first;
  return found->second;
}

std::string Content(const testzip::Entry& entry) { return Noise(entry.UnpackedSize, std::stoul(entry.Name)); }

TEST(ExtractReadAhead, EntriesInARowAboveAndBelowTheThresholdAreByteExactAndEndWhereTheirDataEnds) {
  const std::vector<testzip::Entry> entries = {LargeEntry(1), testzip::Deflated("2.bin", Noise(5000, 2)), LargeEntry(3),
                                               testzip::Stored("4.bin", Noise(7000, 4))};
  ASSERT_GE(static_cast<int64_t>(entries[0].Payload.size()), kReadAheadThreshold);
  MemoryArchive zip(entries, "");
  // In order, then backwards: each entry is found from its own header,
  // whatever the last one left behind.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < entries.size(); ++k) {
      const int i = static_cast<int>(pass == 0 ? k : entries.size() - 1 - k);
      EXPECT_TRUE(zip.Extract(i) == Content(entries[static_cast<size_t>(i)])) << "entry " << i;
      EXPECT_EQ(zip.Stream.Position(), zip.DataEnd(i, entries[static_cast<size_t>(i)])) << "entry " << i;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_NO_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(static_cast<int>(i))));
}

TEST(ExtractReadAhead, ATruncatedEntryFailsAsTheSynchronousWayAtTheSamePointOfTheOutput) {
  const testzip::Entry& entry = LargeEntry(5);
  const auto size = static_cast<int64_t>(entry.Payload.size());
  // Cuts inside the first slot, on a slot's edge, in the middle, just before
  // the end.
  for (int64_t cut : {int64_t{1000}, int64_t{262144} * 3, size / 2, size - 3}) {
    MemoryArchive zip({entry}, "");
    // The directory is read; then the data ends early.
    zip.Stream.SetSize(zip.DataStart(0, entry) + cut);
    const Outcome ahead = ExtractOutcome(*zip.Archive);
    const Outcome plain = InflateOutcome(zip.Stream, zip.DataStart(0, entry), entry, "");
    EXPECT_FALSE(ahead.Error.empty()) << cut;
    EXPECT_EQ(ahead.Error, plain.Error) << cut;
    EXPECT_TRUE(ahead.Output == plain.Output)
        << cut << ": " << ahead.Output.size() << " against " << plain.Output.size();
  }
}

TEST(ExtractReadAhead, AnAbortMidEntryStopsTheWorkerAndTheNextEntryStillExtracts) {
  const std::vector<testzip::Entry> entries = {LargeEntry(6), LargeEntry(7)};
  MemoryArchive zip(entries, "");
  const int threadsBefore = ThreadCount();
  int threadsDuring = 0;
  zip.Archive->OnArchiveItemProgress = [&](TAbArchive*, TAbArchiveItem*, uint8_t percent, bool& abort) {
    if (percent >= 30 && percent < 100 && threadsDuring == 0) {
      threadsDuring = ThreadCount();
      abort = true;
    }
  };
  zip.Archive->SetItemInWork(zip.Item(0));
  EXPECT_THROW(zip.Extract(0), EAbUserAbort);
  if (threadsBefore > 0) {
    EXPECT_GT(threadsDuring, threadsBefore) << "the entry was read ahead";
    EXPECT_EQ(ThreadCount(), threadsBefore) << "no thread is left";
  }
  zip.Archive->OnArchiveItemProgress = nullptr;
  zip.Archive->SetItemInWork(zip.Item(1));
  EXPECT_TRUE(zip.Extract(1) == Content(entries[1]));
  EXPECT_EQ(zip.Stream.Position(), zip.DataEnd(1, entries[1]));
  if (threadsBefore > 0) {
    EXPECT_EQ(ThreadCount(), threadsBefore);
  }
}

}  // namespace

#endif  // ORVADE_HAVE_ZLIB
