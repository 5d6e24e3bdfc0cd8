// The output window: slides, copies, stored data, test-only counting, the
// partial limit, and the two checksum folds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "inflate/AbDfOutW.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

// Bytes held by the window: produced but not yet written.
int64_t Held(TAbDfOutputWindow& w, TMemoryStream& dest) { return w.BytesProduced() - dest.Position(); }

constexpr int32_t kSlide = 32768;
// Each slide passes 32 KiB, and a write is due once SlidesPerWrite of them have gathered.
constexpr int32_t kWriteSize = TAbDfOutputWindow::SlidesPerWrite * kSlide;

// Slides write nothing until the storage is used up; then everything slid
// past goes out in one write, and the rest when the output ends.
TEST(OutputWindow, WritesWhatItSlidPastWhenTheStorageIsFull) {
  // The slide that finds the storage full: the slide point plus the spare slides.
  const size_t total = 65536 + static_cast<size_t>(kWriteSize - kSlide);
  const Bytes data = MakeBinary(total, 1);
  TMemoryStream dest;
  // The arguments after the destination are Deflate64, CRC-32 rather than Adler-32, the partial
  // limit (0 for none) and counting without writing.
  TAbDfOutputWindow w(&dest, false, true, 0, false);
  // Slide number k comes at 65536 + (k - 1) * 32768 bytes, so the slide that must write falls
  // exactly on byte `total`. The loop stops one byte short to show that nothing has gone out
  // before it.
  for (size_t i = 0; i + 1 < total; ++i) w.PutLiteral(data[i]);
  EXPECT_EQ(dest.Size(), 0);
  EXPECT_EQ(w.BytesProduced(), static_cast<int64_t>(total) - 1);
  w.PutLiteral(data[total - 1]);
  EXPECT_EQ(dest.Size(), kWriteSize);
  // After the write only the 32 KiB of history remains held.
  EXPECT_EQ(Held(w, dest), 65536 - kSlide);
  // FinalChecksum also writes out the held bytes, so the contents can be compared only after it.
  EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(data));
  EXPECT_TRUE(Contents(dest) == data);
}

