// Decryption throughput of the two ZIP ciphers: the traditional cipher with the
// engine that the inflate road uses, and AES entries (counter mode and
// authentication code, through the system's cryptography) at each key size,
// in the read size of the inflate input (16 KiB) and in larger buffers.
// Rates are CPU-time based.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cipher/AbAesCry.h"
#include "cipher/AbDfCryS.h"
#include "cipher/AbZipCryKeys.h"

namespace {

// An engine whose header check has passed: the check value is taken from
// what the password makes of a random header.
TAbZipDecryptEngine ReadyEngine() {
  const std::string password = "bench-password";
  uint8_t header[12];
  std::mt19937 generator(12);
  for (auto& b : header) b = static_cast<uint8_t>(generator());
  uint32_t keys[3];
  zipcrypto::InitKeys(keys, password);
  uint8_t plain[12];
  std::copy(std::begin(header), std::end(header), plain);
  zipcrypto::DecryptBytes(keys, plain, sizeof plain);
  TAbZipDecryptEngine engine;
  if (!engine.VerifyHeader(header, password, static_cast<int32_t>(static_cast<uint32_t>(plain[11]) << 24)))
    throw std::logic_error("header check failed");
  return engine;
}

void BM_ZipDecrypt(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  std::mt19937 generator(static_cast<unsigned>(size));
  for (auto& b : buffer) b = static_cast<uint8_t>(generator());
  TAbZipDecryptEngine engine = ReadyEngine();
  for (auto _ : state) {
    engine.Decode(buffer.data(), static_cast<int32_t>(size));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_ZipDecrypt)->Arg(16384)->Arg(1 << 20)->MinTime(1.0);

// An AES decryptor of the given strength (1, 2, 3: 128, 192, 256 bits) whose
// password check has passed.
void StartAes(TAbAesDecryptor& Decryptor, uint8_t Strength) {
  const std::string password = "bench-password";
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const size_t keySize = 8 + 8 * static_cast<size_t>(Strength);
  uint8_t derived[2 * 32 + 2];
  Pbkdf2HmacSha1(password, salt, 4 + 4 * static_cast<size_t>(Strength), TAbAesDecryptor::kIterations, derived,
                 2 * keySize + 2);
  if (!Decryptor.Start(password, Strength, salt, derived + 2 * keySize))
    throw std::logic_error("password check failed");
}

// Args: buffer size, strength.
void BM_AesDecrypt(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  std::mt19937 generator(static_cast<unsigned>(size));
  for (auto& b : buffer) b = static_cast<uint8_t>(generator());
  TAbAesDecryptor decryptor;
  StartAes(decryptor, static_cast<uint8_t>(state.range(1)));
  for (auto _ : state) {
    decryptor.Decrypt(buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_AesDecrypt)->ArgsProduct({{16384, 1 << 20}, {1, 3}})->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
