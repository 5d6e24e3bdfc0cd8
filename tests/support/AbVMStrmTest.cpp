/*
 * Exercises a stream that splits its data into 4096-byte pages, holds a limited number of them in
 * memory and moves the others to a swap file. The swapping cases choose the folder before the
 * first page has to go out, write generated pages until the limit is passed, then seek back and
 * compare every byte. The remaining cases cover limits, gaps, size changes and seek origins, which
 * need no particular folder. Failures are checked by exception type, error code and text, and then
 * by whether the stream still serves the pages it kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/FileSystem.h"
#include "support/AbExcept.h"
#include "support/AbVMStrm.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Assertions.h"

namespace {

using testcommon::ThrowsWithMessage;

constexpr int32_t kPage = TAbVirtualMemoryStream::kPageSize;

// The seed shifts the whole sequence, so pages with different seeds differ in every byte: seed 1
// starts at 31, seed 25 at 775 mod 256 = 7. A page returned in place of another therefore cannot
// pass the comparison.
std::vector<uint8_t> PageOf(uint8_t seed) {
  std::vector<uint8_t> page(kPage);
  for (int32_t k = 0; k < kPage; ++k) page[static_cast<size_t>(k)] = static_cast<uint8_t>(seed * 31 + k);
  return page;
}

}  // namespace

TEST(VirtualMemoryStream, SwapsOnlyWhenMorePagesThanTheLimitAreUsed) {
  testcommon::TempFolder scratch;
  // Declared after the folder, so it is destroyed first, while the folder object still exists.
  TAbVirtualMemoryStream stream;
  stream.SwapFolder = scratch.Path();
  EXPECT_EQ(stream.MemoryLimit(), 102400);
  // 25 pages of 4096 bytes are exactly the 102400-byte limit, so nothing has to go out yet and no
  // swap file gets a name.
  for (uint8_t k = 0; k < 25; ++k) stream.WriteBuffer(PageOf(k).data(), kPage);
  EXPECT_EQ(stream.PageCount(), 25);
  EXPECT_EQ(stream.SwapFileName(), "");

  // The 26th page forces one out. PageCount stays at 25 because it counts pages in memory, not the
  // pages of the whole stream.
  stream.WriteBuffer(PageOf(25).data(), kPage);
  EXPECT_EQ(stream.PageCount(), 25);
  const std::string swap = stream.SwapFileName();
  ASSERT_NE(swap, "");
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(swap).parent_path(), scratch.Path())) << swap;
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::filesystem::path(swap).filename().string().rfind("VMS", 0), 0u) << swap;
  EXPECT_TRUE(FileExists(swap));
  EXPECT_EQ(stream.SwapSize(), kPage);  // only the least recently used page went out

  // Every page reads back, whether it stayed in memory or comes back from swap.
  stream.SetPosition(0);
  // Page 0 is the one in swap, and bringing it back pushes out page 1, now the least recently
  // used. Reading in order thus asks each time for the page that has just left, so swapping runs
  // in both directions throughout.
  for (uint8_t k = 0; k < 26; ++k) {
    std::vector<uint8_t> back(kPage);
    ASSERT_EQ(stream.Read(back.data(), kPage), kPage);
    EXPECT_EQ(back, PageOf(k)) << "page " << int(k);
  }
  EXPECT_EQ(stream.Size(), 26 * kPage);
}

TEST(VirtualMemoryStream, ASwapFileThatLostItsPagesIsAClearReadError) {
  testcommon::TempFolder scratch;
  TAbVirtualMemoryStream stream;
  stream.SwapFolder = scratch.Path();
  stream.SetMemoryLimit(kPage);
  stream.WriteBuffer(PageOf(1).data(), kPage);
  stream.WriteBuffer(PageOf(2).data(), kPage);  // page 0 goes to the swap file
  ASSERT_NE(stream.SwapFileName(), "");
  std::filesystem::resize_file(stream.SwapFileName(), 0);  // someone empties it
  stream.SetMemoryLimit(2 * kPage);                        // room to bring page 0 back without writing another out
  stream.SetPosition(0);
  uint8_t byte;
  // A single byte is requested, yet the message speaks of 4096, since pages come back from swap
  // whole.
  EXPECT_TRUE(ThrowsWithMessage<EAbVMSReadFail>(
      [&] { stream.Read(&byte, 1); }, "VMS: Failed to read 4096 bytes from swap file " + stream.SwapFileName(),
      [&](const EAbVMSReadFail& e) { EXPECT_EQ(e.ErrorCode, 204); }));
  EXPECT_EQ(stream.PageCount(), 1);  // the page that could not be filled is not kept
  // The page still in memory is unharmed.
  stream.SetPosition(kPage);
  std::vector<uint8_t> back(kPage);
  ASSERT_EQ(stream.Read(back.data(), kPage), kPage);
  EXPECT_EQ(back, PageOf(2));
}

TEST(VirtualMemoryStream, TheSwapFileIsDeletedWithTheStream) {
  testcommon::TempFolder scratch;
  std::string swap;
  {
    TAbVirtualMemoryStream stream;
    stream.SwapFolder = scratch.Path();
    // A limit of 1 is raised to one page, so the second write below must create the swap file.
    stream.SetMemoryLimit(1);
    EXPECT_EQ(stream.MemoryLimit(), kPage);
    stream.WriteBuffer(PageOf(1).data(), kPage);
    stream.WriteBuffer(PageOf(2).data(), kPage);
    swap = stream.SwapFileName();
    // Without this check the final one would also pass if no file had ever existed.
    ASSERT_TRUE(FileExists(swap));
  }
  EXPECT_FALSE(FileExists(swap));
}

TEST(VirtualMemoryStream, MemoryLimitIsClampedToWholePages) {
  TAbVirtualMemoryStream stream;
  // Partial pages round up, so 4097 gives two. 2000000 bytes would need 489 pages and is cut to
  // the maximum of 256; zero and negative values give the minimum of one.
  const struct {
    int32_t bytes, expected;
  } cases[] = {{0, kPage}, {1, kPage}, {4097, 2 * kPage}, {2000000, 256 * kPage}, {-5, kPage}};
  for (const auto& c : cases) {
    stream.SetMemoryLimit(c.bytes);
    EXPECT_EQ(stream.MemoryLimit(), c.expected) << c.bytes;
  }
}

TEST(VirtualMemoryStream, ManyPagesThroughASmallLimitKeepTheirBytes) {
  testcommon::TempFolder scratch;
  TAbVirtualMemoryStream stream;
  stream.SwapFolder = scratch.Path();
  stream.SetMemoryLimit(3 * kPage);
  // Writes that straddle page boundaries, in an order that revisits pages.
  std::vector<uint8_t> expected(40 * kPage);
  // k * 13 alone repeats every 256 bytes and would make all pages equal; adding the page number
  // tells them apart.
  for (size_t k = 0; k < expected.size(); ++k) expected[k] = static_cast<uint8_t>(k * 13 + k / 4096);
  // Pass 0 writes 5000 bytes at 0, 10000, 20000 and so on; pass 1 repeats this one byte further
  // on, after all 40 pages have gone through three places in memory.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t offset = pass; offset < expected.size(); offset += 2 * 5000) {
      const size_t n = std::min<size_t>(5000, expected.size() - offset);
      stream.SetPosition(static_cast<int64_t>(offset));
      stream.WriteBuffer(expected.data() + offset, static_cast<int32_t>(n));
    }
  // Fills the stretches the passes skipped, from 5000, 15000 and so on, joining new bytes to pages
  // that already hold data.
  for (size_t offset = 5000; offset < expected.size(); offset += 10000) {
    const size_t n = std::min<size_t>(5000, expected.size() - offset);
    stream.SetPosition(static_cast<int64_t>(offset));
    stream.WriteBuffer(expected.data() + offset, static_cast<int32_t>(n));
  }
  EXPECT_LE(stream.PageCount(), 3);
  stream.SetPosition(0);
  std::vector<uint8_t> back(expected.size());
  // 7777 does not divide into pages, so reads start at shifting places inside them; the last piece
  // is 523 bytes.
  for (size_t done = 0; done < back.size(); done += 7777)
    stream.ReadBuffer(back.data() + done, static_cast<int32_t>(std::min<size_t>(7777, back.size() - done)));
  EXPECT_EQ(back, expected);
}

TEST(VirtualMemoryStream, GapsReadAsZerosAndReadsStopAtTheSize) {
  TAbVirtualMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  uint8_t buffer[16];
  stream.SetPosition(10);
  EXPECT_EQ(stream.Read(buffer, 16), 0);  // beyond the size
  // The empty read left the position at 10, so this byte lands there: the size becomes 11 and
  // offsets 3 to 9 form the gap.
  stream.WriteBuffer("z", 1);
  EXPECT_EQ(stream.Size(), 11);
  stream.SetPosition(0);
  ASSERT_EQ(stream.Read(buffer, 16), 11);
  EXPECT_EQ(0, std::memcmp(buffer, "abc\0\0\0\0\0\0\0z", 11));

  stream.SetPosition(-4);  // no range check on Seek, but nothing lives there
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Write("q", 1), 0);
}

TEST(VirtualMemoryStream, SetSizeTruncatesAndGrowthReadsZeros) {
  testcommon::TempFolder scratch;
  TAbVirtualMemoryStream stream;
  stream.SwapFolder = scratch.Path();
  stream.SetMemoryLimit(2 * kPage);
  for (uint8_t k = 0; k < 4; ++k) stream.WriteBuffer(PageOf(k).data(), kPage);

  // With room for two pages, pages 0 and 1 are in swap by now, so the cut falls in a page that is
  // not in memory. The position stood at 16384 and is pulled back to the new end.
  stream.SetSize(kPage + 100);  // cuts inside page 1
  EXPECT_EQ(stream.Size(), kPage + 100);
  EXPECT_EQ(stream.Position(), kPage + 100);
  stream.SetSize(3 * kPage);  // grows again: what was cut reads as zeros
  stream.SetPosition(0);
  std::vector<uint8_t> back(3 * kPage);
  ASSERT_EQ(stream.Read(back.data(), 3 * kPage), 3 * kPage);
  EXPECT_EQ(0, std::memcmp(back.data(), PageOf(0).data(), kPage));
  EXPECT_EQ(0, std::memcmp(back.data() + kPage, PageOf(1).data(), 100));
  EXPECT_TRUE(std::all_of(back.begin() + kPage + 100, back.end(), [](uint8_t b) { return b == 0; }));

  stream.SetSize(0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  // Page 0 used to hold 0, 1, 2, 3, 4 here, so old bytes showing through the gap would fail the
  // comparison below.
  stream.SetPosition(5);
  stream.WriteBuffer("x", 1);
  stream.SetPosition(0);
  uint8_t six[6];
  ASSERT_EQ(stream.Read(six, 6), 6);
  EXPECT_EQ(0, std::memcmp(six, "\0\0\0\0\0x", 6));
}

TEST(VirtualMemoryStream, SeekOriginsAndTheInvalidOne) {
  TAbVirtualMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  EXPECT_EQ(stream.Seek(3, soFromBeginning), 3);
  // Continues from the 3 set above, giving 5; the next seek counts back from the size, 10 - 1 = 9.
  EXPECT_EQ(stream.Seek(2, soFromCurrent), 5);
  EXPECT_EQ(stream.Seek(-1, soFromEnd), 9);
  EXPECT_EQ(stream.Seek(100, soFromBeginning), 100);  // no range check
  try {
    stream.Seek(0, 3);
    ADD_FAILURE() << "no error";
  } catch (const EAbVMSInvalidOrigin& e) {
    EXPECT_EQ(e.ErrorCode, 201);
    const std::string message = e.what();
    EXPECT_EQ(message, "VMS: invalid origin 3, should be 0, 1, 2");
  }
}

#ifndef _WIN32
TEST(VirtualMemoryStream, ASwapFileThatCannotBeCreatedIsAClearError) {
  // /proc is an existing folder that takes no new files, even for root.
  TAbVirtualMemoryStream stream;
  stream.SwapFolder = "/proc";
  stream.SetMemoryLimit(kPage);
  // One page fits the limit, so the unusable folder goes unnoticed until the next write.
  stream.WriteBuffer(PageOf(1).data(), kPage);
  try {
    stream.WriteBuffer(PageOf(2).data(), kPage);  // needs page 0 to go out
    ADD_FAILURE() << "no error";
  } catch (const EAbVMSErrorOpenSwap& e) {
    EXPECT_EQ(e.ErrorCode, 202);
    EXPECT_EQ(std::string(e.what()).rfind("VMS: Cannot open swap file /proc/", 0), 0u) << e.what();
  }
  // The stream stays usable: the page that could not go out is still there.
  stream.SetPosition(0);
  std::vector<uint8_t> back(kPage);
  ASSERT_EQ(stream.Read(back.data(), kPage), kPage);
  EXPECT_EQ(back, PageOf(1));
}
#endif  // _WIN32
