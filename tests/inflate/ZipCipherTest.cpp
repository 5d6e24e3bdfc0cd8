// The traditional ZIP cipher: the decrypting stream and the decoder give the
// same plain bytes, the header check, and encrypted deflated entries through
// Inflate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "cipher/AbDfCryS.h"
#include "cipher/AbZipCry.h"
#include "cipher/AbZipCryKeys.h"
#include "inflate/AbDfDec.h"
#include "support/AbExcept.h"
#include "tests/inflate/InflateTestSupport.h"
#include "tests/common/Assertions.h"
#include "tests/common/ZipWriter.h"

using namespace inflatetest;

namespace {

using testcommon::ThrowsWithMessage;

// Checks ZIP password decryption at three levels: the raw key loop, the stream and decoder built
// on it, and Inflate reading encrypted entries. FindEntry picks an entry from a fixture archive
// and CheckValueOf gives the value that its encrypted header must match; both go to the class
// under test together with this password. The 12-byte header has to be accepted before data is
// decrypted, and it leaves the source on the first data byte. It counts towards compressedSize, so
// a stored entry holds compressedSize - 12 plain bytes.
constexpr const char* kPassword = "fixture-pw";

// The entry's dataOffset is an index into zip, so the two have to stay together.
struct StoredEntry {
  Bytes zip;
  ZipEntry entry;
};

// The first stored, encrypted entry of at least `minSize` bytes.
StoredEntry FindEntry(const char* archive, uint16_t method, uint32_t minSize) {
  StoredEntry found{ReadFileBytes(Fixture(archive)), {}};
  for (const ZipEntry& e : ReadZipEntries(found.zip)) {
    // Bit 0 of the flags marks an encrypted entry. Method 0 is stored and 8 is deflated, and the
    // size compared is the uncompressed one.
    if ((e.flags & 1) && e.method == method && e.uncompressedSize >= minSize) {
      found.entry = e;
      return found;
    }
  }
  // Throwing makes a fixture without a fitting entry fail the test, where returning the default
  // entry would let it run on meaningless offsets.
  throw std::runtime_error("no such entry");
}

// With bit 3 set the CRC follows the data, so the writer checks against the DOS time instead. The
// shift puts the time where the CRC's high half would be: a dosTime of 0x6A3C gives 0x6A3C0000,
// whose high byte 0x6A is the one compared with the header.
uint32_t CheckValueOf(const ZipEntry& e) { return (e.flags & 8) ? static_cast<uint32_t>(e.dosTime) << 16 : e.crc; }

// Reads the whole entry through the decrypting stream, pieceSize bytes at a time. The keys carry
// over from one Read to the next, so the split must not change the result. pieceSize has to be
// above zero, or the loop would not advance.
Bytes DecryptWithStream(const StoredEntry& s, int pieceSize) {
  TMemoryStream archive;
  Load(archive, s.zip);
  archive.SetPosition(s.entry.dataOffset);
  TAbDfDecryptStream stream(&archive, static_cast<int32_t>(CheckValueOf(s.entry)), kPassword);
  // This has to come before the first Read, which asserts on a stream whose header has not been
  // verified.
  EXPECT_TRUE(stream.CheckHeader());
  Bytes plain(s.entry.compressedSize - 12);
  for (size_t at = 0; at < plain.size(); at += static_cast<size_t>(pieceSize)) {
    // The last piece is cut to what is left: 2000 bytes in pieces of 777 are read as 777, 777 and
    // 446.
    const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(pieceSize), plain.size() - at));
    EXPECT_EQ(stream.Read(plain.data() + at, n), n);
  }
  return plain;
}

// Unlike the stream, the decoder does not fetch the data itself. DecodeHeader takes the 12 header
// bytes from the archive, then the test reads the encrypted bytes from where that left the
// position and has them decrypted in place.
Bytes DecryptWithDecoder(const StoredEntry& s) {
  TMemoryStream archive;
  Load(archive, s.zip);
  archive.SetPosition(s.entry.dataOffset);
  TStream* stream = &archive;
  // The final true limits the check to the header's last byte; PasswordRetriesAndTheHandler covers
  // the stricter form.
  TAbZDecoder decoder(kPassword, stream, static_cast<int32_t>(CheckValueOf(s.entry)), true);
  EXPECT_TRUE(decoder.DecodeHeader());
  Bytes data(s.entry.compressedSize - 12);
  archive.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
  decoder.DecodeBuffer(data.data(), static_cast<int32_t>(data.size()));
  return data;
}

