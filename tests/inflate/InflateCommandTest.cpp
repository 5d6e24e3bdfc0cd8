// orvade-zip inflate: a raw Deflate/Deflate64 filter from standard input to
// standard output.
#include <gtest/gtest.h>

// The program is run through a POSIX shell; the Windows build has no such test.
#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;
namespace fs = std::filesystem;

namespace {

// Runs the built program through a shell, with its standard streams redirected to files in a
// temporary folder, and checks the exit code, output bytes and error text. SetUp has to locate the
// program and create the folder before Run can build its paths; if the program is absent, the test
// is skipped.
class InflateCommand : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = std::string(ORVADE_BIN_DIR) + "/orvade-zip";
    if (!fs::exists(program_)) GTEST_SKIP() << "orvade-zip is not built";
    dir_.emplace("inflate-command");
  }

  struct Result {
    int exitCode;
    Bytes out;
    std::string err;
  };

  // The options go into the command line unquoted, so an empty string adds no argument.
  Result Run(const Bytes& input, const std::string& options) {
    const std::string in = *dir_ / "in", out = *dir_ / "out", err = *dir_ / "err";
    testcommon::WriteFile(in, input);
    const std::string command = program_ + " inflate " + options + " < " + in + " > " + out + " 2> " + err;
    const int status = std::system(command.c_str());
    // -1 marks a shell that did not exit normally, a value no test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), testcommon::ReadFile(err)};
  }

  std::string program_;
  // Stays empty when SetUp skips, since the skip returns before the folder is made.
  std::optional<testcommon::TempFolder> dir_;
};

TEST_F(InflateCommand, DecodesDeflateAndDeflate64) {
  const Bytes plain = Concat(MakeText(300000, 1), MakeBinary(100000, 2));
  const Result r = Run(RawDeflate(plain, 9), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out == plain);
  EXPECT_EQ(r.err, "");

  const Bytes zip = ReadFileBytes(Fixture("generated/7zip/7z-deflate64.zip"));
  for (const ZipEntry& e : ReadZipEntries(zip)) {
    if (e.name != "bash300k.bin") continue;
    // The command takes a bare stream, so only the entry's compressed bytes are cut out of the
    // archive.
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
  // The last 1000 bytes are left out of the comparison; with more than 10000 written, over 9000
  // are still compared.
  EXPECT_TRUE(std::equal(r.out.begin(), r.out.end() - 1000, plain.begin()));
  EXPECT_NE(r.err.find("Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: "),
            std::string::npos)
      << r.err;
}

TEST_F(InflateCommand, UnknownOptionIsAUsageError) {
  // 03 00 is a valid empty stream, so exit code 2 comes from the option and not from the data.
  const Result r = Run(Bytes{0x03, 0x00}, "--bogus");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Usage: orvade-zip inflate"), std::string::npos) << r.err;
}

}  // namespace

#endif  // _WIN32
