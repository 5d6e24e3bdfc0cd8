// Package signatures over OpenSSL's libcrypto, loaded by the first of these
// calls.
#include <openssl/core_names.h>

#include <cstring>

#include "platform/CryptoSignature.h"
#include "platform/LibCrypto_posix.h"

namespace {

// The same spelling goes to libcrypto when a public key is built and is compared with the group
// name it reports for a private key, so it must stay the name the library itself reports.
constexpr const char* kCurve = "prime256v1";

// Only what was made through the library is freed: it is loaded by then.
struct PkeyFree {
  void operator()(EVP_PKEY* Key) const { LibCrypto().EVP_PKEY_free(Key); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* Context) const { LibCrypto().EVP_PKEY_CTX_free(Context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// libcrypto keeps its reasons in a per-thread queue; a refused key or
// signature is an answer here, so the queue is emptied after each call.
struct ErrorQueueCleared {
  const TLibCrypto& Crypto;
  ~ErrorQueueCleared() { Crypto.ERR_clear_error(); }
};

Pkey PublicKey(const TLibCrypto& Crypto, const TP256PublicKey& Key) {
  // The parameters hold pointers, not copies, so Key must outlive the EVP_PKEY_fromdata call
  // below. The length 0 makes the library measure the curve name itself.
  const OSSL_PARAM params[] = {
      Crypto.OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(kCurve), 0),
      Crypto.OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(Key.data()), Key.size()),
      Crypto.OSSL_PARAM_construct_end()};
  const PkeyContext context(Crypto.EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || Crypto.EVP_PKEY_fromdata_init(context.get()) != 1 ||
      Crypto.EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1)
    throw ECryptoError("the P-256 public key cannot be loaded");
  return Pkey(key);
}

}  // namespace

// Context is a plain pointer: TState does not free it, the constructor's failure path and the
// destructor of TSha256 do.
struct TSha256::TState {
  const TLibCrypto& Crypto = LibCrypto();
  EVP_MD_CTX* Context = nullptr;
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
  const TLibCrypto& crypto = state_->Crypto;
  state_->Context = crypto.EVP_MD_CTX_new();
  if (state_->Context == nullptr || crypto.EVP_DigestInit_ex(state_->Context, crypto.EVP_sha256(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is released here. The free
    // function accepts null, which covers a failed allocation too.
    crypto.EVP_MD_CTX_free(state_->Context);
    throw ECryptoError("SHA-256 set-up failed");
  }
}

TSha256::~TSha256() { state_->Crypto.EVP_MD_CTX_free(state_->Context); }

void TSha256::Update(const uint8_t* Data, size_t Size) {
  // An empty piece never reaches the library, so Data may be null when Size is 0.
  if (Size > 0 && state_->Crypto.EVP_DigestUpdate(state_->Context, Data, Size) != 1)
    throw ECryptoError("SHA-256 failed");
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest;
  unsigned int length = 0;
  if (state_->Crypto.EVP_DigestFinal_ex(state_->Context, digest.data(), &length) != 1 || length != digest.size())
    throw ECryptoError("SHA-256 failed");
  return digest;
}

bool VerifyP256Signature(const TP256PublicKey& Key, const TSha256Digest& Digest, const std::string& DerSignature) {
  const TLibCrypto& crypto = LibCrypto();
  // Declared before the key and the context, so it is destroyed after them: the queue is emptied
  // last, on a normal return and on a throw alike.
  const ErrorQueueCleared cleared{crypto};
  const Pkey key = PublicKey(crypto, Key);
  const PkeyContext context(crypto.EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context || crypto.EVP_PKEY_verify_init(context.get()) != 1) throw ECryptoError("ECDSA set-up failed");
  // 1 is a match; 0 a mismatch and below 0 a signature that does not parse.
  return crypto.EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(DerSignature.data()),
                                DerSignature.size(), Digest.data(), Digest.size()) == 1;
}

std::string SignP256(const std::string& PrivateKeyPem, const TSha256Digest& Digest) {
  const TLibCrypto& crypto = LibCrypto();
  const ErrorQueueCleared cleared{crypto};
  // The BIO reads straight from PrivateKeyPem's memory without copying it. It is freed before the
  // key is checked, so the throw below leaks nothing.
  BIO* text = crypto.BIO_new_mem_buf(PrivateKeyPem.data(), static_cast<int>(PrivateKeyPem.size()));
  if (text == nullptr) throw ECryptoError("out of memory");
  Pkey key(crypto.PEM_read_bio_PrivateKey(text, nullptr, nullptr, nullptr));
  crypto.BIO_free(text);
  if (!key) throw EKeyError("no private key (a PEM \"EC PRIVATE KEY\" or \"PRIVATE KEY\") in the text");
  char group[64] = "";
  size_t groupLength = 0;
  // A curve name too long for the buffer makes the query fail, which refuses the key just as a
  // different name does.
  if (!crypto.EVP_PKEY_is_a(key.get(), "EC") ||
      crypto.EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength) !=
          1 ||
      std::strcmp(group, kCurve) != 0)
    throw EKeyError("the key is not an ECDSA key on P-256 (prime256v1)");
  const PkeyContext context(crypto.EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t size = 0;
  // With a null output, the first signing call only stores the largest possible signature length
  // in size.
  if (!context || crypto.EVP_PKEY_sign_init(context.get()) != 1 ||
      crypto.EVP_PKEY_sign(context.get(), nullptr, &size, Digest.data(), Digest.size()) != 1)
    throw ECryptoError("ECDSA signing failed");
  std::string signature(size, '\0');
  if (crypto.EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, Digest.data(),
                           Digest.size()) != 1)
    throw ECryptoError("ECDSA signing failed");
  // The DER length varies with the two numbers. Each INTEGER takes 2 header bytes and at most 33
  // of value, so up to 2 + 2 * 35 = 72 bytes are reserved; if both values take 32, the second call
  // sets size to 70 and the 2 spare zero bytes are cut off.
  signature.resize(size);
  return signature;
}
