// POSIX: a large entry is written to its temporary file from a second thread
// while it is decoded. It lands whole; a temporary file that cannot grow (a
// full disk, here a file size limit) fails the entry, the file that stood at
// the target stays as it was, and the next entry is extracted as usual.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbUtils.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/ExtractAll.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

// Large enough for the writer thread, and not whole buffers of it.
constexpr size_t kLargeSize = static_cast<size_t>(kWriteBehindFrom) + 12345;
const std::string kStoodThere = "the file that stood there";

std::string LargeContent() {
  std::string text;
  text.reserve(kLargeSize);
  for (size_t i = 0; text.size() < kLargeSize; ++i) text += static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return text;
}

struct Road {
  const char* Name;
  bool Deflated;
};

class LargeEntry : public testing::TestWithParam<Road> {
protected:
  void SetUp() override {
#ifndef ORVADE_HAVE_ZLIB
    if (GetParam().Deflated) GTEST_SKIP() << "built without zlib";
#endif
    WriteFile(path, testzip::Build({Entry("large.bin", content), testzip::Stored("small.txt", "small")}));
    ASSERT_TRUE(CreateDir(base));
    WriteFile(base + "/large.bin", kStoodThere);
  }

  // An entry of the road under test.
  testzip::Entry Entry(const std::string& name, const std::string& text) const {
#ifdef ORVADE_HAVE_ZLIB
    if (GetParam().Deflated) return testzip::Deflated(name, text);
#endif
    return testzip::Stored(name, text);
  }

  int Extract() const { return testextract::ExtractAll(path, base); }

  const std::string content = LargeContent();
  testcommon::TempFolder scratch;
  const std::string path = scratch / "large.zip";
  const std::string base = scratch / "out";
};

}  // namespace

TEST_P(LargeEntry, LandsWhole) {
  EXPECT_EQ(Extract(), 0);
  EXPECT_TRUE(ReadFile(base + "/large.bin") == content);
  EXPECT_EQ(ReadFile(base + "/small.txt"), "small");
}

// A large entry fails after it was decoded and handed to the writer (its
// declared size is one byte more than its data); the next one, of the road
// under test, is written whole, by a writer that holds nothing of the first.
TEST_P(LargeEntry, AFailedLargeEntryLeavesTheNextOneWhole) {
#ifndef ORVADE_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  // Deflated on either road: a stored entry reads as many bytes as it
  // declares, and only its CRC-32 tells, which a failure handler lets through.
  testzip::Entry damaged = testzip::Deflated("large.bin", content);
  damaged.UnpackedSize += 1;
  std::string other = content;
  std::reverse(other.begin(), other.end());
  WriteFile(path, testzip::Build({damaged, Entry("other.bin", other)}));
  EXPECT_EQ(Extract(), 1);
  EXPECT_TRUE(ReadFile(base + "/large.bin") == kStoodThere);
  EXPECT_TRUE(ReadFile(base + "/other.bin") == other);
#endif
}

TEST_P(LargeEntry, ATemporaryFileThatCannotGrowFailsTheEntry) {
  // In a child of its own: the limit holds for the whole process.
  EXPECT_EXIT(
      {
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = kLargeSize / 2;
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(Extract());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_TRUE(ReadFile(base + "/large.bin") == kStoodThere);
  EXPECT_EQ(ReadFile(base + "/small.txt"), "small");
}

INSTANTIATE_TEST_SUITE_P(Roads, LargeEntry, testing::Values(Road{"stored", false}, Road{"deflated", true}),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.Name); });

#endif  // _WIN32
