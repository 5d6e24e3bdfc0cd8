/*
 * Decrypts one AES entry and checks its authentication code. Start derives the keys and must
 * succeed before any data passes. The stream then hands each piece it reads to Decrypt, which
 * carries counter, keystream and code on from the piece before. Authenticate comes last: it drains
 * what the reader left, so that the code covers all data, and compares the stored code that
 * follows.
 */
#include "cipher/AbAesCry.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "support/AbExcept.h"

bool ParseAesExtra(const std::string& Field, TAbAesEntryInfo& Info) {
  // Vendor version (2), vendor id "AE" (2), strength (1), method (2).
  if (Field.size() < 7 || Field[2] != 'A' || Field[3] != 'E') return false;
  // Info is filled before the range checks, so after a false result it can hold rejected values.
  Info.VendorVersion = LoadLE16(Field.data());
  Info.Strength = static_cast<uint8_t>(Field[4]);
  Info.InnerMethod = LoadLE16(Field.data() + 5);
  return (Info.VendorVersion == 1 || Info.VendorVersion == 2) && Info.Strength >= 1 && Info.Strength <= 3;
}

bool TAbAesDecryptor::Start(const std::string& Password, uint8_t Strength, const uint8_t* Salt,
                            const uint8_t* Verifier) {
  // Strength 3 gives a 32-byte key, a 16-byte salt and 2 * 32 + 2 = 66 derived bytes, exactly the
  // array's size. Strength must therefore lie in 1 to 3, as ParseAesExtra checks.
  const size_t keySize = 8 + 8 * static_cast<size_t>(Strength);
  const size_t saltSize = 4 + 4 * static_cast<size_t>(Strength);
  // Encryption key, authentication key, verifier.
  uint8_t derived[2 * 32 + kVerifierSize];
  Pbkdf2HmacSha1(Password, Salt, saltSize, kIterations, derived, 2 * keySize + kVerifierSize);
  const bool matches = std::memcmp(derived + 2 * keySize, Verifier, kVerifierSize) == 0;
  if (matches) {
    aes_ = std::make_unique<TAesBlockEncryptor>(derived, keySize);
    mac_ = std::make_unique<THmacSha1>(derived + keySize, keySize);
    counter_ = 0;
    // A fully used keystream makes the first Decrypt refill it.
    used_ = sizeof keystream_;
  }
  std::memset(derived, 0, sizeof derived);
  return matches;
}

void TAbAesDecryptor::RefillKeystream() {
  // The counter is a little-endian number in the block's first bytes; no
  // entry reaches 2^64 blocks, so the upper half stays zero.
  for (size_t i = 0; i < kKeystreamBlocks; ++i) {
    uint8_t* block = keystream_ + 16 * i;
    StoreLE64(block, ++counter_);
    std::memset(block + 8, 0, 8);
  }
  aes_->EncryptBlocks(keystream_, keystream_, kKeystreamBlocks);
  used_ = 0;
}

void TAbAesDecryptor::Decrypt(uint8_t* Data, size_t Size) {
  // This must precede the loop, which overwrites the encrypted bytes.
  mac_->Update(Data, Size);
  while (Size > 0) {
    if (used_ == sizeof keystream_) RefillKeystream();
    // After Start, 10000 bytes go as 8192 and, after a refill, 1808; the next call continues at
    // keystream byte 1808.
    const size_t piece = std::min(Size, sizeof keystream_ - used_);
    const uint8_t* key = keystream_ + used_;
    for (size_t i = 0; i < piece; ++i) Data[i] ^= key[i];
    Data += piece;
    Size -= piece;
    used_ += piece;
  }
}

bool TAbAesDecryptor::CodeMatches(const uint8_t* Stored) {
  uint8_t code[THmacSha1::kSize];
  mac_->Final(code);
  // Only the first 10 bytes of the HMAC are stored and compared.
  return std::memcmp(code, Stored, kCodeSize) == 0;
}

TAbAesDecryptStream::TAbAesDecryptStream(TStream& Source, int64_t DataSize, TAbAesDecryptor& Decryptor)
    : source_(Source), decryptor_(Decryptor), dataSize_(DataSize) {}

int32_t TAbAesDecryptStream::Read(void* Buffer, int32_t Count) {
  // After a seek back, the reader must return to read_ before it reads on.
  if (position_ != read_) throw EAbException("TAbAesDecryptStream.Read: the data cannot be read twice");
  // The limit keeps the stored code behind the data from being read as data; a negative Count
  // counts as 0.
  const auto wanted = static_cast<int32_t>(std::min<int64_t>(std::max(Count, 0), dataSize_ - read_));
  if (wanted <= 0) return 0;
  const int32_t got = source_.Read(Buffer, wanted);
  if (got <= 0) return 0;
  decryptor_.Decrypt(static_cast<uint8_t*>(Buffer), static_cast<size_t>(got));
  read_ += got;
  position_ = read_;
  return got;
}

int32_t TAbAesDecryptStream::Write(const void*, int32_t) { return 0; }

int64_t TAbAesDecryptStream::Seek(int64_t Offset, int Origin) {
  // With 100 bytes read, an Offset of -20 from the current position gives 80, while a target of
  // 150 gives 100.
  const int64_t target = Origin == soFromBeginning ? Offset
                         : Origin == soFromCurrent ? position_ + Offset
                                                   : dataSize_ + Offset;
  // Only the bytes already read can be given back.
  position_ = std::clamp<int64_t>(target, 0, read_);
  return position_;
}

bool TAbAesDecryptStream::Authenticate() {
  uint8_t buffer[64 * 1024];
  while (read_ < dataSize_) {
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(sizeof buffer, dataSize_ - read_));
    const int32_t got = source_.Read(buffer, wanted);
    if (got <= 0) return false;
    decryptor_.Decrypt(buffer, static_cast<size_t>(got));
    read_ += got;
  }
  position_ = read_;
  uint8_t stored[TAbAesDecryptor::kCodeSize];
  if (source_.Read(stored, sizeof stored) != static_cast<int32_t>(sizeof stored)) return false;
  return decryptor_.CodeMatches(stored);
}