// The parameter is the path of a fixture archive.
class CipherFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(CipherFixture, StreamAndDecoderGiveTheSamePlainBytesInAnyPieces) {
  const StoredEntry s = FindEntry(GetParam(), 0, 1000);
  const Bytes whole = DecryptWithStream(s, 1 << 20);
  // The archive's CRC is that of the plain bytes, so this ties the result to the fixture. The
  // comparisons below then only need to agree with `whole`.
  EXPECT_EQ(ZlibCrc32(whole), s.entry.crc);
  EXPECT_TRUE(DecryptWithStream(s, 1) == whole);
  EXPECT_TRUE(DecryptWithStream(s, 777) == whole);
  EXPECT_TRUE(DecryptWithDecoder(s) == whole);
}

// 7-Zip checks the CRC's high byte; Info-ZIP (bit 3) the DOS time's.
INSTANTIATE_TEST_SUITE_P(Archives, CipherFixture,
                         ::testing::Values("generated/7zip/7z-zipcrypto-stored.zip",
                                           "generated/infozip/infozip-zipcrypto-stored.zip"));

// The keys and bytes that decrypting one byte at a time with the cipher's
// definition gives.
void DecryptOneByOne(uint32_t (&keys)[3], uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The order matters: the keys advance with the plain byte, so p[i] has to be decrypted before
    // it is passed to UpdateKeys.
    p[i] ^= zipcrypto::DecryptByte(keys);
    zipcrypto::UpdateKeys(keys, p[i]);
  }
}

// Runs 43 key sets, 45 lengths and 5 offsets, and compares both the bytes and the final keys with
// DecryptOneByOne. The fixed seed makes a failure repeatable.
TEST(ZipCipherLoop, MatchesTheByteAtATimeDefinitionForAnyKeysLengthAndAlignment) {
  std::mt19937 random(2024);
  std::vector<std::array<uint32_t, 3>> keySets = {
      {0, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0x12345678, 0x23456789, 0x34567890}};
  for (int i = 0; i < 40; ++i) {
    const auto k0 = static_cast<uint32_t>(random()), k1 = static_cast<uint32_t>(random());
    keySets.push_back({k0, k1, static_cast<uint32_t>(random())});
  }
  std::vector<size_t> lengths;
  // Each length from 0 to 40 is tried, so a loop that works on several bytes at once meets its
  // possible short remainders; the longer lengths below add odd tails after long runs.
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 257u, 4099u}) lengths.push_back(n);
  for (const auto& start : keySets) {
    for (size_t length : lengths) {
      for (size_t offset : {0u, 1u, 3u, 7u, 13u}) {
        // The 16 spare bytes cover the largest offset, 13, and still leave 3 bytes after the data.
        // Since whole buffers are compared, a write before or after the range shows up too.
        Bytes data(length + 16);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        Bytes expected = data;
        uint32_t want[3] = {start[0], start[1], start[2]};
        DecryptOneByOne(want, expected.data() + offset, length);
        uint32_t got[3] = {start[0], start[1], start[2]};
        zipcrypto::DecryptBytes(got, data.data() + offset, static_cast<int64_t>(length));
        ASSERT_TRUE(data == expected) << "keys " << start[0] << " " << start[1] << " " << start[2] << ", length "
                                      << length << ", offset " << offset;
        // Equal bytes are not enough: a later call continues from these keys, so a wrong final
        // state would spoil the next piece.
        ASSERT_EQ(got[0], want[0]);
        ASSERT_EQ(got[1], want[1]);
        ASSERT_EQ(got[2], want[2]);
      }
    }
  }
  // A count of zero or below leaves bytes and keys alone.
  uint8_t byte = 0x5A;
  uint32_t keys[3] = {1, 2, 3};
  zipcrypto::DecryptBytes(keys, &byte, -5);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(keys[0], 1u);
  EXPECT_EQ(keys[1], 2u);
  EXPECT_EQ(keys[2], 3u);
}

TEST(ZipCipherLoop, DecryptsInAnyPiecesWhatTheTestEncrypterEncrypted) {
  std::mt19937 random(77);
  // The last password is 40 bytes of 0xE9. Bytes above 0x7F give other keys if a signed char is
  // widened without going through an unsigned type.
  for (const std::string& password : std::vector<std::string>{"a", "fixture-pw", std::string(40, '\xE9')}) {
    SCOPED_TRACE(password);
    const Bytes plain = MakeBinary(100000, 3);
    testzip::ZipCrypto encrypter(password);
    Bytes data;
    for (uint8_t b : plain) data.push_back(encrypter.Encrypt(b));
    uint32_t keys[3];
    // The keys are set up once per password, and the calls below carry them from piece to piece.
    zipcrypto::InitKeys(keys, password);
    for (size_t at = 0; at < data.size();) {
      // n can be 0, so empty calls in the middle of the data are covered as well; they must leave
      // the keys as they are.
      const size_t n = std::min<size_t>(random() % 5000, data.size() - at);
      zipcrypto::DecryptBytes(keys, data.data() + at, static_cast<int64_t>(n));
      at += n;
    }
    EXPECT_TRUE(data == plain);
  }
}

