// AES-encrypted ZIP entries (the AE-1 and AE-2 formats, method 99): the
// 0x9901 extra field, the salt and password verifier before the data,
// counter-mode decryption and the 10-byte authentication code after it. The
// cryptography itself is the system's (platform/CryptoAes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/CryptoAes.h"
#include "platform/Stream.h"

inline constexpr uint16_t Ab_AesMethod = 99;
inline constexpr uint16_t Ab_AesExtraId = 0x9901;

// What the 0x9901 extra field says of an entry.
struct TAbAesEntryInfo {
  uint16_t VendorVersion = 0;  // 1: AE-1 (CRC kept), 2: AE-2 (no CRC: the code is the check)
  uint8_t Strength = 0;        // 1, 2, 3: AES-128, -192, -256
  uint16_t InnerMethod = 0;    // the compression method of the plain data

  int KeySize() const { return 8 + 8 * Strength; }
  int SaltSize() const { return 4 + 4 * Strength; }
  int KeyBits() const { return KeySize() * 8; }
};

// Reads the value of a 0x9901 extra field; false when it is no valid one.
bool ParseAesExtra(const std::string& Field, TAbAesEntryInfo& Info);

// The keys of one entry and the state of its counter and authentication code.
class TAbAesDecryptor {
public:
  static constexpr int kVerifierSize = 2;
  static constexpr int kCodeSize = 10;
  static constexpr uint32_t kIterations = 1000;

  // Derives the keys from Password and the entry's Salt (SaltSize of
  // Strength); false when the password's verifier is not Verifier.
  bool Start(const std::string& Password, uint8_t Strength, const uint8_t* Salt, const uint8_t* Verifier);
  // Decrypts Size bytes in place, in the order of the data; the
  // authentication code runs over the encrypted bytes.
  void Decrypt(uint8_t* Data, size_t Size);
  // True when Stored (kCodeSize bytes) is the code of all data decrypted.
  bool CodeMatches(const uint8_t* Stored);

private:
  void RefillKeystream();

  static constexpr size_t kKeystreamBlocks = 512;  // 8 KiB of keystream per call of the system
  std::unique_ptr<TAesBlockEncryptor> aes_;
  std::unique_ptr<THmacSha1> mac_;
  uint64_t counter_ = 0;  // the last counter value used (the format starts at 1)
  uint8_t keystream_[kKeystreamBlocks * 16] = {};
  size_t used_ = sizeof keystream_;
};

// Delivers the DataSize encrypted bytes that follow the salt and verifier,
// decrypted. The wrapped stream is not owned and must stand at the data.
// Seeking back (the inflate engine gives back what it read ahead) only moves
// the position it reports: what was read has been counted into the code.
class TAbAesDecryptStream : public TStream {
public:
  TAbAesDecryptStream(TStream& Source, int64_t DataSize, TAbAesDecryptor& Decryptor);

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;  // read-only: always refused
  int64_t Seek(int64_t Offset, int Origin) override;
  int64_t Size() override { return dataSize_; }

  // Reads what the decoder left of the data and the stored code; false when
  // the code disagrees (damaged or altered data) or the data ends early.
  bool Authenticate();

private:
  TStream& source_;
  TAbAesDecryptor& decryptor_;
  int64_t dataSize_;
  int64_t read_ = 0;      // bytes taken from the source and decrypted
  int64_t position_ = 0;  // the position reported to the reader
};
