// The output window: slides, copies, stored data, test-only counting, the
// partial limit, and the two checksum folds.
#include <gtest/gtest.h>

#include "inflate/AbDfOutW.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

// Bytes held by the window: produced but not yet written.
int64_t Held(TAbDfOutputWindow& w, TMemoryStream& dest) { return w.BytesProduced() - dest.Position(); }

TEST(OutputWindow, SlidesWhenTheSlidePointIsReached) {
  const Bytes data = MakeBinary(65536, 1);
  TMemoryStream dest;
  TAbDfOutputWindow w(&dest, false, true, 0, false);
  for (size_t i = 0; i < 65535; ++i) w.PutLiteral(data[i]);
  EXPECT_EQ(dest.Size(), 0);
  w.PutLiteral(data[65535]);
  EXPECT_EQ(dest.Size(), 32768);
  EXPECT_EQ(Held(w, dest), 32768);
  EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(data));
  EXPECT_TRUE(Contents(dest) == data);
}

TEST(OutputWindow, OverlappingCopiesRepeatTheLastBytes) {
  struct Case {
    Bytes start;
    int32_t length, distance;
  };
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
    w.FinalChecksum();
    EXPECT_TRUE(Contents(dest) == expected) << "length " << c.length << " distance " << c.distance;
  }
}

TEST(OutputWindow, LongestDeflate64CopyJustBeforeTheSlidePoint) {
  TMemoryStream dest;
  TAbDfOutputWindow w(&dest, true, true, 0, false);
  const Bytes data = MakeBinary(98303, 6);
  for (size_t at = 0; at < data.size(); at += 16384)
    w.PutBlock(data.data() + at, static_cast<int32_t>(std::min<size_t>(16384, data.size() - at)));
  EXPECT_EQ(dest.Size(), 0);
  w.CopyMatch(65538, 65536);
  EXPECT_EQ(Held(w, dest), 65537) << "three slides";
  w.CopyMatch(65538, 65536);
  Bytes expected = data;
  for (int i = 0; i < 2 * 65538; ++i) expected.push_back(expected[expected.size() - 65536]);
  EXPECT_EQ(w.FinalChecksum(), ZlibCrc32(expected));
  EXPECT_TRUE(Contents(dest) == expected);
}

TEST(OutputWindow, StoredBlocksSlideAsTheyGo) {
  TMemoryStream dest;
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
    EXPECT_THROW(w.PutLiteral('b'), EAbPartSizedInflate);
    w.Close();
    EXPECT_EQ(dest.Size(), 512);
  }
  {
    TMemoryStream dest;
    TAbDfOutputWindow w(&dest, false, true, 512, false);
    for (int i = 0; i < 508; ++i) w.PutLiteral('a');
    EXPECT_THROW(w.CopyMatch(10, 1), EAbPartSizedInflate);
    w.Close();
    EXPECT_EQ(dest.Size(), 518);
  }
  TMemoryStream dest;
  EXPECT_EQ(TAbDfOutputWindow(&dest, false, true, 100000, false).PartialLimit(), 65536);
  EXPECT_EQ(TAbDfOutputWindow(&dest, true, true, 100000, false).PartialLimit(), 98304);
  EXPECT_EQ(TAbDfOutputWindow(&dest, false, true, -5, false).PartialLimit(), 0);
}

TEST(OutputWindow, CopyFromBeforeTheFirstByteIsCorruptData) {
  TMemoryStream dest;
  TAbDfOutputWindow w(&dest, false, true, 0, false);
  w.PutLiteral('x');
  w.PutLiteral('y');
  EXPECT_TRUE(ThrowsWithMessage<EAbInternalInflateError>(
      [&] { w.CopyMatch(3, 3); }, "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]"));
  w.CopyMatch(3, 2);
  EXPECT_EQ(w.BytesProduced(), 5);
}

TEST(OutputWindow, DestructionWritesWhatIsHeld) {
  TMemoryStream dest;
  {
    TAbDfOutputWindow w(&dest, false, true, 0, false);
    for (int i = 0; i < 1000; ++i) w.PutLiteral(static_cast<uint8_t>(i));
  }
  EXPECT_EQ(dest.Size(), 1000);
}

TEST(ChecksumFolds, MatchZlibOverAnySplit) {
  const Bytes data = MakeBinary(20000, 9);
  for (size_t split : {size_t{0}, size_t{1}, size_t{4095}, size_t{5552}, size_t{5553}, size_t{12345}, data.size()}) {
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
