// Crafted entries whose data decodes to more (or less) than the size their
// headers declare, for every compression method: `orvade-zip test` and
// `extract` refuse them as corrupted data; no file is left, and no file ever
// grows past the declared size plus one output buffer on the way: the program
// runs under that file-size limit, and a decoder writing past it is killed by
// the system, which fails the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/extract/TestLegacyEncoders.h"
#include "tests/common/BitWriter.h"
#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;
using testcommon::BitWriter;
using testzip::ImplodeLiterals;
using testzip::PutFlatCode;
using testzip::ReduceLiterals;
using testzip::ShrinkLiterals;

// ---- small encoders, just enough for hostile streams ----------------------

// Deflate codes go out most significant bit first.
void PutCode(BitWriter& bits, uint32_t code, int length) {
  for (int i = length - 1; i >= 0; --i) bits.Put((code >> i) & 1, 1);
}
void PutFixedLiteral(BitWriter& bits, int symbol) {
  if (symbol < 144)
    PutCode(bits, 0x30 + symbol, 8);
  else if (symbol < 256)
    PutCode(bits, 0x190 + symbol - 144, 9);
  else if (symbol < 280)
    PutCode(bits, symbol - 256, 7);
  else
    PutCode(bits, 0xC0 + symbol - 280, 8);
}

// One fixed-code block: the byte 'z', then `copies` copies of distance 1
// with length symbol 285 (258 bytes in Deflate; 3 + 16 extra bits in
// Deflate64, here 65,538 bytes).
std::string FixedRunOfZ(int copies, bool deflate64) {
  BitWriter bits;
  bits.Put(1, 1);
  bits.Put(1, 2);
  PutFixedLiteral(bits, 'z');
  for (int i = 0; i < copies; ++i) {
    PutFixedLiteral(bits, 285);
    if (deflate64) bits.Put(0xFFFF, 16);
    PutCode(bits, 0, 5);  // distance 1
  }
  PutFixedLiteral(bits, 256);
  return bits.Bytes();
}

// Shrink: the byte 'a', then codes that each name the code being defined,
// so every string is one byte longer than the one before (2, 3, ... bytes),
// then the longest 9-bit code over and over.
std::string ShrinkGrowingStrings(int repeats) {
  BitWriter bits;
  bits.Put('a', 9);
  for (int code = 257; code < 512; ++code) bits.Put(static_cast<uint32_t>(code), 9);
  for (int i = 0; i < repeats; ++i) bits.Put(511, 9);
  return bits.Bytes();
}

// A reduce copy from distance 1 as long as the factor allows: the length
// code is all ones (its mask), so a length byte (255) follows.
void PutReduceCopy(BitWriter& bits, uint8_t lengthMask) {
  bits.Put(0x90, 8);
  bits.Put(lengthMask, 8);  // distance high part 0
  bits.Put(255, 8);
  bits.Put(0, 8);  // distance low part: 0 + 1
}

// An implode copy of 65 + extra bytes (extra 0..255) from distance 1.
void PutImplodeCopy(BitWriter& bits, int extra) {
  bits.Put(0, 1);
  bits.Put(0, 6);         // low distance bits: distance 0 + 1
  PutFlatCode(bits, 0);   // distance high part
  PutFlatCode(bits, 63);  // length 63: eight more bits follow
  bits.Put(static_cast<uint32_t>(extra), 8);
}

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

testzip::Entry EntryOf(const std::string& name, uint16_t method, const std::string& payload, uint32_t declaredSize,
                       const std::string& declaredContent = "") {
  testzip::Entry entry;
  entry.Name = name;
  entry.Method = method;
  entry.Payload = payload;
  entry.UnpackedSize = declaredSize;
  entry.Crc = testzip::Crc32(declaredContent);
  return entry;
}

// ---- the table --------------------------------------------------------------

struct Row {
  const char* Name;
  testzip::Entry Entry;
  int ExitCode;           // of both `test` and `extract`
  std::string Message;    // expected on stderr after "<entry>: "; empty: none
  long long WrittenSize;  // size of the extracted file; -1: no file
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.Name; }

const std::string kInflateCorrupt = "corrupted compressed data (inflate error)\n";
const std::string kLegacyCorrupt = "Cannot extract file - corrupted compressed data (";
const std::string kLonger = "output longer than the declared uncompressed size";
const std::string kShorter = "output shorter than the declared uncompressed size";

