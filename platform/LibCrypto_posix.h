// OpenSSL's libcrypto for the POSIX side of the system's cryptography, loaded
// when the first cryptography is asked for instead of linked: loading it costs
// every run 1.5 MB of memory, and most runs (a listing, an archive without AES
// entries, a package without a signature check) never use it. The
// declarations are OpenSSL's own headers; the functions are called only
// through the table below, so a call that bypassed it would not link.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>

// Every libcrypto function that the platform layer calls (by hand: the
// formatter does not keep a list inside a macro stable).
// clang-format off
#define ORVADE_LIBCRYPTO_FUNCTIONS(F)                                                                    \
  F(PKCS5_PBKDF2_HMAC_SHA1)                                                                             \
  F(EVP_aes_128_ecb) F(EVP_aes_192_ecb) F(EVP_aes_256_ecb)                                              \
  F(EVP_CIPHER_CTX_new) F(EVP_CIPHER_CTX_free) F(EVP_CIPHER_CTX_set_padding)                            \
  F(EVP_EncryptInit_ex) F(EVP_EncryptUpdate)                                                            \
  F(EVP_MAC_fetch) F(EVP_MAC_free) F(EVP_MAC_CTX_new) F(EVP_MAC_CTX_free)                               \
  F(EVP_MAC_init) F(EVP_MAC_update) F(EVP_MAC_final)                                                    \
  F(OSSL_PARAM_construct_utf8_string) F(OSSL_PARAM_construct_octet_string) F(OSSL_PARAM_construct_end)  \
  F(EVP_sha256) F(EVP_MD_CTX_new) F(EVP_MD_CTX_free)                                                    \
  F(EVP_DigestInit_ex) F(EVP_DigestUpdate) F(EVP_DigestFinal_ex)                                        \
  F(EVP_PKEY_free) F(EVP_PKEY_is_a) F(EVP_PKEY_get_utf8_string_param)                                   \
  F(EVP_PKEY_CTX_new) F(EVP_PKEY_CTX_new_from_name) F(EVP_PKEY_CTX_free)                                \
  F(EVP_PKEY_fromdata_init) F(EVP_PKEY_fromdata)                                                        \
  F(EVP_PKEY_verify_init) F(EVP_PKEY_verify) F(EVP_PKEY_sign_init) F(EVP_PKEY_sign)                     \
  F(BIO_new_mem_buf) F(BIO_free) F(PEM_read_bio_PrivateKey)                                             \
  F(ERR_clear_error) F(OPENSSL_init_crypto)
// clang-format on

// The functions, by their OpenSSL names, with OpenSSL's types.
struct TLibCrypto {
#define ORVADE_LIBCRYPTO_POINTER(Name) decltype(&::Name) Name;
  ORVADE_LIBCRYPTO_FUNCTIONS(ORVADE_LIBCRYPTO_POINTER)
#undef ORVADE_LIBCRYPTO_POINTER
};

// The file loaded, named in the error when it is missing.
inline constexpr const char* kLibCryptoName = "libcrypto.so.3";

// The table, filled on the first call from any thread (the others wait for
// it). Raises ECryptoError naming the library when it cannot be loaded or
// lacks a function; the next call tries again.
const TLibCrypto& LibCrypto();
