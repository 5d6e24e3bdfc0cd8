// The signature check behind platform/CryptoSignature.h (libcrypto on Linux,
// CNG under Wine) on keys and signatures that openssl made when the build
// folder was configured (tests/common/make-signing-keys.sh), and the byte
// work around it: PEM public keys and DER signatures.
#include <gtest/gtest.h>

#include <string>

#include "platform/CryptoSignature.h"
#include "tests/common/Files.h"

namespace {

// Checks SHA-256 digests, P-256 signature verification and the parsing of PEM keys and DER
// signatures. The key and signature files are read from the test keys folder; SignedMessage loads
// a matching set, and DigestOf hashes the message, since verifying and signing both take a digest.
// A signature that does not fit gives false, while an unusable key raises EKeyError.
std::string KeysFile(const std::string& name) { return std::string(ORVADE_TEST_KEYS_DIR) + "/" + name; }

// Writing leaves the stream at its end, so the known digests below can only match if
// Sha256OfStream hashes from the start whatever the position.
TSha256Digest DigestOf(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return Sha256OfStream(stream);
}

// The files are read whenever an object is made, so each test starts from unaltered copies.
struct SignedMessage {
  TP256PublicKey Key = P256PublicKeyFromPem(testcommon::ReadFile(KeysFile("publisher.pub.pem")));
  std::string Message = testcommon::ReadFile(KeysFile("message.bin"));
  std::string Signature = testcommon::ReadFile(KeysFile("message.sig"));
};

TEST(CryptoSignature, Sha256GivesThePublishedDigests) {
  const TSha256Digest abc = DigestOf("abc");
  const TSha256Digest empty = DigestOf("");
  // The first and last byte are enough here, since a mistake in hashing changes practically the
  // whole digest.
  EXPECT_EQ(abc[0], 0xba);
  EXPECT_EQ(abc[31], 0xad);
  EXPECT_EQ(empty[0], 0xe3);
  EXPECT_EQ(empty[31], 0x55);
  // A million 'a', hashed in the stream loop's pieces.
  const TSha256Digest million = DigestOf(std::string(1000000, 'a'));
  EXPECT_EQ(million[0], 0xcd);
  EXPECT_EQ(million[31], 0xd0);
}

TEST(CryptoSignature, OpensslSignatureOfTheMessageVerifies) {
  const SignedMessage s;
  EXPECT_TRUE(VerifyP256Signature(s.Key, DigestOf(s.Message), s.Signature));
}

TEST(CryptoSignature, EveryAlteredCaseIsRefused) {
  const SignedMessage s;
  std::string flippedMessage = s.Message;
  flippedMessage[flippedMessage.size() / 2] ^= 0x01;
  std::string flippedSignature = s.Signature;
  // The last byte belongs to the second integer's value, so the DER structure stays valid and the
  // refusal has to come from the verification itself.
  flippedSignature.back() ^= 0x01;
  const std::string otherCurveSignature = testcommon::ReadFile(KeysFile("message.other-curve.sig"));
  // Some rows break the encoding and others only the match between message and signature. Both
  // kinds have to come back as false, not as an exception.
  const struct {
    const char* Name;
    std::string Message, Signature;
  } cases[] = {
      {"a flipped byte in the message", flippedMessage, s.Signature},
      {"another message", s.Message.substr(1), s.Signature},
      {"a flipped byte in the signature", s.Message, flippedSignature},
      {"a truncated signature", s.Message, s.Signature.substr(0, s.Signature.size() - 1)},
      {"half a signature", s.Message, s.Signature.substr(0, s.Signature.size() / 2)},
      {"an empty signature", s.Message, ""},
      {"a signature by a key of another curve", s.Message, otherCurveSignature},
      {"the signature with a byte after it", s.Message, s.Signature + '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(VerifyP256Signature(s.Key, DigestOf(c.Message), c.Signature));
  }
}

TEST(CryptoSignature, AnotherKeyDoesNotVerify) {
  const SignedMessage s;
  // This key parses without error, so it is a valid P-256 key and only the mismatch with the
  // signature can give false.
  const TP256PublicKey stranger = P256PublicKeyFromPem(testcommon::ReadFile(KeysFile("stranger.pub.pem")));
  EXPECT_FALSE(VerifyP256Signature(stranger, DigestOf(s.Message), s.Signature));
}

TEST(CryptoSignature, PemOfAnotherCurveOrNoKeyIsRefusedWithItsReason) {
  // Reason is a part of the exception's text, so the wording around it may change but these words
  // may not.
  const struct {
    const char* Name;
    std::string Pem;
    const char* Reason;
  } cases[] = {
      {"P-384 public key", testcommon::ReadFile(KeysFile("other-curve.pub.pem")), "another curve"},
      {"a private key", testcommon::ReadFile(KeysFile("publisher.pem")), "no \"PUBLIC KEY\" block"},
      {"no text", "", "no \"PUBLIC KEY\" block"},
      {"damaged base64", "-----BEGIN PUBLIC KEY-----\nMFkw*\n-----END PUBLIC KEY-----\n", "base64"},
      {"a truncated key",
       testcommon::ReadFile(KeysFile("publisher.pub.pem")).substr(0, 60) + "\n-----END PUBLIC KEY-----\n", "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      P256PublicKeyFromPem(c.Pem);
      // Without this line a key that is wrongly accepted would pass unnoticed, because no
      // exception means no check below.
      ADD_FAILURE() << "accepted";
    } catch (const EKeyError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
  }
}

TEST(CryptoSignature, DerSignaturesAreTakenApartStrictly) {
  std::array<uint8_t, 64> raw{};
  // r = 1, s = 0x80 (needs its leading zero).
  const std::string good("\x30\x07\x02\x01\x01\x02\x02\x00\x80", 9);
  ASSERT_TRUE(P256SignatureFromDer(good, raw));
  // The raw form is r and then s, 32 bytes each, high byte first and padded with zeros on the
  // left. So r = 1 lands in raw[31] and s = 0x80 in raw[63].
  EXPECT_EQ(raw[31], 1);
  EXPECT_EQ(raw[63], 0x80);
  EXPECT_EQ(raw[62], 0);
  // DER allows one encoding per value: an integer with its top bit set is negative, so 0x80 needs
  // a zero before it, while 0x01 must not have one.
  const struct {
    const char* Name;
    std::string Der;
  } bad[] = {
      {"wrong sequence length", std::string("\x30\x08\x02\x01\x01\x02\x02\x00\x80", 9)},
      {"negative integer", std::string("\x30\x06\x02\x01\x01\x02\x01\x80", 8)},
      {"leading zero not needed", std::string("\x30\x07\x02\x02\x00\x01\x02\x01\x01", 9)},
      {"one integer only", std::string("\x30\x03\x02\x01\x01", 5)},
      {"an integer longer than 33 bytes", "\x30\x26\x02\x22" + std::string(34, '\x01') + "\x02\x01\x01"},
      {"not a sequence", std::string("\x31\x06\x02\x01\x01\x02\x01\x01", 8)},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(P256SignatureFromDer(c.Der, raw));
  }
}

#ifndef _WIN32
// Signing works on POSIX systems only; what it makes the check accepts, and
// a key of another curve is refused.
TEST(CryptoSignature, SignedDigestVerifies) {
  const SignedMessage s;
  // Signing takes the private key's PEM and returns a signature in the form the verification
  // accepts.
  const std::string signature = SignP256(testcommon::ReadFile(KeysFile("publisher.pem")), DigestOf(s.Message));
  EXPECT_TRUE(VerifyP256Signature(s.Key, DigestOf(s.Message), signature));
  EXPECT_FALSE(VerifyP256Signature(s.Key, DigestOf(s.Message + "x"), signature));
  EXPECT_THROW(SignP256(testcommon::ReadFile(KeysFile("other-curve.pem")), DigestOf(s.Message)), EKeyError);
  // A public key's PEM holds nothing to sign with, so it has to be refused like the key of another
  // curve.
  EXPECT_THROW(SignP256(testcommon::ReadFile(KeysFile("publisher.pub.pem")), DigestOf(s.Message)), EKeyError);
}
#endif

}  // namespace
