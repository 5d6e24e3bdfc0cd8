// The system's cryptography behind platform/CryptoAes.h (libcrypto on Linux,
// CNG under Wine) against the published test vectors of each primitive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CryptoAes.h"

namespace {

// Compares key derivation, AES block encryption and HMAC-SHA1 with known results written as hex
// text. FromHex and Counting build inputs, and ToHex turns results back into text so that a
// failure prints readable values. FromHex expects pairs of hex digits and drops an odd last one.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    // The high four bits come first: 0x4b becomes "4b".
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

struct Pbkdf2Case {
  std::string Password, Salt;
  uint32_t Iterations;
  const char* Key;
};

TEST(CryptoAes, Pbkdf2HmacSha1GivesThePublishedKeys) {
  const Pbkdf2Case cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const Pbkdf2Case& c : cases) {
    SCOPED_TRACE(c.Iterations);
    // The expected text sets the length asked for. 40 digits ask for 20 bytes, exactly one SHA-1
    // output; the last case's 50 digits ask for 25, so a second output block is needed and cut
    // short.
    std::vector<uint8_t> key(std::string(c.Key).size() / 2);
    Pbkdf2HmacSha1(c.Password, reinterpret_cast<const uint8_t*>(c.Salt.data()), c.Salt.size(), c.Iterations, key.data(),
                   key.size());
    EXPECT_EQ(ToHex(key.data(), key.size()), c.Key);
  }
}

TEST(CryptoAes, BlockEncryptionGivesThePublishedCiphertexts) {
  const struct {
    size_t KeySize;
    const char* Cipher;
  } cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
               {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
               {32, "8ea2b7ca516745bfeafc49904b496089"}};
  const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.KeySize);
    // The key vector is a temporary that is gone after this statement, so the encryptor must have
    // taken what it needs from it in its constructor.
    TAesBlockEncryptor aes(Counting(c.KeySize).data(), c.KeySize);
    // Three blocks in one call, in place: each is encrypted on its own.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 3; ++i) blocks.insert(blocks.end(), plain.begin(), plain.end());
    // Source and target are the same buffer, and the count is in blocks, not bytes. Equal plain
    // blocks must give equal ciphertexts, which would not hold if one block were chained to the
    // next.
    aes.EncryptBlocks(blocks.data(), blocks.data(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ToHex(blocks.data() + 16 * i, 16), c.Cipher);
  }
  // A key of 20 bytes is none of the AES sizes 16, 24 and 32, and the constructor has to refuse
  // it.
  EXPECT_THROW(TAesBlockEncryptor(Counting(20).data(), 20), ECryptoError);
}

TEST(CryptoAes, HmacSha1GivesThePublishedCodesWhateverThePieces) {
  const struct {
    std::vector<uint8_t> Key;
    std::string Data;
    const char* Code;
  } cases[] = {
      {std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // A key longer than SHA-1's block is hashed first.
      {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t(1), size_t(7), c.Data.size()}) {
      SCOPED_TRACE(c.Data + " in pieces of " + std::to_string(piece));
      // Each split gets a new object, so no state is left from the previous one.
      THmacSha1 mac(c.Key.data(), c.Key.size());
      // The last piece is shortened: the 8 bytes of "Hi There" go in as 7 and 1.
      for (size_t at = 0; at < c.Data.size(); at += piece)
        mac.Update(reinterpret_cast<const uint8_t*>(c.Data.data()) + at, std::min(piece, c.Data.size() - at));
      uint8_t code[THmacSha1::kSize];
      mac.Final(code);
      EXPECT_EQ(ToHex(code, sizeof code), c.Code);
    }
  }
}

}  // namespace
