// Inflate speed: the engine's Inflate (memory stream to memory stream) against
// zlib's raw inflate (whole buffer) on the same streams, in the same run.
//
// Data: about 100 MB made of files on this machine (headers from /usr/include
// as text, shared libraries as binary), compressed by zlib at levels 1, 6 and
// 9. Plus a hostile stream of 100,000 empty dynamic blocks whose longest code
// is 15 bits, where decoding cost is all table building.
//
// Prints MB/s of output per decoder and the ratio ours/zlib (above 1: ours is
// faster); for the hostile stream the time ratio ours/zlib (must stay <= 2).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Appends the regular files under `root` (sorted, so every run sees the same
// data) until `limit` bytes are collected.
void CollectFiles(const fs::path& root, size_t limit, size_t maxFile, bool (*wanted)(const fs::path&), Bytes& out) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && wanted(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  const size_t end = out.size() + limit;
  for (const auto& f : files) {
    if (out.size() >= end) break;
    const auto size = fs::file_size(f, ec);
    if (ec || size == 0 || size > maxFile) continue;
    std::ifstream in(f, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t take = std::min(data.size(), end - out.size());
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
  }
}

const Bytes& MixedData() {
  static const Bytes data = [] {
    Bytes d;
    CollectFiles(
        "/usr/include", 70u << 20, 4u << 20, [](const fs::path&) { return true; }, d);
    CollectFiles(
        "/usr/lib/x86_64-linux-gnu", 30u << 20, 8u << 20,
        [](const fs::path& p) { return p.filename().string().find(".so") != std::string::npos; }, d);
    if (d.empty()) throw std::runtime_error("no input files found");
    return d;
  }();
  return data;
}

Bytes RawDeflate(const Bytes& input, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, input.size()));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const Bytes& Compressed(int level) {
  static std::map<int, Bytes> cache;
  auto it = cache.find(level);
  if (it == cache.end()) it = cache.emplace(level, RawDeflate(MixedData(), level)).first;
  return it->second;
}

// Writes bits least significant first, as Deflate streams are laid out.
class BitWriter {
public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(1u << used_);
      used_ = (used_ + 1) & 7;
    }
  }
  // A Huffman code goes out most significant bit first.
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Put(code >> i & 1, 1);
  }
  Bytes& bytes() { return bytes_; }

private:
  Bytes bytes_;
  int used_ = 0;
};

// 100,000 dynamic blocks, each holding nothing but its end-of-block code. The
// literal/length code is complete with lengths 1, 2, ..., 15 for literals
// 0..14 and 15 for the end-of-block symbol, so each block needs a 15-bit
// table; one distance code of length 1.
const Bytes& HostileStream() {
  static const Bytes stream = [] {
    // Code-length code, complete: 14 symbols of 4 bits (1..13 and 18) and 4
    // of 5 bits (14, 15, 0, 16): 14/16 + 4/32 = 1.
    int clLength[19] = {};
    for (int s = 1; s <= 13; ++s) clLength[s] = 4;
    clLength[18] = 4;
    clLength[14] = clLength[15] = clLength[0] = clLength[16] = 5;
    // Canonical codes of the code-length code.
    uint32_t clCode[19] = {};
    {
      int count[8] = {};
      for (int s = 0; s < 19; ++s) ++count[clLength[s]];
      count[0] = 0;
      uint32_t next[8] = {}, code = 0;
      for (int len = 1; len < 8; ++len) next[len] = code = (code + count[len - 1]) << 1;
      for (int s = 0; s < 19; ++s)
        if (clLength[s]) clCode[s] = next[clLength[s]]++;
    }
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // End-of-block is the last code of length 15: all ones.
    BitWriter w;
    const int blocks = 100000;
    for (int b = 0; b < blocks; ++b) {
      w.Put(b == blocks - 1 ? 1 : 0, 1);
      w.Put(2, 2);
      w.Put(0, 5);   // HLIT 257
      w.Put(0, 5);   // HDIST 1
      w.Put(15, 4);  // HCLEN 19
      for (int i = 0; i < 19; ++i) w.Put(static_cast<uint32_t>(clLength[order[i]]), 3);
      for (int s = 1; s <= 15; ++s) w.PutCode(clCode[s], clLength[s]);  // literals 0..14: lengths 1..15
      w.PutCode(clCode[18], clLength[18]);
      w.Put(138 - 11, 7);  // literals 15..152: 0
      w.PutCode(clCode[18], clLength[18]);
      w.Put(103 - 11, 7);                   // literals 153..255: 0
      w.PutCode(clCode[15], clLength[15]);  // end of block: 15
      w.PutCode(clCode[1], clLength[1]);    // distance 0: 1
      w.PutCode(0x7FFF, 15);                // the end-of-block code
    }
    return w.bytes();
  }();
  return stream;
}