TEST(ZipCipher, EntryWithBit3IsCheckedAgainstTheDosTimeOnly) {
  const StoredEntry s = FindEntry("generated/infozip/infozip-zipcrypto-stored.zip", 0, 1000);
  ASSERT_TRUE(s.entry.flags & 8);
  // If both high bytes were equal, the CRC would pass the check too and the first EXPECT_FALSE
  // below would fail for no fault of the engine.
  ASSERT_NE(s.entry.crc >> 24, static_cast<uint32_t>(s.entry.dosTime >> 8)) << "the fixture cannot tell them apart";
  uint8_t header[12];
  std::memcpy(header, s.zip.data() + s.entry.dataOffset, 12);
  TAbZipDecryptEngine engine;
  EXPECT_TRUE(engine.VerifyHeader(header, kPassword, static_cast<int32_t>(s.entry.dosTime) << 16));
  EXPECT_FALSE(engine.VerifyHeader(header, kPassword, static_cast<int32_t>(s.entry.crc)));
  // Only one byte is compared, so about one wrong password in 256 passes by chance. A new fixture
  // or another wrong password here may need a different choice.
  EXPECT_FALSE(engine.VerifyHeader(header, "wrong-pw", static_cast<int32_t>(s.entry.dosTime) << 16));
  // The caller's header is left as it was.
  EXPECT_EQ(std::memcmp(header, s.zip.data() + s.entry.dataOffset, 12), 0);
}

TEST(ZipCipher, FailedHeaderCheckMovesTheStreamBack) {
  const StoredEntry s = FindEntry("generated/7zip/7z-zipcrypto-stored.zip", 0, 1000);
  TMemoryStream archive;
  Load(archive, s.zip);
  archive.SetPosition(s.entry.dataOffset);
  // Both streams wrap the same archive, and the second can only find the header if the first has
  // put the position back after its failure.
  TAbDfDecryptStream wrong(&archive, static_cast<int32_t>(s.entry.crc), "not-it");
  EXPECT_FALSE(wrong.CheckHeader());
  EXPECT_EQ(archive.Position(), s.entry.dataOffset);
  TAbDfDecryptStream right(&archive, static_cast<int32_t>(s.entry.crc), kPassword);
  EXPECT_TRUE(right.CheckHeader());
  EXPECT_EQ(archive.Position(), s.entry.dataOffset + 12);
  // Seeks go to the wrapped stream unchanged.
  EXPECT_EQ(right.Seek(0, soFromCurrent), s.entry.dataOffset + 12);
}

// Seven bytes cannot fill the 12-byte header. That must surface as an exception, not as the false
// that stands for a wrong password.
TEST(ZipCipher, ShortHeaderIsAReadError) {
  TMemoryStream archive;
  Load(archive, Bytes(7, 0x55));
  TAbDfDecryptStream stream(&archive, 0, kPassword);
  EXPECT_THROW(stream.CheckHeader(), EReadError);
}

// Calls made out of order or with forbidden arguments raise EAssertionFailed with a fixed text: an
// empty passphrase, decoding or reading before the header is verified, and writing to the
// read-only stream.
TEST(ZipCipher, ContractAssertions) {
  uint8_t header[12] = {};
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { TAbZipDecryptEngine().VerifyHeader(header, "", 0); },
                                                  "TAbZipDecryptEngine.VerifyHeader: need a passphrase"));
  EXPECT_TRUE(
      ThrowsWithMessage<EAssertionFailed>([&] { TAbZipDecryptEngine().Decode(header, 12); },
                                          "TAbZipDecryptEngine.Decode: must successfully call VerifyHeader first"));
  TMemoryStream archive;
  Load(archive, Bytes(100, 1));
  TAbDfDecryptStream stream(&archive, 0, kPassword);
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { stream.Read(header, 1); },
                                                  "TAbDfDecryptStream.Read: the stream header has not been verified"));
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { stream.Write(header, 1); },
                                                  "TAbDfDecryptStream.Write: the stream is read-only"));
}

