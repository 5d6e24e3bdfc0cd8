// Root entries that hold two literals: which entries hold two (exactly those
// whose second literal code lies within the root bits after the first), what
// every other reader sees in them (the first literal and the first code), and
// streams whose literals, two per entry, run into the window's slide point,
// the partial limit and the declared output limit at every phase, decoded
// byte for byte as zlib decodes them.
#include <gtest/gtest.h>

#include <random>

#include "inflate/AbDfDec.h"
#include "inflate/AbDfHufD.h"
#include "tests/common/Assertions.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;

namespace {

using E = TAbDfEntry;

uint32_t Reversed(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

// A code decoded by searching the canonical codes: the symbol whose code
// starts `bits` (first bit in bit 0), or symbol -1.
struct Decoded {
  int symbol = -1;
  int length = 0;
};
Decoded DecodeBySearch(const std::vector<int>& lengths, const std::vector<uint32_t>& codes, uint32_t bits) {
  for (size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len > 0 && Reversed(codes[s], len) == (bits & ((1u << len) - 1))) return {static_cast<int>(s), len};
  }
  return {};
}

struct Shape {
  const char* name;
  std::vector<std::pair<int, int>> runs;  // (first symbol, length) for consecutive symbols, one pair each
  bool pairs;                             // whether some entries hold two literals
};

std::vector<int> LengthsOf(const Shape& shape) {
  std::vector<int> lengths(286, 0);
  for (const auto& [symbol, length] : shape.runs) lengths.at(static_cast<size_t>(symbol)) = length;
  return lengths;
}

// Runs of symbols with the same length, written out.
std::vector<std::pair<int, int>> Run(int first, int count, int length) {
  std::vector<std::pair<int, int>> r;
  for (int i = 0; i < count; ++i) r.emplace_back(first + i, length);
  return r;
}
std::vector<std::pair<int, int>> Join(std::initializer_list<std::vector<std::pair<int, int>>> parts) {
  std::vector<std::pair<int, int>> r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

std::vector<Shape> Shapes() {
  std::vector<std::pair<int, int>> oneToFourteen;
  for (int len = 1; len <= 14; ++len) oneToFourteen.emplace_back('a' + len - 1, len);
  return {
      // 5 + 5 and 5 + 6 bits fit in the 11 root bits, 6 + 6 just does not.
      {"FiveAndSix", Join({Run('a', 16, 5), Run('A', 31, 6), Run(256, 1, 6)}), true},
      {"AllSix", Join({Run(0, 63, 6), Run(256, 1, 6)}), false},
      // 4 + 7 and 7 + 4 fit exactly, 7 + 7 does not.
      {"FourAndSeven", Join({Run('a', 8, 4), Run(128, 60, 7), Run(256, 4, 7)}), true},
      // Every length, sub-tables behind the root: a literal followed by a
      // code longer than what is left of the root stays alone.
      {"OneToFifteen", Join({oneToFourteen, Run(256, 2, 15)}), true},
      // Literals followed by the end of the block or by lengths stay alone.
      {"LiteralLengthAndEnd", Join({Run('x', 1, 1), Run(256, 1, 2), Run(257, 2, 3)}), true},
      // Patterns without a code after a literal: the literal stays alone.
      {"Incomplete", Join({Run('a', 1, 2), Run('b', 1, 3), Run(256, 1, 3)}), true},
      {"FixedCodes", Join({Run(0, 144, 8), Run(144, 112, 9), Run(256, 24, 7), Run(280, 6, 8)}), false},
      // Codes that meet: no entry holds two.
      {"OverSubscribed", Join({Run('a', 2, 1), Run('c', 1, 2), Run(256, 1, 2)}), false},
  };
}

void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

class TwoLiteralEntries : public ::testing::TestWithParam<Shape> {};

// Every root entry against a decoding by search: the first literal and its
// code length for every reader, and two literals exactly where the second
// code is decided by the root bits.
TEST_P(TwoLiteralEntries, ExactlyWhereTheSecondCodeLiesWithinTheRoot) {
  const Shape& shape = GetParam();
  const std::vector<int> lengths = LengthsOf(shape);
  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  TAbDfDecodeHuffmanTree tree(286, 15, DecodeOnly);
  tree.BuildDecoding(lengths.data(), 286, LiteralLengthEntries(false), LiteralLengthEmptyEntry());
  ASSERT_EQ(tree.RootBits(), TAbDfDecodeHuffmanTree::LiteralRootBitsLimit);
  const uint32_t rootBits = static_cast<uint32_t>(tree.RootBits());
  const uint32_t lookupMask = (1u << tree.LookupBitLength()) - 1;
  double kraft = 0;
  for (int len : lengths)
    if (len) kraft += 1.0 / (1 << len);
  const bool overSubscribed = kraft > 1.0;

  int twos = 0;
  for (uint32_t s = 0; s < (1u << rootBits); ++s) {
    SCOPED_TRACE("root pattern " + std::to_string(s));
    const uint32_t entry = tree.Table()[s];
    const bool two = (entry & E::Literal) && (entry & E::TwoLiterals);
    twos += two;
    if (overSubscribed) {
      EXPECT_FALSE(two);
      continue;
    }
    const Decoded first = DecodeBySearch(lengths, codes, s);
    if (first.symbol < 0 || first.symbol > 255 || first.length > static_cast<int>(rootBits)) {
      EXPECT_FALSE(two);
      continue;
    }
    ASSERT_TRUE(entry & E::Literal);
    EXPECT_EQ(E::FirstLiteral(entry), first.symbol);
    EXPECT_EQ(E::CodeLength(entry), static_cast<uint32_t>(first.length));
    // The careful path's view of the same bits: the first symbol alone.
    EXPECT_EQ(tree.Entry(s), entry);
    const uint32_t lookup = s & lookupMask;
    EXPECT_EQ(tree.Decode(lookup), static_cast<uint32_t>(first.symbol) | static_cast<uint32_t>(first.length) << 16);

    const uint32_t room = rootBits - static_cast<uint32_t>(first.length);
    const Decoded second = DecodeBySearch(lengths, codes, s >> first.length);
    const bool fits = second.symbol >= 0 && second.symbol <= 255 && static_cast<uint32_t>(second.length) <= room;
    EXPECT_EQ(two, fits) << "first " << first.symbol << " (" << first.length << " bits), then " << second.symbol << " ("
                         << second.length << " bits)";
    if (two && fits) {
      EXPECT_EQ(E::Value(entry) >> 8, static_cast<uint32_t>(second.symbol));
      EXPECT_EQ(E::Bits(entry), static_cast<uint32_t>(first.length + second.length));
    } else {
      EXPECT_EQ(E::Bits(entry), static_cast<uint32_t>(first.length));
    }
  }
  EXPECT_EQ(twos > 0, shape.pairs) << twos << " entries hold two literals";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TwoLiteralEntries, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

// Raw inflate by zlib, the oracle of the streams below.
Bytes ZlibInflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  Bytes out;
  uint8_t chunk[65536];
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) {
      inflateEnd(&z);
      throw std::runtime_error("zlib inflate failed");
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  inflateEnd(&z);
  return out;
}

// A dynamic block whose literals 'a'..'h' have 4-bit codes and 'A'..'Z',
// 'i'..'z', '0'..'9' and six punctuation marks 7-bit codes (4 + 4, 4 + 7 and 7 + 4 bits share a root
// entry, 7 + 7 do not), lengths 3, 4 and 5 and the end 7-bit codes, and the
// distances 1 and 2. `shift` bytes come first (literals, or a literal and
// copies of 3 to 5 bytes) so that the output's phase against the loop's
// rounds differs from stream to stream; then random literals up to `size`
// bytes. The same stream means the same in Deflate64. Followed by bytes the
// decoding never needs, so that the fast loop keeps its input margin up to
// the end.
struct PairStream {
  Bytes stream, plain;
};
PairStream MakePairStream(size_t shift, size_t size, uint32_t seed) {
  std::vector<int> lit(286, 0), dist(2, 1);
  std::string longLiterals;
  for (char c = 'A'; c <= 'Z'; ++c) longLiterals += c;
  for (char c = 'i'; c <= 'z'; ++c) longLiterals += c;
  for (char c = '0'; c <= '9'; ++c) longLiterals += c;
  longLiterals += " .,;:-";
  for (char c = 'a'; c <= 'h'; ++c) lit[static_cast<uint8_t>(c)] = 4;
  for (char c : longLiterals) lit[static_cast<uint8_t>(c)] = 7;
  for (int s = 256; s <= 259; ++s) lit[static_cast<size_t>(s)] = 7;
  const auto codes = CanonicalCodes(lit);
  const auto distCodes = CanonicalCodes(dist);

  PairStream p;
  BitWriter w;
  PutDynamicHeader(w, true, lit, dist);
  const auto literal = [&](uint8_t b) {
    w.PutCode(codes[b], lit[b]);
    p.plain.push_back(b);
  };
  const auto copy = [&](uint32_t length) {
    w.PutCode(codes[254 + length], 7);
    w.PutCode(distCodes[0], 1);  // distance 1
    for (uint32_t i = 0; i < length; ++i) p.plain.push_back(p.plain.back());
  };
  if (shift < 4) {
    for (size_t i = 0; i < shift; ++i) literal(static_cast<uint8_t>('a' + i));
  } else {
    literal('a');
    size_t left = shift - 1;
    while (left > 5) {
      copy(3);
      left -= 3;
    }
    copy(static_cast<uint32_t>(left));
  }
  std::mt19937 rng(seed);
  while (p.plain.size() < size) {
    literal(rng() % 2 ? static_cast<uint8_t>('a' + rng() % 8)
                      : static_cast<uint8_t>(longLiterals[rng() % longLiterals.size()]));
  }
  w.PutCode(codes[256], 7);
  p.stream = Concat(w.Vector(), Bytes(64, 0));
  return p;
}

enum class Edge { SlidePoint, PartialLimit, OutputLimit };

struct EdgeCase {
  const char* name;
  Edge edge;
  bool deflate64;
  size_t at;    // the partial or output limit
  size_t size;  // bytes the stream holds
};

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class TwoLiteralsAtTheEdges : public ::testing::TestWithParam<EdgeCase> {};

// Twelve phases: the loop's rounds of up to six bytes meet the edge with
// every remainder, and with one or two literals in the entry that reaches it.
TEST_P(TwoLiteralsAtTheEdges, EveryPhaseDecodesAsZlibDoes) {
  const EdgeCase& c = GetParam();
  for (size_t shift = 0; shift < 12; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const PairStream p = MakePairStream(shift, c.size, static_cast<uint32_t>(shift) + 7);
    const Bytes zlib = ZlibInflate(p.stream);
    ASSERT_TRUE(zlib == p.plain);
    TAbDeflateHelper helper = HelperWith(c.deflate64 ? Deflate64Bit : 0);
    switch (c.edge) {
      case Edge::SlidePoint: {
        const InflateRun run = RunInflate(p.stream, helper);
        ASSERT_EQ(run.output.size(), zlib.size());
        EXPECT_TRUE(run.output == zlib);
        EXPECT_EQ(run.result, ZlibCrc32(zlib));
        break;
      }
      case Edge::PartialLimit: {
        helper.PartialLimit = static_cast<int32_t>(c.at);
        const InflateRun run = RunInflate(p.stream, helper);
        EXPECT_EQ(run.result, 0u);
        // Literals only after the first bytes: it stops at the limit exactly.
        ASSERT_EQ(run.output.size(), c.at);
        EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), zlib.begin()));
        EXPECT_EQ(run.uncompressedCount, static_cast<int32_t>(c.at));
        break;
      }
      case Edge::OutputLimit: {
        helper.OutputLimit = static_cast<int64_t>(c.at);
        TMemoryStream source, dest;
        Load(source, p.stream);
        EXPECT_TRUE(testcommon::ThrowsWithMessage<EAbInflateError>(
            [&] { Inflate(&source, &dest, &helper); },
            InflateErrorText("output longer than the declared uncompressed size [TAbDfOutputWindow]")));
        const Bytes written = Contents(dest);
        ASSERT_EQ(written.size(), c.at);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), zlib.begin()));
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TwoLiteralsAtTheEdges,
    // The slide point is met twice: at 64 KiB (96 KiB in Deflate64) and again
    // after the window slid by 32 KiB.
    ::testing::Values(EdgeCase{"SlidePoint", Edge::SlidePoint, false, 0, 65536 + 32768 + 40},
                      EdgeCase{"SlidePointDeflate64", Edge::SlidePoint, true, 0, 98304 + 32768 + 40},
                      EdgeCase{"PartialLimit", Edge::PartialLimit, false, 30001, 40000},
                      EdgeCase{"PartialLimitAtTheSlidePoint", Edge::PartialLimit, false, 65536, 70000},
                      EdgeCase{"PartialLimitDeflate64", Edge::PartialLimit, true, 70002, 80000},
                      EdgeCase{"OutputLimit", Edge::OutputLimit, false, 50000, 60000},
                      EdgeCase{"OutputLimitPastASlide", Edge::OutputLimit, false, 65536 + 32768 + 5, 110000},
                      EdgeCase{"OutputLimitDeflate64", Edge::OutputLimit, true, 98304, 100000}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

}  // namespace
