// Raw Deflate streams made by zlib inflate to the original bytes, with zlib's
// checksums, and the source is left exactly where zlib's stream ends.
#include <gtest/gtest.h>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;

namespace {

struct RoundTripCase {
  int level;
  int strategy;
  const char* strategyName;
};

std::vector<RoundTripCase> AllLevelsAndStrategies() {
  const std::pair<int, const char*> strategies[] = {{Z_DEFAULT_STRATEGY, "default"},
                                                    {Z_FILTERED, "filtered"},
                                                    {Z_HUFFMAN_ONLY, "huffman"},
                                                    {Z_RLE, "rle"},
                                                    {Z_FIXED, "fixed"}};
  std::vector<RoundTripCase> cases;
  for (int level = 0; level <= 9; ++level)
    for (const auto& [strategy, name] : strategies) cases.push_back({level, strategy, name});
  return cases;
}

class ZlibRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The data: empty, tiny, around the window and slide sizes, and a few hundred
// KiB, text and binary.
const std::vector<Bytes>& Samples() {
  static const std::vector<Bytes> samples = {
      Bytes{},
      Bytes{'x'},
      MakeText(1000, 1),
      MakeBinary(32768, 2),
      MakeText(65536, 3),
      MakeBinary(65537, 4),
      Concat(MakeText(150000, 5), MakeBinary(150000, 6)),
  };
  return samples;
}

TEST_P(ZlibRoundTrip, InflatesToTheOriginalWithZlibChecksumsAndEndPosition) {
  const RoundTripCase c = GetParam();
  const Bytes trailing = {0xDE, 0xAD, 0xBE, 0xEF, 0x50, 0x4B};
  for (const Bytes& plain : Samples()) {
    SCOPED_TRACE("size " + std::to_string(plain.size()));
    const Bytes stream = RawDeflate(plain, c.level, c.strategy);
    // The stream sits after a prefix and is followed by bytes that belong to
    // something else.
    const Bytes prefix = {1, 2, 3};
    TMemoryStream source, dest;
    Load(source, Concat(Concat(prefix, stream), trailing));
    source.SetPosition(static_cast<int64_t>(prefix.size()));
    TAbDeflateHelper helper;
    const uint32_t crc = Inflate(&source, &dest, &helper);
    EXPECT_EQ(Contents(dest), plain);
    EXPECT_EQ(crc, ZlibCrc32(plain));
    EXPECT_EQ(helper.CompressedCount, static_cast<int32_t>(stream.size()));
    EXPECT_EQ(helper.UncompressedCount, static_cast<int32_t>(plain.size()));
    EXPECT_EQ(source.Position(), static_cast<int64_t>(prefix.size() + stream.size()));

    const InflateRun adler = RunInflate(stream, HelperWith(Adler32Bit));
    EXPECT_EQ(adler.result, ZlibAdler32(plain));
  }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndStrategies, ZlibRoundTrip, ::testing::ValuesIn(AllLevelsAndStrategies()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return "level" + std::to_string(info.param.level) + "_" + info.param.strategyName;
                         });

// Several MB per level, through the fast path over many input blocks and
// window slides.
TEST(ZlibRoundTripLarge, SeveralMegabytesAtLevels0To9) {
  const Bytes plain = Concat(MakeText(2500000, 11), MakeBinary(1500000, 12));
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Bytes stream = RawDeflate(plain, level);
    const InflateRun run = RunInflate(Concat(stream, Bytes{0xFF}));
    ASSERT_EQ(run.output.size(), plain.size());
    EXPECT_TRUE(run.output == plain);
    EXPECT_EQ(run.result, ZlibCrc32(plain));
    EXPECT_EQ(run.compressedCount, static_cast<int32_t>(stream.size()));
  }
}

// Streams built from several deflate calls with flushes: empty stored blocks
// and block boundaries at odd places, with the source read in odd pieces.
TEST(ZlibRoundTripLarge, SyncAndFullFlushesBetweenBlocks) {
  const Bytes plain = Concat(MakeText(200000, 21), MakeBinary(100000, 22));
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes stream(plain.size() * 2 + 1024);
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  size_t at = 0;
  int piece = 0;
  while (at < plain.size()) {
    const size_t n = std::min<size_t>(plain.size() - at, 7000 + 3331 * (piece % 5));
    z.next_in = const_cast<Bytef*>(plain.data() + at);
    z.avail_in = static_cast<uInt>(n);
    at += n;
    const int flush = at == plain.size() ? Z_FINISH : (piece % 3 == 0 ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
    deflate(&z, flush);
    ++piece;
  }
  stream.resize(z.total_out);
  deflateEnd(&z);
  const InflateRun run = RunInflate(stream);
  EXPECT_TRUE(run.output == plain);
  EXPECT_EQ(run.result, ZlibCrc32(plain));
  EXPECT_EQ(run.compressedCount, static_cast<int32_t>(stream.size()));
}

// A dynamic block whose header (the code lengths, read many symbols at a
// time from the bits held) starts at every byte position from well before
// the end of the reader's first 16 KiB block to just after it, behind a
// stored block that moves it: the symbols near the end come from the
// careful path, which refills from the source.
TEST(ZlibRoundTripLarge, DynamicHeaderAcrossTheEndOfAnInputBlock) {
  constexpr int32_t kInputBlock = 16384;
  const Bytes plain = MakeText(4000, 41);
  const Bytes stream = RawDeflate(plain, 6);
  ASSERT_EQ(stream[0] & 7, 5) << "a final dynamic block";
  const Bytes filler = MakeBinary(kInputBlock, 42);
  for (int32_t start = kInputBlock - 160; start <= kInputBlock + 4; ++start) {
    SCOPED_TRACE("header at " + std::to_string(start));
    // A stored block, not final: 5 header bytes and `len` bytes.
    const auto len = static_cast<uint32_t>(start - 5);
    const Bytes stored = {0x00, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(~len),
                          static_cast<uint8_t>(~len >> 8)};
    const Bytes head = Concat(stored, Bytes(filler.begin(), filler.begin() + len));
    const InflateRun run = RunInflate(Concat(Concat(head, stream), Bytes{0xFF, 0xFF}));
    const Bytes expected = Concat(Bytes(filler.begin(), filler.begin() + len), plain);
    ASSERT_TRUE(run.output == expected);
    EXPECT_EQ(run.result, ZlibCrc32(expected));
    EXPECT_EQ(run.compressedCount, static_cast<int32_t>(head.size() + stream.size()));
  }
}

}  // namespace