TEST(ZipDecoder, PasswordRetriesAndTheHandler) {
  const StoredEntry s = FindEntry("generated/7zip/7z-zipcrypto-stored.zip", 0, 1000);
  TMemoryStream archive;
  Load(archive, s.zip);
  const auto check = static_cast<int32_t>(s.entry.crc);
  auto makeDecoder = [&](const std::string& password) {
    // Each decoder has to start at the encrypted header, wherever the one before it left the
    // archive.
    archive.SetPosition(s.entry.dataOffset);
    TStream* stream = &archive;
    return std::make_unique<TAbZDecoder>(password, stream, check, true);
  };

  // No handler: the first failure ends it, whatever Retries is.
  for (uint8_t retries : {1, 3, 9}) {
    auto d = makeDecoder("bad");
    d->Retries = retries;
    EXPECT_THROW(d->DecodeHeader(), EAbZipInvalidPassword);
  }
  // Retries 0: no attempt at all, even with the right password.
  {
    auto d = makeDecoder(kPassword);
    d->Retries = 0;
    EXPECT_THROW(d->DecodeHeader(), EAbZipInvalidPassword);
  }
  // The handler is asked after each failure; its answer is tried next.
  {
    auto d = makeDecoder("bad");
    std::vector<std::string> asked;
    d->OnNeedPassword = [&](TAbZDecoder* sender, std::string& p) {
      EXPECT_EQ(sender, d.get());
      // The string goes both ways: it arrives holding the password that just failed and leaves
      // holding the next one to try.
      asked.push_back(p);
      p = asked.size() == 1 ? "" : kPassword;
    };
    // Three attempts are made: "bad", the empty answer, then the right password. The default
    // Retries has to allow for them.
    EXPECT_TRUE(d->DecodeHeader());
    EXPECT_EQ(asked, (std::vector<std::string>{"bad", ""}));
    EXPECT_EQ(archive.Position(), s.entry.dataOffset + 12);
  }
  // The handler is asked after the last failed attempt too; that answer is not tried.
  {
    auto d = makeDecoder("bad");
    // The two attempts go to "bad" and "still-bad". The right password arrives with the second
    // call of the handler, when no attempt is left.
    d->Retries = 2;
    int asked = 0;
    d->OnNeedPassword = [&](TAbZDecoder*, std::string& p) {
      ++asked;
      p = asked == 2 ? kPassword : "still-bad";
    };
    EXPECT_THROW(d->DecodeHeader(), EAbZipInvalidPassword);
    EXPECT_EQ(asked, 2);
  }
  // CheckByteOnly false also compares byte 10 with bits 16..23 of the check value.
  {
    archive.SetPosition(s.entry.dataOffset);
    TStream* stream = &archive;
    // Flipping bit 16 leaves the high byte of the check value right, so only the comparison of
    // byte 10 can refuse this password.
    TAbZDecoder strict(kPassword, stream, check ^ 0x00010000, false);
    EXPECT_THROW(strict.DecodeHeader(), EAbZipInvalidPassword);
  }
}

TEST(EncryptedInflate, DeflatedEntriesWithThePasswordAndWithAWrongOne) {
  for (const char* archive :
       {"generated/7zip/7z-zipcrypto-deflate.zip", "generated/infozip/infozip-zipcrypto-deflate.zip"}) {
    SCOPED_TRACE(archive);
    const StoredEntry s = FindEntry(archive, 8, 10000);
    TMemoryStream source, dest;
    Load(source, s.zip);
    source.SetPosition(s.entry.dataOffset);
    TAbDeflateHelper h;
    // The helper needs the same check value as the stream: the DOS time for the Info-ZIP entry if
    // bit 3 is set, otherwise the CRC.
    h.SetPasswordCheck(CheckValueOf(s.entry));
    h.SetPasswordText("wrong");
    EXPECT_TRUE(ThrowsWithMessage<EAbInflatePasswordError>([&] { Inflate(&source, &dest, &h); },
                                                           "Inflate: stream is encrypted but passphrase is wrong"));
    // The failed call must leave the source at the header and the output empty, because the second
    // call below reuses both, and the helper, without resetting them.
    EXPECT_EQ(source.Position(), s.entry.dataOffset);
    EXPECT_EQ(dest.Size(), 0);

    h.SetPasswordText(kPassword);
    // Inflate returns the checksum of the plain bytes, here equal to the CRC stored in the
    // archive.
    EXPECT_EQ(Inflate(&source, &dest, &h), s.entry.crc);
    EXPECT_EQ(h.UncompressedCount, static_cast<int32_t>(s.entry.uncompressedSize));
    EXPECT_EQ(h.CompressedCount, static_cast<int32_t>(s.entry.compressedSize));  // header included
    EXPECT_EQ(source.Position(), s.entry.dataOffset + s.entry.compressedSize);
  }
}

}  // namespace