std::vector<Row> Rows() {
  std::vector<Row> rows;
  // Bombs: small data declaring 1,000 bytes, decoding to many megabytes.
  rows.push_back({"deflate_bomb", EntryOf("bomb.bin", 8, FixedRunOfZ(260000, false), 1000), 1, kInflateCorrupt, -1});
  rows.push_back({"deflate64_bomb", EntryOf("bomb.bin", 9, FixedRunOfZ(1000, true), 1000), 1, kInflateCorrupt, -1});
  rows.push_back(
      {"shrink_bomb", EntryOf("bomb.bin", 1, ShrinkGrowingStrings(250000), 1000), 1, kLegacyCorrupt + kLonger, -1});
  // Reduce and implode stop at the declared size between symbols; a copy
  // that runs across it is the overrun they allow.
  for (uint16_t method : {2, 3, 4, 5}) {
    BitWriter bits = ReduceLiterals(Text(999));
    PutReduceCopy(bits, static_cast<uint8_t>(0xFF >> (method - 1)));
    static const char* const names[] = {"reduce1_copy_across_size", "reduce2_copy_across_size",
                                        "reduce3_copy_across_size", "reduce4_copy_across_size"};
    rows.push_back(
        {names[method - 2], EntryOf("bomb.bin", method, bits.Bytes(), 1000), 1, kLegacyCorrupt + kLonger, -1});
  }
  {
    BitWriter bits = ImplodeLiterals(Text(999));
    PutImplodeCopy(bits, 255);
    rows.push_back(
        {"implode_copy_across_size", EntryOf("bomb.bin", 6, bits.Bytes(), 1000), 1, kLegacyCorrupt + kLonger, -1});
  }
  // A stored entry is copied for its declared size and not a byte further,
  // even when more data follows it.
  {
    const std::string content = Text(1000);
    rows.push_back({"stored_more_data_than_declared", EntryOf("stored.bin", 0, content + Text(50000), 1000, content), 0,
                    "", 1000});
  }
  // Output shorter than declared, with a CRC-32 that matches what came out:
  // the size check refuses it.
  {
    const std::string content = Text(1000);
    rows.push_back({"shrink_shorter_than_declared", EntryOf("short.bin", 1, ShrinkLiterals(content), 2000, content), 1,
                    kLegacyCorrupt + kShorter, -1});
#ifdef ORVADE_HAVE_ZLIB
    rows.push_back({"deflate_shorter_than_declared",
                    EntryOf("short.bin", 8, testzip::RawDeflate(content), 2000, content), 1, kLegacyCorrupt + kShorter,
                    -1});
#endif
  }
  // Honest entries of each method still extract.
  {
    const std::string content = Text(100000);
    rows.push_back(
        {"shrink_honest", EntryOf("honest.bin", 1, ShrinkLiterals(content), 100000, content), 0, "", 100000});
    rows.push_back(
        {"reduce4_honest", EntryOf("honest.bin", 5, ReduceLiterals(content).Bytes(), 100000, content), 0, "", 100000});
    rows.push_back(
        {"implode_honest", EntryOf("honest.bin", 6, ImplodeLiterals(content).Bytes(), 100000, content), 0, "", 100000});
  }
  return rows;
}

// No file written by the program may grow past the declared size plus one
// output buffer (64 KiB: the inflate window's slide, twice the legacy
// decoders' buffer).
RunResult RunLimited(const std::vector<std::string>& args, const std::string& tempDir, uint32_t declaredSize) {
  const long long limit = static_cast<long long>(declaredSize) + 65536;
  return RunOrvadeZip(args, tempDir, "prlimit --fsize=" + std::to_string(limit) + " --");
}

class DecoderBomb : public testing::TestWithParam<Row> {};

TEST_P(DecoderBomb, TestAndExtractGiveTheExpectedOutcome) {
  const Row& row = GetParam();
  const TempFolder folder("bomb"), temp("tmp");
  const std::string archive = folder / "crafted.zip";
  const std::string out = folder / "out";
  fs::create_directory(out);
  WriteFile(archive, testzip::Build({row.Entry}));

  for (const std::string command : {"test", "extract"}) {
    SCOPED_TRACE(command);
    const uint32_t declared = row.Entry.UnpackedSize;
    const RunResult run = command == "test" ? RunLimited({"test", archive}, temp.Path(), declared)
                                            : RunLimited({"extract", "-d", out, archive}, temp.Path(), declared);
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err;
    if (row.Message.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_NE(run.Err.find(row.Entry.Name + ": " + row.Message), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(ListTree(temp.Path()).empty());
  }
  const std::string target = out + "/" + row.Entry.Name;
  if (row.WrittenSize < 0) {
    EXPECT_TRUE(ListTree(out).empty());
  } else {
    ASSERT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(static_cast<long long>(fs::file_size(target)), row.WrittenSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Crafted, DecoderBomb, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.Name; });

}  // namespace
