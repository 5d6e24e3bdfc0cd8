// CRC-32 throughput: the engine's folds against zlib's crc32 on the same
// buffers in the same run. After the usual table, prints the throughputs in
// GB/s and the ratios to zlib for each buffer size. Rates are CPU-time based.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/AbCrc32Fold.h"
#include "support/AbUtils.h"

namespace {

// Each size is filled once and kept for the whole process, so benchmarks of the same size read
// identical bytes. The generator is seeded with the size, which makes the contents repeat from run
// to run. Returned references stay valid when other sizes are added, because std::map does not
// move its elements.
const std::vector<uint8_t>& Buffer(size_t size) {
  static std::map<size_t, std::vector<uint8_t>> buffers;
  auto& buffer = buffers[size];
  if (buffer.size() != size) {
    std::mt19937 generator(static_cast<unsigned>(size));
    buffer.resize(size);
    for (auto& b : buffer) b = static_cast<uint8_t>(generator());
  }
  return buffer;
}

// The whole-buffer fold (what inflate and the stored road use).
void BM_Crc32Fold(benchmark::State& state) {
  // Fetched before the timed loop, so filling the buffer does not count towards the rate.
  const auto& buffer = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The fold works on the raw CRC register: the caller supplies the all-ones start value and the
    // final complement, which zlib's crc32 applies internally.
    const uint32_t crc = ~Crc32Fold(0xFFFFFFFF, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  // This total yields the bytes_per_second counter that RatioReporter collects; without it the
  // benchmark would have no rate to compare.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The portable table fold alone (what processors without carry-less
// multiplication get).
void BM_Crc32FoldTables(benchmark::State& state) {
  const auto& buffer = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const uint32_t crc = ~Crc32FoldTables(0xFFFFFFFF, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The 128-bit carry-less fold alone (what processors without AVX-512
// VPCLMULQDQ get).
void BM_Crc32FoldCarryless128(benchmark::State& state) {
  const auto& buffer = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const uint32_t crc = ~Crc32FoldCarryless(0xFFFFFFFF, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The 16-bit-count interface, fed in pieces of at most 65535 bytes.
void BM_Crc32Update(benchmark::State& state) {
  const auto& buffer = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint32_t crc = 0xFFFFFFFF;
    // 65535 is the largest count a uint16_t holds; a piece of 65536 would be cast to 0. The
    // register carries over between pieces, so a 64 KiB buffer takes two calls, of 65535 bytes and
    // 1 byte.
    for (size_t done = 0; done < buffer.size(); done += 65535) {
      const size_t n = std::min<size_t>(65535, buffer.size() - done);
      Crc32Update(crc, buffer.data() + done, static_cast<uint16_t>(n));
    }
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& buffer = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const uLong crc = crc32(0, buffer.data(), static_cast<uInt>(buffer.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// 4 KiB, 64 KiB, 1 MiB and 16 MiB. The registrations below index this array one element at a time,
// so a new size also needs an Arg there, or PrintRatios finds no rates for it and skips its row.
constexpr int64_t kSizes[] = {4 << 10, 64 << 10, 1 << 20, 16 << 20};

// Keeps every run's throughput so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as means, and failed runs, are left out. Runs that share a name
      // overwrite each other, so the last one counts.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto counter = run.counters.find("bytes_per_second");
      if (counter != run.counters.end()) rates_[run.benchmark_name()] = counter->second.value;
    }
  }

  void PrintRatios() const {
    std::printf(
        "\nCRC-32 throughput, engine vs zlib crc32 (same buffers, same run; carry-less "
        "multiplication %s, 512-bit %s):\n",
        Crc32CarrylessAvailable() ? "available" : "not available",
        Crc32CarrylessWideAvailable() ? "available" : "not available");
    for (int64_t size : kSizes) {
      const double ours = Rate("BM_Crc32Fold", size);
      const double tables = Rate("BM_Crc32FoldTables", size);
      const double narrow = Rate("BM_Crc32FoldCarryless128", size);
      const double update = Rate("BM_Crc32Update", size);
      const double zlib = Rate("BM_ZlibCrc32", size);
      // A benchmark that was filtered out has rate 0. The row needs these three for its ratios;
      // the other two are only printed and may show 0.00. A ratio above 1 means faster than zlib:
      // 20 GB/s against 10 GB/s gives 2.00.
      if (ours <= 0 || tables <= 0 || zlib <= 0) continue;
      std::printf(
          "  %8lld bytes: zlib %6.2f GB/s | Crc32Fold %6.2f GB/s (ratio %.2f) | "
          "128-bit carry-less %6.2f GB/s | Crc32FoldTables %6.2f GB/s (ratio %.2f) | "
          "Crc32Update %6.2f GB/s\n",
          static_cast<long long>(size), zlib / 1e9, ours / 1e9, ours / zlib, narrow / 1e9, tables / 1e9, tables / zlib,
          update / 1e9);
    }
  }

private:
  double Rate(const char* benchmark, int64_t size) const {
    char name[96];
    // Rebuilds the name the library reports, for example "BM_Crc32Fold/4096". A registration
    // option that adds a suffix to the name, such as MinTime, would make this lookup miss.
    std::snprintf(name, sizeof name, "%s/%lld", benchmark, static_cast<long long>(size));
    const auto found = rates_.find(name);
    return found == rates_.end() ? 0.0 : found->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

// The macro turns the function name into the benchmark name, so renaming a function means changing
// the matching string in PrintRatios.
BENCHMARK(BM_Crc32Fold)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_Crc32FoldTables)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_Crc32FoldCarryless128)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_Crc32Update)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);
BENCHMARK(BM_ZlibCrc32)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills the reporter's rates.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
