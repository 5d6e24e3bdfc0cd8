// The output limit: a stream that decodes past it fails as corrupted data at
// the first byte beyond, whatever produced that byte (a literal in the fast
// loop or near the window's edges, a copy, a stored block), and exactly the
// bytes up to the limit reach the destination.
#include <gtest/gtest.h>

#include <functional>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

const std::string kPastLimit = "output longer than the declared uncompressed size [TAbDfOutputWindow]";

// The data is made by functions, so it is built when a test runs, not when the cases are listed.
// `compress` receives the bytes that `plain` returned.
struct LimitCase {
  const char* name;
  std::function<Bytes()> plain;
  std::function<Bytes(const Bytes&)> compress;
  bool deflate64;
};

// Deflate64 by hand: a stored block of `history`, then a fixed block of
// `copies` copies of 65,538 bytes from `history.size()` back.
Bytes Deflate64LongCopies(const Bytes& history, int copies) {
  BitWriter w;
  w.Put(0, 1);
  w.Put(0, 2);
  const auto n = static_cast<uint32_t>(history.size());
  // A stored block's length and its complement, low byte first: 1000 gives E8 03 17 FC. The
  // history must therefore stay below 65536 bytes.
  const Bytes header = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                        static_cast<uint8_t>(~n >> 8)};
  w.PutBytes(Concat(header, history));
  w.Put(1, 1);
  w.Put(1, 2);
  for (int i = 0; i < copies; ++i) {
    PutFixedLiteral(w, 285);
    // In Deflate64, symbol 285 means 3 plus 16 extra bits, here 3 + 65535 = 65538. In plain
    // Deflate it is 258 with no extra bits, so this stream needs Deflate64Bit.
    w.Put(65535, 16);
    PutFixedDistance(w, 19);  // 769 + 8 extra bits
    // Distance symbol 19 covers 769 to 1024, so the history's size must lie in that range; 1000
    // sends 231.
    w.Put(n - 769, 8);
  }
  PutFixedLiteral(w, 256);
  return w.Vector();
}

Bytes Deflate64LongCopiesPlain(const Bytes& history, int copies) {
  Bytes out = history;
  // The distance stays fixed as `out` grows, so the history repeats. Five copies after 1000 bytes
  // give 328690 bytes.
  for (size_t i = 0; i < static_cast<size_t>(copies) * 65538; ++i) out.push_back(out[out.size() - history.size()]);
  return out;
}

// The smallest output is 150000 bytes, which keeps every limit the test tries, size - 40000 and
// 65537 included, below the full size.
std::vector<LimitCase> Cases() {
  return {
      {"DynamicBlocks", [] { return MakeText(300000, 3); }, [](const Bytes& p) { return RawDeflate(p, 6); }, false},
      {"LiteralsOnly", [] { return MakeBinary(200000, 4); },
       [](const Bytes& p) { return RawDeflate(p, 6, Z_HUFFMAN_ONLY); }, false},
      {"StoredBlocks", [] { return MakeBinary(150000, 5); }, [](const Bytes& p) { return RawDeflate(p, 0); }, false},
      {"Deflate64LongCopies", [] { return Deflate64LongCopiesPlain(MakeText(1000, 6), 5); },
       [](const Bytes&) { return Deflate64LongCopies(MakeText(1000, 6), 5); }, true},
  };
}

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class OutputLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OutputLimit, TheFirstBytePastTheLimitFailsAndNothingBeyondIsWritten) {
  const LimitCase& c = GetParam();
  const Bytes plain = c.plain();
  const Bytes stream = c.compress(plain);
  const auto size = static_cast<int64_t>(plain.size());
  for (bool countOnly : {false, true}) {
    TAbDeflateHelper exact = HelperWith((c.deflate64 ? Deflate64Bit : 0) | (countOnly ? CountOnlyBit : 0));
    // A limit equal to the output size must still succeed: it is the number of bytes allowed.
    exact.OutputLimit = size;
    const InflateRun whole = RunInflate(stream, exact);
    EXPECT_EQ(whole.result, ZlibCrc32(plain));
    EXPECT_EQ(whole.uncompressedCount, size);
    if (!countOnly) {
      EXPECT_TRUE(whole.output == plain);
    }

    // size - 1 fails on the very last byte, and 65537 lies just past the first slide point of a
    // Deflate window. 0 allows no byte at all, unlike the default -1, which means no limit.
    for (int64_t limit : {size - 1, size - 40000, int64_t{65537}, int64_t{1}, int64_t{0}}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + (countOnly ? ", counting" : ""));
      TAbDeflateHelper helper = exact;
      helper.OutputLimit = limit;
      TMemoryStream source, dest;
      Load(source, stream);
      // The streams are declared outside the call so that the destination can still be examined
      // after the exception.
      EXPECT_TRUE(
          ThrowsWithMessage<EAbInflateError>([&] { Inflate(&source, &dest, &helper); }, InflateErrorText(kPastLimit)));
      if (countOnly) {
        EXPECT_EQ(dest.Size(), 0);
      } else {
        // The bytes before the limit must be written even though the call fails.
        EXPECT_TRUE(Contents(dest) == Bytes(plain.begin(), plain.begin() + limit))
            << Contents(dest).size() << " bytes written";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, OutputLimit, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(OutputLimitDefault, NoLimitUnlessOneIsGiven) {
  EXPECT_EQ(TAbDeflateHelper().OutputLimit, -1);
  TAbDeflateHelper limited;
  // A value other than the default, so that the check below fails if Assign leaves the field out.
  limited.OutputLimit = 1234;
  TAbDeflateHelper copy;
  copy.Assign(limited);
  EXPECT_EQ(copy.OutputLimit, 1234);
}

}  // namespace