// A destination that notes the size of every write.
class RecordingStream : public TMemoryStream {
public:
  int32_t Write(const void* buffer, int32_t count) override {
    writes.push_back(count);
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<int32_t> writes;
};

// Many slides in a row, with copies from the longest distance across them:
// a slide comes exactly when the bytes held reach the slide point, every
// SlidesPerWrite-th slide writes what the slides before it passed, and the
// copies find their history wherever the window keeps it.
TEST(OutputWindow, ManySlidesWriteWholeBlocksWhenDueAndKeepTheHistory) {
  for (const bool deflate64 : {false, true}) {
    // The slide point is the longest distance plus one slide, so a slide still leaves a full
    // distance of history.
    const int32_t slidePoint = deflate64 ? 98304 : 65536;
    const int32_t longest = deflate64 ? 65536 : 32768;
    RecordingStream dest;
    TAbDfOutputWindow w(&dest, deflate64, true, 0, false);
    Bytes expected;
    // A model of the window kept by the test: `held` counts the bytes since the last slide's new
    // start, and `slides` the slides so far.
    int64_t held = 0;
    size_t slides = 0;
    auto after = [&](size_t added) {
      held += static_cast<int64_t>(added);
      // One long copy can cause several slides: in Deflate64, 90000 held plus 65538 gives 155538,
      // which slides twice and leaves 90002.
      while (held >= slidePoint) {
        held -= kSlide;
        ++slides;
      }
      // A failed ASSERT here leaves only the lambda, not the test, so the loops carry on.
      ASSERT_EQ(dest.writes.size(), slides / TAbDfOutputWindow::SlidesPerWrite)
          << "after " << expected.size() << " bytes";
      ASSERT_EQ(w.BytesProduced(), static_cast<int64_t>(expected.size()));
    };
    // A full longest distance of literals comes first, so that even the first copy may reach back
    // that far.
    const Bytes start = MakeBinary(static_cast<size_t>(longest), 10);
    for (uint8_t b : start) {
      w.PutLiteral(b);
      expected.push_back(b);
      after(1);
    }
    std::mt19937 rng(11);
    while (slides < 40) {
      // Deflate64 mixes lengths of 3 to 65538 with 258; plain Deflate uses 258 throughout.
      const int32_t length = deflate64 && rng() % 2 ? 3 + static_cast<int32_t>(rng() % 65536) : 258;
      const int32_t distance = rng() % 2 ? longest : 1 + static_cast<int32_t>(rng() % longest);
      w.CopyMatch(length, distance);
      // Byte by byte, so a distance shorter than the length repeats bytes that this same copy
      // added.
      for (int32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
      after(static_cast<size_t>(length));
      const auto b = static_cast<uint8_t>(rng());
      w.PutLiteral(b);
      expected.push_back(b);
      after(1);
    }
    const size_t fullWrites = slides / TAbDfOutputWindow::SlidesPerWrite;
    // Slides since the last full write have passed their bytes but left them in storage, so these
    // count as held too.
    const int64_t slidUnwritten = static_cast<int64_t>(slides % TAbDfOutputWindow::SlidesPerWrite) * kSlide;
    EXPECT_EQ(Held(w, dest), slidUnwritten + held);
    EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(expected));
    for (size_t i = 0; i < fullWrites; ++i) ASSERT_EQ(dest.writes[i], kWriteSize) << "write " << i;
    // At least 32 KiB is still held after a slide, so the end of the output always adds one more
    // write, with everything left.
    ASSERT_EQ(dest.writes.size(), fullWrites + 1);
    EXPECT_EQ(dest.writes.back(), slidUnwritten + held);
    EXPECT_TRUE(Contents(dest) == expected) << (deflate64 ? "Deflate64" : "Deflate");
  }
}

TEST(OutputWindow, OverlappingCopiesRepeatTheLastBytes) {
  struct Case {
    Bytes start;
    int32_t length, distance;
  };
  // Each distance equals the number of starting bytes, so each copy reaches back to the very first
  // byte. The last two are shorter than their distance and do not overlap. {1, 2, 3, 4, 5} with
  // length 258 repeats the five values.
  const std::vector<Case> cases = {{{'q'}, 258, 1},           {{'a', 'b'}, 100, 2},        {{'1', '2', '3'}, 17, 3},
                                   {{1, 2, 3, 4, 5}, 258, 5}, {MakeText(7, 2), 31, 7},     {MakeText(12, 3), 258, 12},
                                   {MakeText(40, 4), 30, 40}, {MakeText(300, 5), 258, 300}};
  for (const Case& c : cases) {
    TMemoryStream dest;
    TAbDfOutputWindow w(&dest, false, true, 0, false);
    for (uint8_t b : c.start) w.PutLiteral(b);
    w.CopyMatch(c.length, c.distance);
    Bytes expected = c.start;
    for (int i = 0; i < c.length; ++i) expected.push_back(expected[expected.size() - c.distance]);
    // Called for its side effect: it writes the held bytes that the next line compares.
    w.FinalChecksum();
    EXPECT_TRUE(Contents(dest) == expected) << "length " << c.length << " distance " << c.distance;
  }
}

TEST(OutputWindow, LongestDeflate64CopyJustBeforeTheSlidePoint) {
  TMemoryStream dest;
  TAbDfOutputWindow w(&dest, true, true, 0, false);
  // One byte short of the Deflate64 slide point of 98304, the fullest the window gets without
  // sliding.
  const Bytes data = MakeBinary(98303, 6);
  for (size_t at = 0; at < data.size(); at += 16384)
    w.PutBlock(data.data() + at, static_cast<int32_t>(std::min<size_t>(16384, data.size() - at)));
  EXPECT_EQ(dest.Size(), 0);
  // The held bytes grow to 98303 + 65538 = 163841, so the storage needs room for a whole longest
  // copy beyond the slide point. Three slides then leave 65537.
  w.CopyMatch(65538, 65536);
  EXPECT_EQ(w.BytesProduced(), 98303 + 65538);
  // This copy starts right after those slides and needs a full 65536 bytes of history still in
  // place.
  w.CopyMatch(65538, 65536);
  Bytes expected = data;
  for (int i = 0; i < 2 * 65538; ++i) expected.push_back(expected[expected.size() - 65536]);
  EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(expected));
  EXPECT_TRUE(Contents(dest) == expected);
}

TEST(OutputWindow, StoredBlocksSlideAsTheyGo) {
  TMemoryStream dest;
  // With the third argument false the window keeps an Adler-32, so the checksum below is compared
  // with that.
  TAbDfOutputWindow w(&dest, false, false, 0, false);
  const Bytes data = MakeBinary(200000, 7);
  for (size_t at = 0; at < data.size(); at += 16384)
    w.PutBlock(data.data() + at, static_cast<int32_t>(std::min<size_t>(16384, data.size() - at)));
  EXPECT_EQ(w.BytesProduced(), 200000);
  EXPECT_EQ(w.FinalChecksum(), ZlibAdler32(data));
  EXPECT_TRUE(Contents(dest) == data);
}

