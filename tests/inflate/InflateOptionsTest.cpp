// The options of an inflate call: fixed edge streams, test-only counting, the
// partial stop, progress and abort, and null arguments.
#include <gtest/gtest.h>

#include <stdexcept>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

TEST(InflateOptions, SmallestStreams) {
  struct Case {
    Bytes stream;
    int32_t compressed;
  };
  for (const Case& c :
       {Case{{0x03, 0x00}, 2}, Case{{0x01, 0x00, 0x00, 0xFF, 0xFF}, 5}, Case{{0x03, 0x00, 0xAA, 0xBB}, 2}}) {
    const InflateRun run = RunInflate(c.stream);
    EXPECT_EQ(run.result, 0u);  // CRC-32 of nothing
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(run.uncompressedCount, 0);
    EXPECT_EQ(run.compressedCount, c.compressed);
  }
  EXPECT_EQ(RunInflate({0x03, 0x00}, HelperWith(Adler32Bit)).result, 1u);
}

TEST(InflateOptions, CountOnlyWritesNothingAndGivesTheSameChecksum) {
  const Bytes plain = Concat(MakeText(150000, 1), MakeBinary(50000, 2));
  const Bytes stream = RawDeflate(plain, 6);
  TMemoryStream source, dest;
  Load(source, stream);
  TAbDeflateHelper h = HelperWith(CountOnlyBit);
  EXPECT_EQ(Inflate(&source, &dest, &h), ZlibCrc32(plain));
  EXPECT_EQ(dest.Size(), 0);
  EXPECT_EQ(h.UncompressedCount, static_cast<int32_t>(plain.size()));
  EXPECT_EQ(h.CompressedCount, static_cast<int32_t>(stream.size()));
}

TEST(InflateOptions, PartialLimitStopsHuffmanDataButNotStoredData) {
  const Bytes plain = MakeText(20000, 3);
  for (int level : {1, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
      const Bytes stream = RawDeflate(plain, level, strategy);
      TAbDeflateHelper h;
      h.PartialLimit = 512;
      const InflateRun run = RunInflate(stream, h);
      EXPECT_EQ(run.result, 0u);
      EXPECT_GE(run.output.size(), 512u);
      EXPECT_LT(run.output.size(), 512u + 258u);
      EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), plain.begin()));
      EXPECT_EQ(run.uncompressedCount, static_cast<int32_t>(run.output.size()));
      EXPECT_GT(run.compressedCount, 0);
      EXPECT_LT(run.compressedCount, static_cast<int32_t>(stream.size()));
    }
  }
  // Stored blocks are not checked against the limit: inflated whole.
  const Bytes stored = RawDeflate(plain, 0);
  TAbDeflateHelper h;
  h.PartialLimit = 512;
  const InflateRun run = RunInflate(stored, h);
  EXPECT_EQ(run.result, ZlibCrc32(plain));
  EXPECT_TRUE(run.output == plain);
}

TEST(InflateOptions, PartialLimitInCountOnlyModeKeepsTheCallersCount) {
  TAbDeflateHelper h = HelperWith(CountOnlyBit);
  h.PartialLimit = 100;
  h.UncompressedCount = 1234;
  TMemoryStream source, dest;
  Load(source, RawDeflate(MakeText(5000, 4), 6));
  EXPECT_EQ(Inflate(&source, &dest, &h), 0u);
  EXPECT_EQ(h.UncompressedCount, 1234);
  EXPECT_GT(h.CompressedCount, 0);
}

TEST(InflateOptions, ProgressPerSourceBlock) {
  const Bytes plain = MakeBinary(500000, 5);
  const Bytes stream = RawDeflate(plain, 1);
  ASSERT_GT(stream.size(), 3u * 16384);
  std::vector<int32_t> reported;
  TAbDeflateHelper h;
  h.SetProgressHandler([&](int32_t p) { reported.push_back(p); });
  h.SourceSize = -1;  // the source stream's size
  const InflateRun run = RunInflate(stream, h);
  EXPECT_TRUE(run.output == plain);
  ASSERT_EQ(reported.size(), (stream.size() + 16383) / 16384);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.front(), static_cast<int32_t>(std::nearbyint(16384 * 100.0 / stream.size())));
  EXPECT_EQ(reported.back(), 100);
}

