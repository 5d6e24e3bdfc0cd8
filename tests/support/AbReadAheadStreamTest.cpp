// The plain read-ahead stream against reading its source directly: the same
// reads give the same counts, bytes, errors and positions, and the source is
// left at the reader's byte however the read-ahead ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/AbReadAheadStream.h"
#include "tests/common/ReadAheadCases.h"

namespace {

constexpr int64_t kData = 100;  // where the entry's data starts in the source
constexpr int64_t kWhole = 300000;
constexpr int64_t kTrailer = 5000;  // bytes after the entry's data
const readahead::Geometry kGeometry{kData, kWhole};

std::vector<uint8_t> MakeSource() {
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(static_cast<size_t>(kData + kWhole + kTrailer));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Reads, seeks and sizes of the source itself (which it does not own).
class Direct : public TStream {
public:
  explicit Direct(TStream& source) : source_(source) {}
  int32_t Read(void* Buffer, int32_t Count) override { return source_.Read(Buffer, Count); }
  int32_t Write(const void* Buffer, int32_t Count) override { return source_.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, int Origin) override { return source_.Seek(Offset, Origin); }
  int64_t Size() override { return source_.Size(); }

private:
  TStream& source_;
};

class PlainReadAhead : public testing::TestWithParam<readahead::ReadCase> {};

TEST_P(PlainReadAhead, GivesWhatReadingTheSourceGives) {
  const readahead::ReadCase& c = GetParam();
  const std::vector<uint8_t> source = MakeSource();
  const readahead::Trace direct = readahead::Run(
      c, source, kData, [](TStream& s) { return std::unique_ptr<TStream>(std::make_unique<Direct>(s)); });
  const readahead::Trace ahead = readahead::Run(c, source, kData, [&c](TStream& s) {
    return std::unique_ptr<TStream>(
        std::make_unique<TAbPlainReadAheadStream>(s, kGeometry.Limit(c), TAbPlainBytes(), c.SlotSize, c.SlotCount));
  });
  readahead::ExpectSame(ahead, direct, c, kGeometry);
  ASSERT_LE(direct.Data.size(), source.size() - kData);
  EXPECT_TRUE(std::equal(direct.Data.begin(), direct.Data.end(), source.begin() + kData));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainReadAhead, testing::ValuesIn(readahead::Cases(kGeometry)), readahead::CaseName);

// The worker of a full ring waits until half of it is free; whatever it
// waits for, destroying or finishing the stream ends it at once and leaves
// the source at the reader's byte.
TEST(PlainReadAheadLife, AWaitingWorkerEndsAtTheReadersByte) {
  const std::vector<uint8_t> bytes = MakeSource();
  for (int slots : {2, 3, 8}) {
    for (int32_t read : {1, 4096, 4097, 3 * 4096}) {
      for (bool finish : {false, true}) {
        TMemoryStream source;
        source.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        source.SetPosition(kData);
        auto ahead = std::make_unique<TAbPlainReadAheadStream>(source, kWhole, TAbPlainBytes(), 4096, slots);
        std::vector<uint8_t> got(static_cast<size_t>(read));
        ASSERT_EQ(ahead->Read(got.data(), read), read);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + kData));
        EXPECT_TRUE(ahead->Running());
        if (finish) {
          ahead->Finish();
          EXPECT_FALSE(ahead->Running());
          EXPECT_EQ(source.Position(), kData + read) << slots << " slots, " << read;
          // Reads go on from there, from the source.
          uint8_t next = 0;
          ASSERT_EQ(ahead->Read(&next, 1), 1);
          EXPECT_EQ(next, bytes[static_cast<size_t>(kData + read)]);
        } else {
          ahead.reset();
          EXPECT_EQ(source.Position(), kData + read) << slots << " slots, " << read;
        }
      }
    }
  }
}

}  // namespace
