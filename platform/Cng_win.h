// What the CNG (bcrypt) users of the platform layer share: the status check,
// an algorithm provider closed on every way out, and hashing data of any
// length (CNG counts in ULONG).
#pragma once

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstddef>
#include <cstdint>

#include "platform/CryptoAes.h"

namespace cng {

inline void Check(NTSTATUS Status, const char* What) {
  if (Status < 0) throw ECryptoError(What);
}

class Provider {
public:
  Provider(LPCWSTR Algorithm, ULONG Flags) {
    Check(BCryptOpenAlgorithmProvider(&handle_, Algorithm, nullptr, Flags), "no algorithm provider");
  }
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE Handle() const { return handle_; }

private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

inline void HashData(BCRYPT_HASH_HANDLE Hash, const uint8_t* Data, size_t Size, const char* What) {
  while (Size > 0) {
    const ULONG piece = Size < (1u << 30) ? static_cast<ULONG>(Size) : (1u << 30);
    Check(BCryptHashData(Hash, const_cast<PUCHAR>(Data), piece, 0), What);
    Data += piece;
    Size -= piece;
  }
}

}  // namespace cng
