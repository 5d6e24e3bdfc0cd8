// Every decoding road into a stream whose writes come up short (a disk that
// fills up): the entry fails; it never returns as if all had been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbExcept.h"
#include "tests/extract/TestLegacyEncoders.h"
#include "tests/common/ZipWriter.h"

namespace {

// A memory stream that takes only `room` bytes in all, then writes short.
class FillingStream : public TMemoryStream {
public:
  // The room is a total over the stream's life, not a limit for each write.
  explicit FillingStream(int64_t room) : room_(room) {}
  int32_t Write(const void* buffer, int32_t count) override {
    // Takes what still fits: with room 1000, a write of 4096 takes 1000 and later ones return 0.
    // The clamp needs a count that is not negative.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(room_, 0, count));
    room_ -= n;
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

private:
  int64_t room_;
};

std::string Content(size_t size) {
  std::string text;
  // Gives lowercase letters only, so the byte 0x90, which ReduceLiterals would have to escape,
  // does not occur.
  for (size_t i = 0; text.size() < size; ++i) text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

struct Road {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  uint16_t Method;
};

class ShortWrite : public testing::TestWithParam<Road> {};

TEST_P(ShortWrite, FailsTheEntry) {
  const std::string content = Content(200000);
  testzip::Entry entry = testzip::Stored("e.bin", content);
#ifdef ORVADE_HAVE_ZLIB
  if (GetParam().Method == 8) entry = testzip::Deflated("e.bin", content);
#else
  // Ends the test here, since Deflated is not declared in a build without zlib.
  if (GetParam().Method == 8) GTEST_SKIP() << "built without zlib";
#endif
  if (GetParam().Method != 0 && GetParam().Method != 8)
    entry = testzip::LegacyEntry("e.bin", GetParam().Method, content);
  TMemoryStream stream;
  const std::string bytes = testzip::Build({entry});
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end; the archive is to be read from the start.
  stream.SetPosition(0);
  TAbZipArchive archive(&stream, "memory.zip");
  archive.Load();

  {
    // A control run into a stream without a limit, so that a failure below comes from the short
    // write and not from a bad entry.
    TMemoryStream whole;
    ExtractZipItemToStream(&archive, archive.ItemAt(0), &whole);
    ASSERT_EQ(whole.Size(), static_cast<int64_t>(content.size())) << "the entry itself is sound";
  }
  // Room 0 refuses the very first byte; 199999 is one byte less than the content, so only the end
  // of the output comes up short.
  for (int64_t room : {int64_t{0}, int64_t{1000}, int64_t{100000}, int64_t{199999}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    FillingStream out(room);
    try {
      ExtractZipItemToStream(&archive, archive.ItemAt(0), &out);
      ADD_FAILURE() << "reported as extracted with " << out.Size() << " bytes written";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message == "Stream write error" || e.Message == "TabSlidingWindowStream.bsWriteChunk: write failed")
          << e.Message;
    }
    EXPECT_LE(out.Size(), room);
  }
}

// Methods 2 and 5 are the lowest and highest that LegacyEntry codes with ReduceLiterals.
INSTANTIATE_TEST_SUITE_P(EveryRoad, ShortWrite,
                         testing::Values(Road{"stored", 0}, Road{"deflate", 8}, Road{"shrink", 1}, Road{"reduce1", 2},
                                         Road{"reduce4", 5}, Road{"implode", 6}),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.Name; });

}  // namespace
