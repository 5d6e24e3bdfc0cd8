// ECDSA P-256 signatures over SHA-256, the publisher's mark on an update
// package: the hash and the check through the system's cryptography
// (OpenSSL's libcrypto on POSIX systems, CNG on Windows), signing on POSIX
// systems only. Reading keys and DER signatures is plain byte work, the same
// on both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/CryptoAes.h"
#include "platform/Stream.h"

// A P-256 public key: the uncompressed point 0x04 || X || Y.
using TP256PublicKey = std::array<uint8_t, 65>;
using TSha256Digest = std::array<uint8_t, 32>;

// A key text that holds no usable key; the message says why.
class EKeyError : public Exception {
public:
  explicit EKeyError(const std::string& What) : Exception(What) {}
};

// The key of a PEM "PUBLIC KEY" block (SubjectPublicKeyInfo). EKeyError when
// the text holds no such block or a key that is not ECDSA on P-256.
TP256PublicKey P256PublicKeyFromPem(const std::string& Pem);

// The raw r || s form (32 bytes each) of a DER ECDSA signature; false when
// Der is not exactly one SEQUENCE of two positive INTEGERs that fit P-256.
bool P256SignatureFromDer(const std::string& Der, std::array<uint8_t, 64>& Raw);

// SHA-256 over data given piece by piece.
class TSha256 {
public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const uint8_t* Data, size_t Size);
  // The digest of everything given; the object is spent afterwards.
  TSha256Digest Final();

private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// SHA-256 of Data from its first byte to its end; Data is left at its end.
TSha256Digest Sha256OfStream(TStream& Data);

// True when DerSignature is Key's signature of Digest. A malformed or
// foreign signature is false; only a failure of the system's cryptography
// raises (ECryptoError).
bool VerifyP256Signature(const TP256PublicKey& Key, const TSha256Digest& Digest, const std::string& DerSignature);

// The DER signature of Digest with the private key of a PEM text ("EC
// PRIVATE KEY" or "PRIVATE KEY"); EKeyError for a text without a P-256
// private key. POSIX systems only: elsewhere ECryptoError.
std::string SignP256(const std::string& PrivateKeyPem, const TSha256Digest& Digest);
