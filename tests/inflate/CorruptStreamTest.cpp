// Each kind of corrupted stream fails with its own message; what was decoded
// before the error still reaches the destination.
#include <gtest/gtest.h>

#include <functional>

#include "inflate/AbDfDec.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

struct CorruptCase {
  const char* name;
  std::function<Bytes()> stream;
  bool deflate64;
  const char* internalText;
  Bytes outputBeforeError;
};

// A fixed block starting with the given literal bytes, not yet ended.
BitWriter FixedBlockWith(const std::string& literals) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  for (char c : literals) PutFixedLiteral(w, static_cast<uint8_t>(c));
  return w;
}

// The start of a final dynamic block: its three counts, stored less their
// least values (257 literal codes, 1 distance code, 4 code-length codes).
BitWriter DynamicBlockCounts(uint32_t literalsOver257, uint32_t distancesOver1, uint32_t codeLengthsOver4) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(literalsOver257, 5);
  w.Put(distancesOver1, 5);
  w.Put(codeLengthsOver4, 4);
  return w;
}

// A stored block that is not the last one, holding the given bytes.
void PutStoredBlock(BitWriter& w, const Bytes& data) {
  const auto length = static_cast<uint16_t>(data.size());
  w.Put(0, 1);
  w.Put(0, 2);
  w.PutBytes(Bytes{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(~length),
                   static_cast<uint8_t>(~length >> 8)});
  w.PutBytes(data);
}

