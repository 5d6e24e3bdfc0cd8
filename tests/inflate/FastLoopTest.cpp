// The checks of the inflate decoding loop, reached with long streams that
// leave it its whole input margin: the copy that reaches exactly to the first
// byte of output and the one that reaches one byte further, and a Deflate64
// stream whose symbols take every bit the loop may use in one round (15-bit
// codes with 16 and 14 extra bits).
#include <gtest/gtest.h>

#include <random>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr int kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// A distance with the fixed distance code.
void PutFixedDistanceValue(BitWriter& w, uint32_t distance) {
  int code = 31;
  while (kDistanceBase[code] > distance) --code;
  PutFixedDistance(w, code);
  w.Put(distance - kDistanceBase[code], kDistanceExtra[code]);
}

// A final fixed block: `history` as literals, then a copy of 10 bytes from
// `distance` back, then the end; followed by bytes the decoding never needs,
// so that the loop decodes the copy with its whole input margin.
Bytes LiteralsThenCopy(const Bytes& history, uint32_t distance) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  for (uint8_t b : history) PutFixedLiteral(w, b);
  PutFixedLiteral(w, 264);  // length 10
  PutFixedDistanceValue(w, distance);
  PutFixedLiteral(w, 256);
  return Concat(w.Vector(), Bytes(64, 0));
}

constexpr uint32_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// A Deflate length (3..258) with the fixed literal/length code.
void PutFixedLengthValue(BitWriter& w, uint32_t length) {
  int code = 28;
  while (kLengthBase[code] > length) --code;
  PutFixedLiteral(w, 257 + code);
  w.Put(length - kLengthBase[code], kLengthExtra[code]);
}

// zlib's raw inflate of a whole stream.
Bytes ZlibInflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  Bytes out, chunk(1 << 16);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), z.next_out);
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
  return out;
}

struct BoundaryCase {
  const char* name;
  size_t history;
  bool deflate64;
};

void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class CopyBoundaryInTheLoop : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(CopyBoundaryInTheLoop, ReachingTheFirstByteCopiesAndOneFurtherFails) {
  const BoundaryCase& c = GetParam();
  const Bytes history = MakeText(c.history, 88);
  const TAbDeflateHelper helper = HelperWith(c.deflate64 ? Deflate64Bit : 0);

  const auto reach = static_cast<uint32_t>(history.size());
  Bytes expected = history;
  for (int i = 0; i < 10; ++i) expected.push_back(expected[expected.size() - reach]);
  const InflateRun ok = RunInflate(LiteralsThenCopy(history, reach), helper);
  EXPECT_TRUE(ok.output == expected);
  EXPECT_EQ(ok.result, ZlibCrc32(expected));

  TMemoryStream source, dest;
  Load(source, LiteralsThenCopy(history, reach + 1));
  TAbDeflateHelper copy = helper;
  EXPECT_TRUE(ThrowsWithMessage<EAbInflateError>(
      [&] { Inflate(&source, &dest, &copy); },
      InflateErrorText("a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]")));
  EXPECT_TRUE(Contents(dest) == history);
}

