#include "platform/LibCrypto_posix.h"

#include <string>
#include <type_traits>

#include "platform/CryptoAes.h"
#include "platform/SharedLibrary.h"

namespace {

TLibCrypto Load() {
  std::string reason;
  void* library = LoadSharedLibrary(kLibCryptoName, reason);
  if (library == nullptr)
    throw ECryptoError(std::string("OpenSSL's library ") + kLibCryptoName + " cannot be loaded: " + reason);
  TLibCrypto functions{};
  auto bind = [&](auto& Slot, const char* Name) {
    Slot = reinterpret_cast<std::remove_reference_t<decltype(Slot)>>(SharedLibrarySymbol(library, Name));
    if (Slot == nullptr) throw ECryptoError(std::string("OpenSSL's library ") + kLibCryptoName + " lacks " + Name);
  };
#define ORVADE_LIBCRYPTO_BIND(Name) bind(functions.Name, #Name);
  ORVADE_LIBCRYPTO_FUNCTIONS(ORVADE_LIBCRYPTO_BIND)
#undef ORVADE_LIBCRYPTO_BIND
  // Started without what these uses never need (0.6 MB of the peak memory of
  // an AES extraction): the system's OpenSSL configuration (it sets up
  // TLS and providers for other programs, while the algorithms here are fixed
  // by the file formats and all in the default provider), OpenSSL's error
  // texts (the messages here are our own), and its clean-up at exit (the
  // process's end frees everything anyway).
  constexpr uint64_t kStart =
      OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT;
  if (functions.OPENSSL_init_crypto(kStart, nullptr) != 1)
    throw ECryptoError(std::string("OpenSSL's library ") + kLibCryptoName + " cannot be started");
  return functions;
}

}  // namespace

const TLibCrypto& LibCrypto() {
  // A static's initialisation runs once even when threads race for it, and
  // again on the next call when it raised.
  static const TLibCrypto functions = Load();
  return functions;
}
