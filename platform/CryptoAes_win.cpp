// The AES entries' cryptography over Windows CNG (bcrypt).
#include <vector>

#include "platform/CryptoAes.h"
#include "platform/Cng_win.h"

using cng::Check;
using cng::Provider;

void Pbkdf2HmacSha1(const std::string& Password, const uint8_t* Salt, size_t SaltSize, uint32_t Iterations,
                    uint8_t* Key, size_t KeySize) {
  // PBKDF2 in CNG needs a hash provider opened for HMAC. The local object closes it even when the
  // derivation throws.
  Provider sha1(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  Check(BCryptDeriveKeyPBKDF2(sha1.Handle(), reinterpret_cast<PUCHAR>(const_cast<char*>(Password.data())),
                              static_cast<ULONG>(Password.size()), const_cast<PUCHAR>(Salt),
                              static_cast<ULONG>(SaltSize), Iterations, Key, static_cast<ULONG>(KeySize), 0),
        "PBKDF2 failed");
}

// Aes opens as the state is built, before the key size is looked at. If a later step of the
// constructor throws, state_ still closes the provider.
struct TAesBlockEncryptor::TState {
  Provider Aes{BCRYPT_AES_ALGORITHM, 0};
  BCRYPT_KEY_HANDLE Key = nullptr;
};

TAesBlockEncryptor::TAesBlockEncryptor(const uint8_t* Key, size_t KeySize) : state_(std::make_unique<TState>()) {
  if (KeySize != 16 && KeySize != 24 && KeySize != 32) throw ECryptoError("no AES key of that size");
  // The mode is set on the provider first because keys generated from it take over its mode, and
  // CNG's default is CBC. The size is in bytes and includes the terminating null.
  Check(BCryptSetProperty(state_->Aes.Handle(), BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                          sizeof(BCRYPT_CHAIN_MODE_ECB), 0),
        "AES set-up failed");
  Check(BCryptGenerateSymmetricKey(state_->Aes.Handle(), &state_->Key, nullptr, 0, const_cast<PUCHAR>(Key),
                                   static_cast<ULONG>(KeySize), 0),
        "AES set-up failed");
}

// The key goes first; the provider it came from closes afterwards, when state_ is destroyed.
TAesBlockEncryptor::~TAesBlockEncryptor() { BCryptDestroyKey(state_->Key); }

void TAesBlockEncryptor::EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount) {
  constexpr size_t kMostBlocks = 1 << 20;  // ULONG byte counts
  while (BlockCount > 0) {
    // A call takes at most 1048576 blocks, 16 MiB: one block more makes a second call of 16 bytes.
    const size_t blocks = BlockCount < kMostBlocks ? BlockCount : kMostBlocks;
    ULONG written = 0;
    // No IV and no padding flag: each block stands alone, and the length must be a multiple of 16.
    Check(BCryptEncrypt(state_->Key, const_cast<PUCHAR>(In), static_cast<ULONG>(blocks * 16), nullptr, nullptr, 0, Out,
                        static_cast<ULONG>(blocks * 16), &written, 0),
          "AES encryption failed");
    In += blocks * 16;
    Out += blocks * 16;
    BlockCount -= blocks;
  }
}

struct THmacSha1::TState {
  // The HMAC flag is what lets the hash below be created with a secret key.
  Provider Sha1{BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG};
  BCRYPT_HASH_HANDLE Hash = nullptr;
};

THmacSha1::THmacSha1(const uint8_t* Key, size_t KeySize) : state_(std::make_unique<TState>()) {
  Check(BCryptCreateHash(state_->Sha1.Handle(), &state_->Hash, nullptr, 0, const_cast<PUCHAR>(Key),
                         static_cast<ULONG>(KeySize), 0),
        "HMAC-SHA1 set-up failed");
}

THmacSha1::~THmacSha1() { BCryptDestroyHash(state_->Hash); }

void THmacSha1::Update(const uint8_t* Data, size_t Size) {
  cng::HashData(state_->Hash, Data, Size, "HMAC-SHA1 failed");
}

void THmacSha1::Final(uint8_t (&Code)[kSize]) {
  // CNG wants the output size to equal the digest length, 20 bytes here.
  Check(BCryptFinishHash(state_->Hash, Code, kSize, 0), "HMAC-SHA1 failed");
}
