// The span stream's read-ahead: whatever mix of reads and moves a reader
// makes (small reads, reads larger than the read-ahead, moves back over bytes
// already read, moves forward within and past what was read ahead, moves from
// the end), every read yields the file's bytes at the stream's position, and
// a stream opened for reading and writing writes where it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ArchiveTestSupport.h"
#include "archive/AbSpanSt.h"

namespace {

constexpr uint16_t ReadShared = fmOpenRead | fmShareDenyNone;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 generator(7);
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

}  // namespace

TEST(SpanReadAhead, ReadsAndMovesAgreeWithTheFile) {
  TempFolder dir{"archive", HostSeparators};
  const std::string content = Pattern(700000);
  WriteFile(dir / "data", content);
  TAbSpanStream stream(dir / "data", 0, mkLocal, ReadShared);
  const auto size = static_cast<int64_t>(content.size());

  std::mt19937 generator(11);
  int64_t position = 0;
  std::string buffer(400000, '\0');
  for (int step = 0; step < 3000; ++step) {
    const unsigned kind = generator() % 8;
    if (kind < 4) {
      // Mostly small reads, now and then one larger than the read-ahead.
      const int32_t count = static_cast<int32_t>(kind == 3   ? generator() % 400000
                                                 : kind == 2 ? generator() % 20000
                                                             : generator() % 100);
      const int32_t got = stream.Read(buffer.data(), count);
      const int64_t expected = std::min<int64_t>(count, size - position);
      ASSERT_EQ(got, expected) << "step " << step << " read " << count << " at " << position;
      ASSERT_EQ(
          buffer.compare(0, static_cast<size_t>(got), content, static_cast<size_t>(position), static_cast<size_t>(got)),
          0)
          << "step " << step << " at " << position;
      position += got;
    } else {
      int64_t target;
      int origin;
      switch (kind) {
        case 4: origin = soFromCurrent, target = -static_cast<int64_t>(generator() % 20000); break;  // back
        case 5: origin = soFromCurrent, target = static_cast<int64_t>(generator() % 20000); break;   // forward
        case 6: origin = soFromBeginning, target = static_cast<int64_t>(generator() % size); break;
        default: origin = soFromEnd, target = -static_cast<int64_t>(generator() % 1000); break;
      }
      const int64_t wanted = origin == soFromCurrent ? position + target : origin == soFromEnd ? size + target : target;
      if (wanted < 0 || wanted > size) continue;  // outside the volume: covered by the span stream's own tests
      ASSERT_EQ(stream.Seek(target, origin), wanted) << "step " << step;
      position = wanted;
    }
    ASSERT_EQ(stream.Position(), position) << "step " << step;
  }
}

TEST(SpanReadAhead, AWriteAfterReadsLandsWhereTheStreamStands) {
  TempFolder dir{"archive", HostSeparators};
  const std::string content = Pattern(300000);
  WriteFile(dir / "data", content);
  std::string expected = content;
  {
    TAbSpanStream stream(dir / "data", 0, mkLocal, fmOpenReadWrite | fmShareDenyNone);
    ASSERT_EQ(stream.Direction(), sdReading);
    char head[100];
    ASSERT_EQ(stream.Read(head, 100), 100);  // the stream reads ahead past these
    ASSERT_EQ(stream.Write("written", 7), 7);
    expected.replace(100, 7, "written");
    char next[10];
    ASSERT_EQ(stream.Read(next, 10), 10);
    EXPECT_EQ(std::string(next, 10), expected.substr(107, 10));
    ASSERT_EQ(stream.Seek(50, soFromBeginning), 50);
    ASSERT_EQ(stream.Read(head, 100), 100);
    EXPECT_EQ(std::string(head, 100), expected.substr(50, 100));
    // Cutting the file after reads cuts it where asked, and the stream stays
    // inside it.
    stream.SetSize(200000);
    expected.resize(200000);
    EXPECT_EQ(stream.Size(), 200000);
    ASSERT_EQ(stream.Seek(199990, soFromBeginning), 199990);
    char tail[100];
    EXPECT_EQ(stream.Read(tail, 100), 10);
    EXPECT_EQ(std::string(tail, 10), expected.substr(199990));
  }
  EXPECT_EQ(testcommon::ReadFile(dir / "data"), expected);
}
