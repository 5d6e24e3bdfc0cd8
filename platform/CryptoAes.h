// The system's cryptography for AES-encrypted ZIP entries: PBKDF2 with
// HMAC-SHA1, AES block encryption (the counter blocks of counter mode) and
// incremental HMAC-SHA1. OpenSSL's libcrypto on POSIX systems, CNG (bcrypt)
// on Windows; nothing here is our own cryptography.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SysUtils.h"

// A failure of the system's cryptography (not of the data it works on).
class ECryptoError : public Exception {
public:
  explicit ECryptoError(const std::string& What) : Exception("cryptography: " + What) {}
};

// PBKDF2 with HMAC-SHA1: KeySize bytes derived from Password and Salt.
void Pbkdf2HmacSha1(const std::string& Password, const uint8_t* Salt, size_t SaltSize, uint32_t Iterations,
                    uint8_t* Key, size_t KeySize);

// AES with a 16-, 24- or 32-byte key, encrypting whole 16-byte blocks
// independently (ECB).
class TAesBlockEncryptor {
public:
  TAesBlockEncryptor(const uint8_t* Key, size_t KeySize);
  ~TAesBlockEncryptor();
  TAesBlockEncryptor(const TAesBlockEncryptor&) = delete;
  TAesBlockEncryptor& operator=(const TAesBlockEncryptor&) = delete;

  // Encrypts BlockCount blocks from In to Out (which may be the same).
  void EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount);

private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// HMAC-SHA1 over data given piece by piece.
class THmacSha1 {
public:
  static constexpr size_t kSize = 20;
  THmacSha1(const uint8_t* Key, size_t KeySize);
  ~THmacSha1();
  THmacSha1(const THmacSha1&) = delete;
  THmacSha1& operator=(const THmacSha1&) = delete;

  void Update(const uint8_t* Data, size_t Size);
  // The code over everything given; the object is spent afterwards.
  void Final(uint8_t (&Code)[kSize]);

private:
  struct TState;
  std::unique_ptr<TState> state_;
};
