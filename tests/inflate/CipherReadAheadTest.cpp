// The read-ahead decrypting stream against the plain decrypting stream: the
// same reads give the same counts, bytes, errors and positions, and the keys
// go on from the reader's byte when the read-ahead ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "cipher/AbDfCryAhead.h"
#include "cipher/AbDfCryS.h"
#include "platform/SysUtils.h"
#include "tests/common/ReadAheadCases.h"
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

constexpr int64_t kData = static_cast<int64_t>(kPrefix + 12);  // where the entry's data starts in the source
constexpr int64_t kWhole = static_cast<int64_t>(kPlainSize);
const readahead::Geometry kGeometry{kData, kWhole};

readahead::Trace RunPlain(const readahead::ReadCase& c) {
  return readahead::Run(c, MakeSource(), static_cast<int64_t>(kPrefix), [](TStream& source) {
    auto plain = std::make_unique<TAbDfDecryptStream>(&source, static_cast<int32_t>(kCheck), std::string(kPassword));
    EXPECT_TRUE(plain->CheckHeader());
    EXPECT_EQ(source.Position(), kData);
    return std::unique_ptr<TStream>(std::move(plain));
  });
}

readahead::Trace RunAhead(const readahead::ReadCase& c) {
  return readahead::Run(c, MakeSource(), static_cast<int64_t>(kPrefix), [&c](TStream& source) {
    TAbDfDecryptStream header(&source, static_cast<int32_t>(kCheck), kPassword);
    EXPECT_TRUE(header.CheckHeader());
    return std::unique_ptr<TStream>(
        std::make_unique<TAbDecryptAheadStream>(source, kGeometry.Limit(c), header.Engine(), c.SlotSize, c.SlotCount));
  });
}

class CipherReadAhead : public testing::TestWithParam<readahead::ReadCase> {};

TEST_P(CipherReadAhead, GivesWhatThePlainDecryptingStreamGives) {
  const readahead::ReadCase& c = GetParam();
  const readahead::Trace plain = RunPlain(c);
  readahead::ExpectSame(RunAhead(c), plain, c, kGeometry);
  // The plain bytes are the ones encrypted, as far as they go.
  const Bytes expected = MakeBinary(kPlainSize + kTrailer, 7);
  ASSERT_LE(plain.Data.size(), expected.size());
  EXPECT_TRUE(std::equal(plain.Data.begin(), plain.Data.end(), expected.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CipherReadAhead, testing::ValuesIn(readahead::Cases(kGeometry)), readahead::CaseName);

// Opens a read-ahead stream on MakeSource's entry data.
struct AheadOnMemory {
  TMemoryStream Source;
  std::unique_ptr<TAbDecryptAheadStream> Stream;

  AheadOnMemory(int32_t slotSize, int slotCount) {
    Load(Source, MakeSource());
    Source.SetPosition(static_cast<int64_t>(kPrefix));
    TAbDfDecryptStream header(&Source, static_cast<int32_t>(kCheck), kPassword);
    EXPECT_TRUE(header.CheckHeader());
    Stream = std::make_unique<TAbDecryptAheadStream>(Source, kWhole, header.Engine(), slotSize, slotCount);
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
