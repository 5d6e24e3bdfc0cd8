// Package signatures over Windows CNG (bcrypt). CNG checks raw r || s
// signatures; the DER form is taken apart first.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "platform/CryptoSignature.h"

namespace {

constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);  // STATUS_INVALID_SIGNATURE

void Check(NTSTATUS Status, const char* What) {
  if (Status < 0) throw ECryptoError(What);
}

// An algorithm provider, closed on every way out.
class Provider {
public:
  explicit Provider(LPCWSTR Algorithm) {
    Check(BCryptOpenAlgorithmProvider(&handle_, Algorithm, nullptr, 0), "no algorithm provider");
  }
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE Handle() const { return handle_; }

private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The public key in CNG's blob form: the header, then X and Y.
class PublicKey {
public:
  explicit PublicKey(const TP256PublicKey& Key) {
    std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, Key.data() + 1, 64);
    Check(BCryptImportKeyPair(ecdsa_.Handle(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle_, blob.data(),
                              static_cast<ULONG>(blob.size()), 0),
          "the P-256 public key cannot be loaded");
  }
  ~PublicKey() { BCryptDestroyKey(handle_); }
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  BCRYPT_KEY_HANDLE Handle() const { return handle_; }

private:
  Provider ecdsa_{BCRYPT_ECDSA_P256_ALGORITHM};
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

}  // namespace

struct TSha256::TState {
  Provider Sha256{BCRYPT_SHA256_ALGORITHM};
  BCRYPT_HASH_HANDLE Hash = nullptr;
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
  Check(BCryptCreateHash(state_->Sha256.Handle(), &state_->Hash, nullptr, 0, nullptr, 0, 0), "SHA-256 set-up failed");
}

TSha256::~TSha256() { BCryptDestroyHash(state_->Hash); }

void TSha256::Update(const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    const ULONG piece = Size < (1u << 30) ? static_cast<ULONG>(Size) : (1u << 30);
    Check(BCryptHashData(state_->Hash, const_cast<PUCHAR>(Data), piece, 0), "SHA-256 failed");
    Data += piece;
    Size -= piece;
  }
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest;
  Check(BCryptFinishHash(state_->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "SHA-256 failed");
  return digest;
}

bool VerifyP256Signature(const TP256PublicKey& Key, const TSha256Digest& Digest, const std::string& DerSignature) {
  std::array<uint8_t, 64> raw;
  if (!P256SignatureFromDer(DerSignature, raw)) return false;
  const PublicKey key(Key);
  const NTSTATUS status =
      BCryptVerifySignature(key.Handle(), nullptr, const_cast<PUCHAR>(Digest.data()), static_cast<ULONG>(Digest.size()),
                            raw.data(), static_cast<ULONG>(raw.size()), 0);
  if (status == kInvalidSignature) return false;
  Check(status, "ECDSA verification failed");
  return true;
}

std::string SignP256(const std::string& PrivateKeyPem, const TSha256Digest& Digest) {
  (void)PrivateKeyPem;
  (void)Digest;
  throw ECryptoError("signing is not available on Windows; sign packages on Linux");
}
