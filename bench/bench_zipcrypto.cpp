// Traditional ZIP cipher throughput: decrypting buffers in place with the
// engine that the inflate road uses, in the read size of the inflate input
// (16 KiB) and in larger buffers. Rates are CPU-time based.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