INSTANTIATE_TEST_SUITE_P(Distances, CopyBoundaryInTheLoop,
                         // The longest distance of each format is one more than the
                         // longest history here, so that both copies can be written.
                         ::testing::Values(BoundaryCase{"Deflate20000", 20000, false},
                                           BoundaryCase{"Deflate32767", 32767, false},
                                           BoundaryCase{"Deflate64_40000", 40000, true},
                                           BoundaryCase{"Deflate64_65535", 65535, true}),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

// A dynamic Deflate64 block with the longest codes: literals 'a'..'m' of 1 to
// 13 bits, 'n', the end of block and length symbols 284 and 285 of 15 bits;
// distance symbols 0..13 of 1 to 14 bits, 30 and 31 of 15 bits. A copy with
// symbol 285 and distance symbol 31 spends 15 + 16 + 15 + 14 = 60 bits; two
// literals 'n' and the length of such a copy, 61 bits in one round.
TEST(FastLoopBitBudget, Deflate64LongestCodesWithAllTheirExtraBits) {
  std::vector<int> lit(286, 0), dist(32, 0);
  for (int i = 0; i < 13; ++i) lit['a' + i] = i + 1;
  lit['n'] = 15;
  lit[256] = 15;
  lit[284] = 15;
  lit[285] = 15;
  for (int i = 0; i < 14; ++i) dist[i] = i + 1;
  dist[30] = 15;
  dist[31] = 15;
  const auto litCodes = CanonicalCodes(lit);
  const auto distCodes = CanonicalCodes(dist);

  std::mt19937 rng(2024);
  BitWriter w;
  PutDynamicHeader(w, true, lit, dist);
  Bytes expected;
  auto literal = [&](uint8_t b) {
    w.PutCode(litCodes[b], lit[b]);
    expected.push_back(b);
  };
  auto copy = [&](int lengthSymbol, uint32_t lengthExtra, int distSymbol, uint32_t distExtra) {
    w.PutCode(litCodes[lengthSymbol], lit[lengthSymbol]);
    const uint32_t length = lengthSymbol == 285 ? 3 + lengthExtra : 227 + lengthExtra;
    w.Put(lengthExtra, lengthSymbol == 285 ? 16 : 5);
    w.PutCode(distCodes[distSymbol], dist[distSymbol]);
    w.Put(distExtra, 14);
    const uint32_t distance = kDistanceBase[distSymbol] + distExtra;
    ASSERT_LE(distance, expected.size());
    for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  for (int i = 0; i < 70000; ++i) literal(static_cast<uint8_t>('a' + rng() % 14));
  for (int i = 0; i < 300; ++i) {
    if (i % 2) {
      literal('n');
      literal('n');
    }
    const int distSymbol = rng() % 2 ? 31 : 30;
    const uint32_t distExtra = rng() % 16384;
    if (rng() % 3 == 0) {
      copy(284, rng() % 32, distSymbol, distExtra);
    } else {
      // Mostly the largest extra values, which set every extra bit.
      copy(285, rng() % 4 ? 0xFFFF - rng() % 8 : rng() % 65536, distSymbol, distExtra);
    }
    if (rng() % 2) literal(static_cast<uint8_t>('a' + rng() % 13));
    if (rng() % 4 == 0) literal('m');
  }
  w.PutCode(litCodes[256], lit[256]);
  const Bytes stream = Concat(w.Vector(), Bytes(64, 0));

  const InflateRun run = RunInflate(stream, HelperWith(Deflate64Bit));
  ASSERT_EQ(run.output.size(), expected.size());
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.result, ZlibCrc32(expected));
  EXPECT_EQ(run.compressedCount, static_cast<int32_t>(w.Vector().size()));
}

// Every length with the short distances (the copies that overlap their own
// output, each distance its own way of repeating) and some far ones, each
// copy followed by a literal so that copies start at every alignment; about
// 2.5 MB, so the copies also meet the window's slides. zlib inflates the same
// stream as the reference.
TEST(CopiesInTheLoop, EveryLengthWithShortAndFarDistancesAsZlibInflatesThem) {
  std::vector<uint32_t> distances;
  for (uint32_t d = 1; d <= 70; ++d) distances.push_back(d);
  for (uint32_t d : {127u, 128u, 129u, 258u, 4096u, 32767u, 32768u}) distances.push_back(d);
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  const Bytes history = MakeText(32768, 5);
  for (uint8_t b : history) PutFixedLiteral(w, b);
  uint8_t next = 0;
  for (uint32_t distance : distances) {
    for (uint32_t length = 3; length <= 258; ++length) {
      PutFixedLengthValue(w, length);
      PutFixedDistanceValue(w, distance);
      PutFixedLiteral(w, next++);
    }
  }
  PutFixedLiteral(w, 256);
  const Bytes stream = Concat(w.Vector(), Bytes(64, 0));

  const Bytes expected = ZlibInflate(stream);
  ASSERT_GT(expected.size(), 2000000u);
  const InflateRun run = RunInflate(stream);
  ASSERT_EQ(run.output.size(), expected.size());
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.result, ZlibCrc32(expected));
}

// Deflate64 copies up to 65,538 bytes long with short and far distances, past
// many slides of the window.
TEST(CopiesInTheLoop, Deflate64LongCopiesAcrossSlides) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  Bytes expected = MakeBinary(65536, 9);
  for (uint8_t b : expected) PutFixedLiteral(w, b);
  std::mt19937 rng(64);
  const uint32_t distances[] = {1, 2, 3, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65, 1000, 32768, 65535, 65536};
  for (int i = 0; i < 120; ++i) {
    const uint32_t distance = distances[rng() % std::size(distances)];
    const uint32_t length = i % 3 == 0 ? 65538 - rng() % 4 : 3 + rng() % 65536;
    PutFixedLiteral(w, 285);
    w.Put(length - 3, 16);
    PutFixedDistanceValue(w, distance);
    for (uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
    const auto b = static_cast<uint8_t>(rng());
    PutFixedLiteral(w, b);
    expected.push_back(b);
  }
  PutFixedLiteral(w, 256);
  const Bytes stream = Concat(w.Vector(), Bytes(64, 0));

  const InflateRun run = RunInflate(stream, HelperWith(Deflate64Bit));
  ASSERT_EQ(run.output.size(), expected.size());
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.result, ZlibCrc32(expected));
}

}  // namespace
