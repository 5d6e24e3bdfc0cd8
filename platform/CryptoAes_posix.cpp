// The AES entries' cryptography over OpenSSL's libcrypto, loaded by the first
// of these calls.
#include <climits>

#include "platform/CryptoAes.h"
#include "platform/LibCrypto_posix.h"

// Derives keys with PBKDF2, encrypts AES blocks and computes HMAC-SHA1 by calling through the
// function table that LibCrypto() returns. Key derivation is a single call, while the two classes
// keep their OpenSSL handles in a private state between calls. Their constructors either finish
// the set-up or throw, so the other methods use the handles unchecked. A call that reports failure
// becomes an ECryptoError.
void Pbkdf2HmacSha1(const std::string& Password, const uint8_t* Salt, size_t SaltSize, uint32_t Iterations,
                    uint8_t* Key, size_t KeySize) {
  const TLibCrypto& crypto = LibCrypto();
  if (crypto.PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt,
                                    static_cast<int>(SaltSize), static_cast<int>(Iterations), static_cast<int>(KeySize),
                                    Key) != 1)
    throw ECryptoError("PBKDF2 failed");
}

struct TAesBlockEncryptor::TState {
  const TLibCrypto& Crypto = LibCrypto();
  EVP_CIPHER_CTX* Context = nullptr;
};

TAesBlockEncryptor::TAesBlockEncryptor(const uint8_t* Key, size_t KeySize) : state_(std::make_unique<TState>()) {
  const TLibCrypto& crypto = state_->Crypto;
  const EVP_CIPHER* cipher = KeySize == 16   ? crypto.EVP_aes_128_ecb()
                             : KeySize == 24 ? crypto.EVP_aes_192_ecb()
                             : KeySize == 32 ? crypto.EVP_aes_256_ecb()
                                             : nullptr;
  // Thrown before a context exists, so there is nothing to free yet.
  if (cipher == nullptr) throw ECryptoError("no AES key of that size");
  state_->Context = crypto.EVP_CIPHER_CTX_new();
  if (state_->Context == nullptr || crypto.EVP_EncryptInit_ex(state_->Context, cipher, nullptr, Key, nullptr) != 1 ||
      crypto.EVP_CIPHER_CTX_set_padding(state_->Context, 0) != 1) {
    // The destructor does not run when a constructor throws, and TState frees no handles itself.
    // Freeing a null context does nothing.
    crypto.EVP_CIPHER_CTX_free(state_->Context);
    throw ECryptoError("AES set-up failed");
  }
}

TAesBlockEncryptor::~TAesBlockEncryptor() { state_->Crypto.EVP_CIPHER_CTX_free(state_->Context); }

void TAesBlockEncryptor::EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount) {
  // EVP counts in int: large requests go in pieces.
  constexpr size_t kMostBlocks = (INT_MAX / 16) & ~size_t{0xFF};
  while (BlockCount > 0) {
    // The limit is 134217472 blocks, or 2147479552 bytes, which still fits an int. ECB does not
    // chain blocks, so splitting a request leaves the output unchanged.
    const size_t blocks = BlockCount < kMostBlocks ? BlockCount : kMostBlocks;
    int written = 0;
    // Whole blocks leave nothing buffered in the context, so each update must write exactly what
    // it was given and no final call is needed.
    if (state_->Crypto.EVP_EncryptUpdate(state_->Context, Out, &written, In, static_cast<int>(blocks * 16)) != 1 ||
        written != static_cast<int>(blocks * 16))
      throw ECryptoError("AES encryption failed");
    In += blocks * 16;
    Out += blocks * 16;
    BlockCount -= blocks;
  }
}

struct THmacSha1::TState {
  const TLibCrypto& Crypto = LibCrypto();
  EVP_MAC* Mac = nullptr;
  EVP_MAC_CTX* Context = nullptr;
};

THmacSha1::THmacSha1(const uint8_t* Key, size_t KeySize) : state_(std::make_unique<TState>()) {
  const TLibCrypto& crypto = state_->Crypto;
  state_->Mac = crypto.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // If the fetch failed, Context stays null, so the check below covers both failures.
  if (state_->Mac != nullptr) state_->Context = crypto.EVP_MAC_CTX_new(state_->Mac);
  char digest[] = "SHA1";
  // Length 0 makes OpenSSL measure the string itself. The parameter points into digest, which must
  // outlive the init call.
  const OSSL_PARAM params[] = {crypto.OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                               crypto.OSSL_PARAM_construct_end()};
  if (state_->Context == nullptr || crypto.EVP_MAC_init(state_->Context, Key, KeySize, params) != 1) {
    crypto.EVP_MAC_CTX_free(state_->Context);
    crypto.EVP_MAC_free(state_->Mac);
    throw ECryptoError("HMAC-SHA1 set-up failed");
  }
}

THmacSha1::~THmacSha1() {
  state_->Crypto.EVP_MAC_CTX_free(state_->Context);
  state_->Crypto.EVP_MAC_free(state_->Mac);
}

void THmacSha1::Update(const uint8_t* Data, size_t Size) {
  // An empty piece adds nothing to the code and skips the library call.
  if (Size > 0 && state_->Crypto.EVP_MAC_update(state_->Context, Data, Size) != 1)
    throw ECryptoError("HMAC-SHA1 failed");
}

void THmacSha1::Final(uint8_t (&Code)[kSize]) {
  size_t length = 0;
  if (state_->Crypto.EVP_MAC_final(state_->Context, Code, &length, kSize) != 1 || length != kSize)
    throw ECryptoError("HMAC-SHA1 failed");
}