TEST(OutputWindow, TestOnlyCountsWithoutWriting) {
  TMemoryStream dest;
  const Bytes data = MakeBinary(100000, 8);
  TAbDfOutputWindow w(&dest, false, true, 0, true);
  // 100000 bytes pass the slide point, so the window must slide here without writing anything.
  for (uint8_t b : data) w.PutLiteral(b);
  EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(data));
  EXPECT_EQ(w.BytesProduced(), 100000);
  EXPECT_EQ(dest.Size(), 0);
}

TEST(OutputWindow, PartialLimitStopsAfterALiteralOrACopy) {
  {
    TMemoryStream dest;
    TAbDfOutputWindow w(&dest, false, true, 512, false);
    for (int i = 0; i < 511; ++i) w.PutLiteral('a');
    // The byte that reaches the limit is stored before the exception: Close then writes all 512.
    EXPECT_THROW(w.PutLiteral('b'), EAbPartSizedInflate);
    w.Close();
    EXPECT_EQ(dest.Size(), 512);
  }
  {
    TMemoryStream dest;
    TAbDfOutputWindow w(&dest, false, true, 512, false);
    for (int i = 0; i < 508; ++i) w.PutLiteral('a');
    // A copy is not cut at the limit. All 10 bytes are stored before the exception, which gives
    // 508 + 10 = 518.
    EXPECT_THROW(w.CopyMatch(10, 1), EAbPartSizedInflate);
    w.Close();
    EXPECT_EQ(dest.Size(), 518);
  }
  TMemoryStream dest;
  // The limit is clamped to the range from 0 to the slide point, which is larger for Deflate64.
  EXPECT_EQ(TAbDfOutputWindow(&dest, false, true, 100000, false).PartialLimit(), 65536);
  EXPECT_EQ(TAbDfOutputWindow(&dest, true, true, 100000, false).PartialLimit(), 98304);
  EXPECT_EQ(TAbDfOutputWindow(&dest, false, true, -5, false).PartialLimit(), 0);
}

TEST(OutputWindow, CopyFromBeforeTheFirstByteIsCorruptData) {
  TMemoryStream dest;
  TAbDfOutputWindow w(&dest, false, true, 0, false);
  w.PutLiteral('x');
  w.PutLiteral('y');
  // Two bytes exist, so distance 3 is one too far. The check must come before anything is stored,
  // because the valid copy after it has to bring the count to 2 + 3 = 5.
  EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(
      [&] { w.CopyMatch(3, 3); }, "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]"));
  w.CopyMatch(3, 2);
  EXPECT_EQ(w.BytesProduced(), 5);
}

TEST(OutputWindow, DestructionWritesWhatIsHeld) {
  TMemoryStream dest;
  {
    // The inner scope ends the window without Close or FinalChecksum, leaving the destructor to
    // write the bytes.
    TAbDfOutputWindow w(&dest, false, true, 0, false);
    for (int i = 0; i < 1000; ++i) w.PutLiteral(static_cast<uint8_t>(i));
  }
  EXPECT_EQ(dest.Size(), 1000);
}

TEST(ChecksumFolds, MatchZlibOverAnySplit) {
  const Bytes data = MakeBinary(20000, 9);
  // Splits at 0 and at the full size make one of the two folds empty. 5552 bytes is the longest
  // run whose Adler-32 sums fit in 32 bits before they must be reduced, so both sides of it are
  // tried.
  for (size_t split : {size_t{0}, size_t{1}, size_t{4095}, size_t{5552}, size_t{5553}, size_t{12345}, data.size()}) {
    // The folds carry raw state from call to call. The CRC starts with all bits set and is
    // inverted only once, in the comparison; Adler-32 needs no final step.
    uint32_t crc = 0xFFFFFFFF, adler = 1;
    FoldCrc32(crc, data.data(), static_cast<int64_t>(split));
    FoldCrc32(crc, data.data() + split, static_cast<int64_t>(data.size() - split));
    FoldAdler32(adler, data.data(), static_cast<int64_t>(split));
    FoldAdler32(adler, data.data() + split, static_cast<int64_t>(data.size() - split));
    EXPECT_EQ(~crc, ZlibCrc32(data));
    EXPECT_EQ(adler, ZlibAdler32(data));
  }
  const Bytes ones(100000, 0xFF);  // the largest sums
  uint32_t adler = 1;
  FoldAdler32(adler, ones.data(), static_cast<int64_t>(ones.size()));
  EXPECT_EQ(adler, ZlibAdler32(ones));
}

}  // namespace
