// Package signatures over Windows CNG (bcrypt). CNG checks raw r || s
// signatures; the DER form is taken apart first.
#include <cstring>
#include <vector>

#include "platform/Cng_win.h"
#include "platform/CryptoSignature.h"

namespace {

using cng::Check;
using cng::Provider;

constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);  // STATUS_INVALID_SIGNATURE

// The public key in CNG's blob form: the header, then X and Y.
class PublicKey {
public:
  // Builds the blob CNG imports: an 8-byte header, X at offset 8 and Y at offset 40, 72 bytes in
  // all. Copying starts at Key[1] because the blob has no place for the leading 0x04.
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
  // A copy would destroy the same key handle twice.
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;
  BCRYPT_KEY_HANDLE Handle() const { return handle_; }

private:
  // Declared before handle_, so the provider is open when the constructor body imports the key and
  // closes only after the destructor body has destroyed it.
  Provider ecdsa_{BCRYPT_ECDSA_P256_ALGORITHM, 0};
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

}  // namespace

struct TSha256::TState {
  Provider Sha256{BCRYPT_SHA256_ALGORITHM, 0};
  BCRYPT_HASH_HANDLE Hash = nullptr;
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
  // No object buffer is passed, so CNG allocates the hash's memory itself. If this throws, state_
  // still closes the provider, while ~TSha256 does not run.
  Check(BCryptCreateHash(state_->Sha256.Handle(), &state_->Hash, nullptr, 0, nullptr, 0, 0), "SHA-256 set-up failed");
}

TSha256::~TSha256() { BCryptDestroyHash(state_->Hash); }

void TSha256::Update(const uint8_t* Data, size_t Size) { cng::HashData(state_->Hash, Data, Size, "SHA-256 failed"); }

TSha256Digest TSha256::Final() {
  TSha256Digest digest;
  // CNG wants the output length to equal the hash length exactly, here 32 bytes.
  Check(BCryptFinishHash(state_->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "SHA-256 failed");
  return digest;
}

bool VerifyP256Signature(const TP256PublicKey& Key, const TSha256Digest& Digest, const std::string& DerSignature) {
  std::array<uint8_t, 64> raw;
  // A malformed signature is answered before any key is imported, so it never raises.
  if (!P256SignatureFromDer(DerSignature, raw)) return false;
  const PublicKey key(Key);
  const NTSTATUS status =
      BCryptVerifySignature(key.Handle(), nullptr, const_cast<PUCHAR>(Digest.data()), static_cast<ULONG>(Digest.size()),
                            raw.data(), static_cast<ULONG>(raw.size()), 0);
  // A mismatch is an answer, not a failure; Check below raises for the other error codes.
  if (status == kInvalidSignature) return false;
  Check(status, "ECDSA verification failed");
  return true;
}

// Defined so that callers link on both systems; every call throws, whatever the arguments.
std::string SignP256(const std::string& PrivateKeyPem, const TSha256Digest& Digest) {
  (void)PrivateKeyPem;
  (void)Digest;
  throw ECryptoError("signing is not available on Windows; sign packages on Linux");
}