void InflateOurs(benchmark::State& state, const Bytes& stream, size_t plainSize) {
  TMemoryStream source;
  source.WriteBuffer(stream.data(), static_cast<int32_t>(stream.size()));
  TMemoryStream dest;
  dest.SetSize(static_cast<int64_t>(plainSize));
  for (auto _ : state) {
    source.SetPosition(0);
    dest.SetPosition(0);
    TAbDeflateHelper helper;
    benchmark::DoNotOptimize(Inflate(&source, &dest, &helper));
    if (static_cast<size_t>(helper.UncompressedCount) != plainSize) state.SkipWithError("wrong output size");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainSize));
}

void InflateZlib(benchmark::State& state, const Bytes& stream, size_t plainSize) {
  Bytes out(plainSize + 1);
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END || z.total_out != plainSize) state.SkipWithError("zlib failed");
    inflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainSize));
}

void BM_Ours(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  InflateOurs(state, Compressed(level), MixedData().size());
  state.counters["ratio_in_out"] = static_cast<double>(Compressed(level).size()) / MixedData().size();
}
void BM_Zlib(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  InflateZlib(state, Compressed(level), MixedData().size());
}
void BM_HostileOurs(benchmark::State& state) { InflateOurs(state, HostileStream(), 0); }
void BM_HostileZlib(benchmark::State& state) { InflateZlib(state, HostileStream(), 0); }

BENCHMARK(BM_Ours)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Zlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HostileOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HostileZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Collects the runs so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/min_time"));
      results_[name] = run.GetAdjustedCPUTime();  // milliseconds per inflate
    }
  }
  void Summary() const {
    const double mb = MixedData().size() / 1e6;
    std::printf("\nInflate of %.1f MB mixed data, MB/s of output (CPU time):\n", mb);
    for (int level : {1, 6, 9}) {
      const double ours = Find("BM_Ours/" + std::to_string(level));
      const double zlib = Find("BM_Zlib/" + std::to_string(level));
      if (ours == 0 || zlib == 0) continue;
      std::printf("  level %d: ours %7.1f MB/s   zlib %7.1f MB/s   speed ours/zlib %.2f   (compressed to %.1f%%)\n",
                  level, mb / (ours / 1e3), mb / (zlib / 1e3), zlib / ours,
                  100.0 * Compressed(level).size() / MixedData().size());
    }
    const double hOurs = Find("BM_HostileOurs");
    const double hZlib = Find("BM_HostileZlib");
    if (hOurs > 0 && hZlib > 0) {
      std::printf(
          "Hostile stream (%.1f MB, 100,000 empty dynamic blocks): ours %.1f ms, zlib %.1f ms (CPU), "
          "time ours/zlib %.2f\n",
          HostileStream().size() / 1e6, hOurs, hZlib, hOurs / hZlib);
    }
  }

private:
  double Find(const std::string& name) const {
    const auto it = results_.find(name);
    return it == results_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