TEST(InflateOptions, AnAbortFromTheProgressHandlerPassesThroughAfterTheOutputSoFar) {
  const Bytes plain = MakeBinary(300000, 6);
  const Bytes stream = RawDeflate(plain, 1);
  TMemoryStream source, dest;
  Load(source, stream);
  TAbDeflateHelper h;
  int calls = 0;
  h.SetProgressHandler([&](int32_t) {
    if (++calls == 2) throw EAbUserAbort();
  });
  h.SourceSize = static_cast<int32_t>(stream.size());
  EXPECT_THROW(Inflate(&source, &dest, &h), EAbUserAbort);
  const Bytes output = Contents(dest);
  EXPECT_GT(output.size(), 0u);
  EXPECT_LT(output.size(), plain.size());
  EXPECT_TRUE(std::equal(output.begin(), output.end(), plain.begin()));
  // The second block was being read: the first one is used up.
  EXPECT_GT(source.Position(), 16384 - 8);
  EXPECT_LE(source.Position(), 2 * 16384);
}

TEST(InflateOptions, OtherErrorsOfTheHandlerPassThrough) {
  TAbDeflateHelper h;
  h.SetProgressHandler([](int32_t) { throw std::runtime_error("handler failed"); });
  h.SourceSize = 10;
  EXPECT_TRUE(ThrowsWithMessage<std::runtime_error>([&] { RunInflate(RawDeflate(MakeText(1000, 7), 6), h); },
                                                    "handler failed"));
}

// A destination that refuses writes: its error passes through unchanged.
class FullStream : public TMemoryStream {
public:
  int32_t Write(const void*, int32_t) override { return 0; }
};

TEST(InflateOptions, DestinationErrorsPassThrough) {
  TMemoryStream source;
  Load(source, RawDeflate(MakeText(100000, 8), 6));
  FullStream dest;
  TAbDeflateHelper h;
  h.CompressedCount = 5;
  EXPECT_THROW(Inflate(&source, &dest, &h), EWriteError);
  EXPECT_EQ(h.CompressedCount, 5);
}

TEST(InflateOptions, NullStreamsAndNullOptions) {
  TMemoryStream s;
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { Inflate(nullptr, &s, nullptr); },
                                                  "Deflate: aSource stream cannot be nil"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { Inflate(&s, nullptr, nullptr); },
                                                  "Deflate: aDest stream cannot be nil"));
  const Bytes plain = MakeText(3000, 9);
  TMemoryStream source, dest;
  Load(source, RawDeflate(plain, 6));
  EXPECT_EQ(Inflate(&source, &dest, nullptr), ZlibCrc32(plain));
  EXPECT_TRUE(Contents(dest) == plain);
}

// Code-length runs: a 16 run crossing from the literal/length lengths into the
// distance lengths, and 17/18 runs cut at the end of the lengths.
TEST(InflateOptions, CodeLengthRunsAcrossAndPastTheBoundary) {
  // Literal/length lengths (HLIT 258): 'a' 1, 256 and 257 length 2. Then a
  // 16 run repeats the last literal/length length (2) six times: three land
  // in the distance lengths (HDIST 3), the rest is cut at the end.
  // Code-length code: 0, 1, 2 get 2 bits, 16 and 18 three bits.
  std::vector<int> clLength(19, 0);
  clLength[0] = clLength[1] = clLength[2] = 2;
  clLength[16] = clLength[18] = 3;
  const auto clCode = CanonicalCodes(clLength);
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const std::vector<int> lit = [] {
    std::vector<int> l(258, 0);
    l['a'] = 1;
    l[256] = 2;
    l[257] = 2;
    return l;
  }();
  const auto litCode = CanonicalCodes(lit);
  BitWriter v;
  v.Put(1, 1);
  v.Put(2, 2);
  v.Put(1, 5);   // HLIT 258
  v.Put(2, 5);   // HDIST 3
  v.Put(15, 4);  // HCLEN 19
  for (int i = 0; i < 19; ++i) v.Put(static_cast<uint32_t>(clLength[order[i]]), 3);
  auto putv = [&](int s) { v.PutCode(clCode[s], clLength[s]); };
  putv(18);
  v.Put(97 - 11, 7);  // 0..96: 0
  putv(1);            // 'a': 1
  putv(18);
  v.Put(138 - 11, 7);  // 98..235: 0
  putv(18);
  v.Put(20 - 11, 7);  // 236..255: 0
  putv(2);            // 256: 2
  putv(2);            // 257: 2
  putv(16);
  v.Put(3, 2);  // six 2s: distance codes 0..2 get 2, the rest is cut
  v.PutCode(litCode['a'], 1);
  v.PutCode(litCode[257], 2);
  v.PutCode(0, 2);  // distance symbol 0: distance 1
  v.PutCode(litCode[256], 2);
  EXPECT_TRUE(RunInflate(v.Vector()).output == Bytes(4, 'a'));
}

}  // namespace
