// The read-ahead decrypting stream against the plain decrypting stream: the
// same reads give the same counts, bytes, errors and positions, whatever the
// ring's size, the read-ahead limit, the end of the data or a failing source.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "cipher/AbDfCryAhead.h"
#include "cipher/AbDfCryS.h"
#include "platform/SysUtils.h"
#include "tests/common/ZipWriter.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;

namespace {

constexpr const char* kPassword = "ahead-pw";
constexpr uint32_t kCheck = 0xA5000000;
constexpr size_t kPrefix = 100;  // bytes before the encryption header
constexpr size_t kPlainSize = 300000;
constexpr size_t kTrailer = 5000;  // bytes after the entry's data (read past it, still decrypted)

// Prefix, the encrypted header and data, then more bytes, encrypted with the
// same keys as if the entry went on.
Bytes MakeSource() {
  Bytes plain = MakeBinary(kPlainSize + kTrailer, 7);
  testzip::ZipCrypto cipher(kPassword);
  Bytes bytes(kPrefix, 0x11);
  for (int i = 0; i < 11; ++i) bytes.push_back(cipher.Encrypt(static_cast<uint8_t>(i * 37)));
  bytes.push_back(cipher.Encrypt(static_cast<uint8_t>(kCheck >> 24)));
  for (uint8_t b : plain) bytes.push_back(cipher.Encrypt(b));
  return bytes;
}

// A memory stream that raises EReadError for any read reaching byte
// `FailAt`, and notes how far reads went.
class FailingStream : public TMemoryStream {
public:
  int64_t FailAt = INT64_MAX;
  int64_t Reached = 0;  // the end of the furthest read
  // The threads whose reads found the end of the data (a span stream asks
  // for the next volume there).
  std::vector<std::thread::id> EndFoundBy;
  int32_t Read(void* Buffer, int32_t Count) override {
    if (Position() + Count > FailAt) throw EReadError("read error at the damaged spot");
    const int32_t got = TMemoryStream::Read(Buffer, Count);
    Reached = std::max(Reached, Position());
    if (got < Count) EndFoundBy.push_back(std::this_thread::get_id());
    return got;
  }
};

// What one run of reads gave.
struct Trace {
  std::vector<int32_t> Counts;
  Bytes Data;
  std::string Error;               // class and message of the error that ended the reads, if any
  int64_t Position = -1;           // the stream's answer after the last read
  int64_t SourceAfter = -1;        // the source's position once the stream is gone
  int64_t Reached = 0;             // how far the source was read
  bool EndFoundElsewhere = false;  // a read on another thread found the end of the data
};

struct ReadCase {
  const char* Name;
  std::vector<int32_t> Pieces;  // read sizes, used in turn until a read gives 0
  int64_t Limit;                // read-ahead bytes (-1: the entry's data)
  int32_t SlotSize;
  int SlotCount;
  int64_t SourceSize;  // cut the source here (-1: whole)
  int64_t FailAt;      // reads reaching this source byte raise (-1: never)
  int64_t SeekAfter;   // after this many bytes read, seek to where the reader stands (-1: never)
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

// Runs the reads of `c` through the stream `make` opens on a source that
// stands after a verified header.
Trace Run(const ReadCase& c, const std::function<std::unique_ptr<TStream>(TStream&, const TAbDfDecryptStream&)>& make) {
  FailingStream source;
  Load(source, MakeSource());
  if (c.SourceSize >= 0) source.SetSize(c.SourceSize);
  source.SetPosition(static_cast<int64_t>(kPrefix));
  Trace trace;
  {
    TAbDfDecryptStream header(&source, static_cast<int32_t>(kCheck), kPassword);
    EXPECT_TRUE(header.CheckHeader());
    if (c.FailAt >= 0) source.FailAt = c.FailAt;
    std::unique_ptr<TStream> stream = make(source, header);
    bool sought = false;
    try {
      for (size_t i = 0;; ++i) {
        if (!sought && c.SeekAfter >= 0 && static_cast<int64_t>(trace.Data.size()) >= c.SeekAfter) {
          sought = true;
          stream->Seek(stream->Position(), soFromBeginning);
        }
        const int32_t piece = c.Pieces[i % c.Pieces.size()];
        std::vector<uint8_t> buffer(static_cast<size_t>(piece));
        const int32_t got = stream->Read(buffer.data(), piece);
        trace.Counts.push_back(got);
        trace.Data.insert(trace.Data.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0) break;
      }
    } catch (const EReadError& e) {
      trace.Error = std::string(typeid(e).name()) + ": " + e.what();
    }
    trace.Position = stream->Position();
  }
  trace.SourceAfter = source.Position();
  trace.Reached = source.Reached;
  for (std::thread::id id : source.EndFoundBy) trace.EndFoundElsewhere |= id != std::this_thread::get_id();
  return trace;
}

Trace RunPlain(const ReadCase& c) {
  return Run(c, [](TStream& source, const TAbDfDecryptStream& header) {
    auto plain = std::make_unique<TAbDfDecryptStream>(&source, static_cast<int32_t>(kCheck), std::string(kPassword));
    // The keys after the header: check it again from the same spot.
    source.Seek(-12, soFromCurrent);
    EXPECT_TRUE(plain->CheckHeader());
    EXPECT_EQ(source.Position(), static_cast<int64_t>(kPrefix + 12));
    (void)header;
    return std::unique_ptr<TStream>(std::move(plain));
  });
}

Trace RunAhead(const ReadCase& c) {
  return Run(c, [&c](TStream& source, const TAbDfDecryptStream& header) {
    const int64_t limit = c.Limit >= 0 ? c.Limit : static_cast<int64_t>(kPlainSize);
    return std::unique_ptr<TStream>(
        std::make_unique<TAbDecryptAheadStream>(source, header.Engine(), limit, c.SlotSize, c.SlotCount));
  });
}

class CipherReadAhead : public testing::TestWithParam<ReadCase> {};

TEST_P(CipherReadAhead, GivesWhatThePlainDecryptingStreamGives) {
  const ReadCase& c = GetParam();
  const Trace plain = RunPlain(c);
  const Trace ahead = RunAhead(c);
  EXPECT_EQ(ahead.Counts, plain.Counts);
  EXPECT_TRUE(ahead.Data == plain.Data) << "plain bytes differ";
  EXPECT_EQ(ahead.Error, plain.Error);
  // After a read that raised, the read-ahead stream stands after the bytes
  // the ring had given that read (nothing reads on after a read error).
  if (plain.Error.empty()) {
    EXPECT_EQ(ahead.Position, plain.Position);
    EXPECT_EQ(ahead.SourceAfter, plain.SourceAfter);
  }
  EXPECT_FALSE(ahead.EndFoundElsewhere) << "the worker met the end of the data";
  // The worker reads nothing past its limit that the reader did not ask for.
  const int64_t limit = c.Limit >= 0 ? c.Limit : static_cast<int64_t>(kPlainSize);
  EXPECT_LE(ahead.Reached, std::max(plain.Reached, static_cast<int64_t>(kPrefix + 12) + limit));
  // The plain bytes are the ones encrypted, as far as they go.
  const Bytes expected = MakeBinary(kPlainSize + kTrailer, 7);
  ASSERT_LE(plain.Data.size(), expected.size());
  EXPECT_TRUE(std::equal(plain.Data.begin(), plain.Data.end(), expected.begin()));
}

constexpr int64_t kData = static_cast<int64_t>(kPrefix + 12);  // where the entry's data starts in the source
constexpr int64_t kWhole = static_cast<int64_t>(kPlainSize);

INSTANTIATE_TEST_SUITE_P(Cases, CipherReadAhead,
                         testing::Values(
                             // Reads of every size over rings of every shape, on past the limit.
                             ReadCase{"bytewise_two_small_slots", {1}, -1, 1000, 2, -1, -1, -1},
                             ReadCase{"odd_pieces", {777, 5, 16384}, -1, 4096, 3, -1, -1, -1},
                             ReadCase{"inflate_blocks", {16384}, -1, 65536, 4, -1, -1, -1},
                             ReadCase{"one_large_read", {1 << 20}, -1, 65536, 4, -1, -1, -1},
                             ReadCase{"slot_sized_reads", {4096}, -1, 4096, 2, -1, -1, -1},
                             // The worker stops early; the reader goes on with the same keys.
                             ReadCase{"limit_inside_a_slot", {1000}, 12345, 4096, 2, -1, -1, -1},
                             ReadCase{"limit_zero", {1000}, 0, 4096, 2, -1, -1, -1},
                             // The data ends before the limit (a truncated archive), inside a
                             // slot and on a slot's edge.
                             ReadCase{"cut_inside_a_slot", {16384}, -1, 65536, 4, kData + 100001, -1, -1},
                             ReadCase{"cut_on_a_slot_edge", {16384}, -1, 65536, 4, kData + 3 * 65536, -1, -1},
                             ReadCase{"cut_right_after_the_header", {16384}, -1, 65536, 4, kData, -1, -1},
                             // A read error: raised by the read that reaches it, as plainly.
                             ReadCase{"error_inside_a_slot", {16384}, -1, 65536, 4, -1, kData + 150000, -1},
                             ReadCase{"error_in_the_first_slot", {1000}, -1, 65536, 4, -1, kData + 10, -1},
                             ReadCase{"error_past_the_limit", {16384}, -1, 65536, 4, -1, kData + kWhole + 2000, -1},
                             // A seek ends the read-ahead with the keys at the reader's byte.
                             ReadCase{"seek_inside_a_slot", {1000}, -1, 4096, 3, -1, -1, 50500},
                             ReadCase{"seek_on_a_slot_edge", {4096}, -1, 4096, 3, -1, -1, 4096 * 5}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

// Opens a read-ahead stream on MakeSource's entry data.
struct AheadOnMemory {
  TMemoryStream Source;
  std::unique_ptr<TAbDecryptAheadStream> Stream;

  AheadOnMemory(int32_t slotSize, int slotCount) {
    Load(Source, MakeSource());
    Source.SetPosition(static_cast<int64_t>(kPrefix));
    TAbDfDecryptStream header(&Source, static_cast<int32_t>(kCheck), kPassword);
    EXPECT_TRUE(header.CheckHeader());
    Stream = std::make_unique<TAbDecryptAheadStream>(Source, header.Engine(), kWhole, slotSize, slotCount);
  }
};

TEST(CipherReadAheadLife, TheWorkerEndsWhenDoneOrAskedAndLeavesTheSourceAtTheReader) {
  {
    // Destroyed while the worker waits for a free slot (the ring is full):
    // no hang, and the source stands where the reader stopped.
    AheadOnMemory ahead(1000, 2);
    uint8_t buffer[1500];
    ASSERT_EQ(ahead.Stream->Read(buffer, sizeof buffer), 1500);
    EXPECT_TRUE(ahead.Stream->Running());
    EXPECT_EQ(ahead.Stream->Position(), kData + 1500);
    ahead.Stream.reset();
    EXPECT_EQ(ahead.Source.Position(), kData + 1500);
  }
  {
    // Finish: the thread is joined, reads go on from the same byte.
    AheadOnMemory ahead(4096, 2);
    Bytes first(10000), rest(kPlainSize - 10000);
    ASSERT_EQ(ahead.Stream->Read(first.data(), 10000), 10000);
    ahead.Stream->Finish();
    EXPECT_FALSE(ahead.Stream->Running());
    EXPECT_EQ(ahead.Source.Position(), kData + 10000);
    ASSERT_EQ(ahead.Stream->Read(rest.data(), static_cast<int32_t>(rest.size())), static_cast<int32_t>(rest.size()));
    const Bytes expected = MakeBinary(kPlainSize + kTrailer, 7);
    EXPECT_TRUE(Concat(first, rest) == Bytes(expected.begin(), expected.begin() + kWhole));
  }
  {
    // Reading the whole range joins the worker by itself.
    AheadOnMemory ahead(65536, 4);
    Bytes all(kPlainSize + 10);
    EXPECT_EQ(ahead.Stream->Read(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(all.size()));
    EXPECT_FALSE(ahead.Stream->Running());
    EXPECT_EQ(ahead.Source.Position(), kData + kWhole + 10);
  }
}

}  // namespace
