// orvade-zip inflate: a raw Deflate/Deflate64 filter from standard input to
// standard output.
#include <gtest/gtest.h>

// The program is run through a POSIX shell; the Windows build has no such test.
#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;
namespace fs = std::filesystem;

namespace {

class InflateCommand : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
    if (!fs::exists(program_)) GTEST_SKIP() << "orvade-zip is not built";
    dir_ = fs::temp_directory_path() / ("inflate-command-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  struct Result {
    int exitCode;
    Bytes out;
    std::string err;
  };

  Result Run(const Bytes& input, const std::string& options) {
    const fs::path in = dir_ / "in", out = dir_ / "out", err = dir_ / "err";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                              static_cast<std::streamsize>(input.size()));
    const std::string command =
        program_ + " inflate " + options + " < " + in.string() + " > " + out.string() + " 2> " + err.string();
    const int status = std::system(command.c_str());
    const Bytes errBytes = ReadFile(err.string());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out.string()),
            std::string(errBytes.begin(), errBytes.end())};
  }

  std::string program_;
  fs::path dir_;
};

TEST_F(InflateCommand, DecodesDeflateAndDeflate64) {
  const Bytes plain = Concat(MakeText(300000, 1), MakeBinary(100000, 2));
  const Result r = Run(RawDeflate(plain, 9), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out == plain);
  EXPECT_EQ(r.err, "");

  const Bytes zip = ReadFile(Fixture("generated/7zip/7z-deflate64.zip"));
  for (const ZipEntry& e : ReadZipEntries(zip)) {
    if (e.name != "bash300k.bin") continue;
    const Bytes raw(zip.begin() + e.dataOffset, zip.begin() + e.dataOffset + e.compressedSize);
    const Result d = Run(raw, "--deflate64");
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(d.out.size(), e.uncompressedSize);
    EXPECT_EQ(ZlibCrc32(d.out), e.crc);
  }
}

TEST_F(InflateCommand, DataErrorWritesWhatWasDecodedAndExits1) {
  const Bytes plain = MakeText(200000, 3);
  const Bytes stream = RawDeflate(plain, 6);
  const Result r = Run(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2)), "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_GT(r.out.size(), 10000u);
  EXPECT_TRUE(std::equal(r.out.begin(), r.out.end() - 1000, plain.begin()));
  EXPECT_NE(r.err.find("Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: "),
            std::string::npos)
      << r.err;
}

TEST_F(InflateCommand, UnknownOptionIsAUsageError) {
  const Result r = Run(Bytes{0x03, 0x00}, "--bogus");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Usage: orvade-zip inflate"), std::string::npos) << r.err;
}

}  // namespace

#endif  // _WIN32