std::vector<CorruptCase> Cases() {
  std::vector<CorruptCase> cases;
  cases.push_back({"BlockType3",
                   [] {
                     BitWriter w;
                     w.Put(1, 1);
                     w.Put(3, 2);
                     return w.Vector();
                   },
                   false,
                   "starting new block, but invalid block type [Inflate]",
                   {}});
  cases.push_back({"StoredLengthMismatch",
                   [] {
                     return Bytes{0x01, 0x05, 0x00, 0xFA, 0xFE};
                   },
                   false,
                   "invalid stored block (length and NOT length do not match) [InflateStoredBlock]",
                   {}});
  cases.push_back({"TooManyLiteralCodes",
                   [] {
                     BitWriter w = DynamicBlockCounts(30, 0, 0);
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   false,
                   "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]",
                   {}});
  cases.push_back({"TooManyDistanceCodesInDeflate",
                   [] {
                     BitWriter w = DynamicBlockCounts(0, 31, 0);
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   false,
                   "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]",
                   {}});
  // Code-length code with a single 1-bit code (for symbol 0): the pattern 1 has none.
  cases.push_back({"CodeLengthSymbolFromEmptyEntry",
                   [] {
                     BitWriter w = DynamicBlockCounts(0, 0, 0);
                     w.Put(0, 3);
                     w.Put(0, 3);
                     w.Put(0, 3);
                     w.Put(1, 3);  // 16, 17, 18: none; 0: 1 bit
                     w.Put(1, 1);
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   false,
                   "decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}",
                   {}});
  // Code-length code where only 16 (repeat) has a code: the first length repeats nothing.
  cases.push_back({"RepeatCodeWithoutPreviousLength",
                   [] {
                     BitWriter w = DynamicBlockCounts(0, 0, 0);
                     w.Put(1, 3);
                     w.Put(0, 3);
                     w.Put(0, 3);
                     w.Put(0, 3);  // 16: length 1
                     w.Put(0, 1);
                     w.Put(0, 2);
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   false,
                   "decoded a repeat code (16) with no previous code length {ReadLitDistCodeLengths}",
                   {}});
  cases.push_back({"LengthSymbol286",
                   [] {
                     BitWriter w = FixedBlockWith("ab");
                     PutFixedLiteral(w, 286);
                     w.Put(0, 16);
                     return w.Vector();
                   },
                   false, "decoded an invalid length symbol: greater than 285 [DecodeData]", Bytes{'a', 'b'}});
  cases.push_back({"LengthSymbol287InDeflate64",
                   [] {
                     BitWriter w = FixedBlockWith("z");
                     PutFixedLiteral(w, 287);
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   true, "decoded an invalid length symbol: greater than 285 [DecodeData]", Bytes{'z'}});
  cases.push_back({"DistanceSymbol30InDeflate",
                   [] {
                     BitWriter w = FixedBlockWith("abc");
                     PutFixedLiteral(w, 257);
                     PutFixedDistance(w, 30);
                     w.Put(0, 14);
                     PutFixedLiteral(w, 256);
                     return w.Vector();
                   },
                   false, "decoded an invalid distance symbol: greater than 29 [DecodeData]", Bytes{'a', 'b', 'c'}});
  cases.push_back({"CopyBeforeFirstByte",
                   [] {
                     BitWriter w = FixedBlockWith("abc");
                     PutFixedLiteral(w, 257);
                     PutFixedDistance(w, 3);
                     PutFixedLiteral(w, 256);
                     return w.Vector();
                   },  // distance 4 after 3 bytes
                   false, "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]",
                   Bytes{'a', 'b', 'c'}});
  cases.push_back({"CopyBeforeFirstByteWithLongHistoryInDeflate64",
                   [] {
                     BitWriter w;
                     PutStoredBlock(w, MakeBinary(40000, 9));
                     w.Put(1, 1);
                     w.Put(1, 2);
                     PutFixedLiteral(w, 257);
                     PutFixedDistance(w, 31);
                     w.Put(16383, 14);
                     PutFixedLiteral(w, 256);
                     return w.Vector();
                   },  // distance 65536
                   true, "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]",
                   MakeBinary(40000, 9)});
  // Deflate64: a distance code with one 1-bit code; the pattern 1 is the empty entry.
  cases.push_back({"EmptyDistanceEntryInDeflate64",
                   [] {
                     std::vector<int> lit(257, 0);
                     lit['q'] = 1;
                     lit[256] = 2;
                     lit.push_back(2);  // 'q', end, length 3 (symbol 257)
                     BitWriter w;
                     PutDynamicHeader(w, true, lit, {1});
                     const auto codes = CanonicalCodes(lit);
                     w.PutCode(codes['q'], 1);
                     w.PutCode(codes[257], 2);
                     w.Put(1, 1);  // no distance code is 1
                     w.Put(0, 32);
                     return w.Vector();
                   },
                   true, "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]",
                   Bytes{'q'}});
  cases.push_back({"EmptySource",
                   [] { return Bytes{}; },
                   false,
                   "no more compressed data in stream [TAbDfInBitStream.ReadBit]",
                   {}});
  cases.push_back({"EndsInsideStoredBlock",
                   [] { return Bytes{0x01, 0x0A, 0x00, 0xF5, 0xFF, 'h', 'i'}; },
                   false,
                   "no more compressed data in stream [TAbDfInBitStream.ReadBuffer]",
                   {}});
  // Four bytes, so no zero padding follows: the sixth code-length length is missing.
  cases.push_back({"EndsInsideDynamicHeader",
                   [] {
                     BitWriter w = DynamicBlockCounts(0, 0, 15);
                     w.Put(0x1249, 15);
                     return w.Vector();
                   },
                   false,
                   "no more compressed data in stream [TAbDfInBitStream.ReadBits]",
                   {}});
  return cases;
}

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

class CorruptStream : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptStream, FailsWithItsMessageAfterWritingWhatWasDecoded) {
  const CorruptCase& c = GetParam();
  TMemoryStream source, dest;
  Load(source, c.stream());
  TAbDeflateHelper helper = HelperWith(c.deflate64 ? Deflate64Bit : 0);
  helper.CompressedCount = 77;
  EXPECT_TRUE(
      ThrowsWithMessage<EAbInflateError>([&] { Inflate(&source, &dest, &helper); }, InflateErrorText(c.internalText)));
  EXPECT_TRUE(Contents(dest) == c.outputBeforeError) << Contents(dest).size() << " bytes written";
  EXPECT_EQ(helper.CompressedCount, 77) << "counts are written only on success";
}

// The same cases after a long valid prefix and with room after the fault, so
// that the decoding loop meets each fault with its whole input margin instead
// of leaving it to the step-by-step path near the end of the data. A copy
// that reaches before the first byte needs a prefix without output: empty
// stored blocks.
TEST_P(CorruptStream, FailsTheSameAfterALongValidPrefix) {
  const CorruptCase& c = GetParam();
  const std::string text = c.internalText;
  const bool copyBeforeStart = text.find("a copy reaches back before the first byte") != std::string::npos;
  const bool endsEarly = text.find("no more compressed data") != std::string::npos;
  Bytes prefix, prefixOutput;
  if (copyBeforeStart) {
    for (int i = 0; i < 4000; ++i) prefix = Concat(prefix, Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF});
  } else {
    // 20,003 bytes, stored, not final: with its 5 header bytes whole words, so
    // that data ending right after it has no zero padding to read as bits.
    prefixOutput = MakeText(20003, 77);
    prefix = Concat(Bytes{0x00, 0x23, 0x4E, 0xDC, 0xB1}, prefixOutput);
  }
  Bytes stream = Concat(prefix, c.stream());
  if (!endsEarly) stream = Concat(stream, Bytes(64, 0));
  TMemoryStream source, dest;
  Load(source, stream);
  TAbDeflateHelper helper = HelperWith(c.deflate64 ? Deflate64Bit : 0);
  EXPECT_TRUE(
      ThrowsWithMessage<EAbInflateError>([&] { Inflate(&source, &dest, &helper); }, InflateErrorText(c.internalText)));
  EXPECT_TRUE(Contents(dest) == Concat(prefixOutput, c.outputBeforeError)) << Contents(dest).size() << " bytes written";
}

INSTANTIATE_TEST_SUITE_P(Kinds, CorruptStream, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// Data that ends inside a Huffman block: the bytes before the end are kept.
TEST(CorruptStreamTruncated, EndingInsideHuffmanBlocksKeepsTheDecodedPrefix) {
  const Bytes plain = MakeText(300000, 31);
  const Bytes stream = RawDeflate(plain, 6);
  for (size_t cut : {stream.size() / 3, stream.size() / 2, stream.size() - 9}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TMemoryStream source, dest;
    Load(source, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    try {
      Inflate(&source, &dest, nullptr);
      FAIL() << "no error";
    } catch (const EAbInflateError& e) {
      EXPECT_NE(e.Message.find("(Internal cause: no more compressed data in stream [TAbDfInBitStream."),
                std::string::npos)
          << e.Message;
    }
    const Bytes out = Contents(dest);
    ASSERT_GT(out.size(), 5000u);
    ASSERT_LT(out.size(), plain.size());
    // The tail may come from the zero bytes that pad the source to whole
    // words and from bits past the end, which read as zeros.
    EXPECT_TRUE(std::equal(out.begin(), out.end() - 1000, plain.begin()));
  }
}

// A fixed-code block using distance code 30: rejected in Deflate, a copy from
// 32,769 or more back in Deflate64.
TEST(Deflate64Differences, DistanceCode30) {
  const Bytes history = MakeBinary(40000, 41);
  BitWriter w;
  PutStoredBlock(w, history);
  w.Put(1, 1);
  w.Put(1, 2);
  PutFixedLiteral(w, 265);  // length 11 + 1 extra bit
  w.Put(1, 1);              // 12
  PutFixedDistance(w, 30);
  w.Put(100, 14);  // 32769 + 100
  PutFixedLiteral(w, 256);
  Bytes expected = history;
  for (int i = 0; i < 12; ++i) expected.push_back(expected[expected.size() - 32869]);

  const InflateRun d64 = RunInflate(w.Vector(), HelperWith(Deflate64Bit));
  EXPECT_TRUE(d64.output == expected);
  EXPECT_EQ(d64.result, ZlibCrc32(expected));
  EXPECT_THROW(RunInflate(w.Vector()), EAbInflateError);
}

// Length symbol 285: 258 in Deflate; 3 plus 16 extra bits (up to 65,538) in
// Deflate64.
TEST(Deflate64Differences, LengthSymbol285) {
  BitWriter w = FixedBlockWith("xy");
  PutFixedLiteral(w, 285);
  w.Put(40000 - 3, 16);    // read as extra bits only in Deflate64
  PutFixedDistance(w, 1);  // distance 2
  PutFixedLiteral(w, 256);

  Bytes d64Expected = {'x', 'y'};
  for (int i = 0; i < 40000; ++i) d64Expected.push_back(d64Expected[d64Expected.size() - 2]);
  const InflateRun d64 = RunInflate(w.Vector(), HelperWith(Deflate64Bit));
  EXPECT_TRUE(d64.output == d64Expected);

  // In Deflate the 16 bits are the next codes instead; build the stream for it.
  BitWriter v = FixedBlockWith("xy");
  PutFixedLiteral(v, 285);
  PutFixedDistance(v, 1);
  PutFixedLiteral(v, 256);
  Bytes deflateExpected = {'x', 'y'};
  for (int i = 0; i < 258; ++i) deflateExpected.push_back(deflateExpected[deflateExpected.size() - 2]);
  EXPECT_TRUE(RunInflate(v.Vector()).output == deflateExpected);
}

// The longest Deflate64 copy, twice, across window slides.
TEST(Deflate64Differences, LongestCopyTwice) {
  const Bytes history = MakeText(1000, 51);
  BitWriter w;
  PutStoredBlock(w, history);
  w.Put(1, 1);
  w.Put(1, 2);
  for (int i = 0; i < 2; ++i) {
    PutFixedLiteral(w, 285);
    w.Put(65535, 16);         // 65538
    PutFixedDistance(w, 19);  // 769 + 8 extra bits
    w.Put(231, 8);            // 1000
  }
  PutFixedLiteral(w, 256);
  Bytes expected = history;
  for (int i = 0; i < 2 * 65538; ++i) expected.push_back(expected[expected.size() - 1000]);
  const InflateRun run = RunInflate(w.Vector(), HelperWith(Deflate64Bit));
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.result, ZlibCrc32(expected));
}

// A dynamic block with 32 distance codes: refused in Deflate, used in
// Deflate64.
TEST(Deflate64Differences, DynamicBlockWith32DistanceCodes) {
  std::vector<int> lit(257, 0);
  lit['k'] = 1;
  lit[256] = 2;
  lit.push_back(2);  // 257: length 3
  std::vector<int> dist(32, 5);
  BitWriter w;
  PutDynamicHeader(w, true, lit, dist);
  const auto litCodes = CanonicalCodes(lit);
  const auto distCodes = CanonicalCodes(dist);
  w.PutCode(litCodes['k'], 1);
  w.PutCode(litCodes[257], 2);
  w.PutCode(distCodes[0], 5);  // distance 1
  w.PutCode(litCodes[256], 2);
  EXPECT_TRUE(RunInflate(w.Vector(), HelperWith(Deflate64Bit)).output == Bytes(4, 'k'));
  EXPECT_TRUE(ThrowsWithMessage<EAbInflateError>(
      [&] { RunInflate(w.Vector()); },
      InflateErrorText("count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]")));
}

}  // namespace
