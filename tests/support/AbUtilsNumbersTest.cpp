/*
 * Checks integer percentages and the packed DOS date and time against fixed tables and computed
 * values. One percentage function truncates and stops at 100, the other rounds and may go above
 * it. The date tests pack a value, look at its bits and unpack it again, then feed unpacking dates
 * and times that cannot exist.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/AbUtils.h"

TEST(PercentOf, Cases) {
  const struct {
    int32_t part, total, expected;
  } cases[] = {
      {50, 0, 0},
      {7, 7, 100},
      {8, 7, 100},
      {1, 3, 33},
      {2, 3, 66},
      {0, 10, 0},
      {5, -1, 0},
      {33554432, 67108864, 50},      // scaled down first
      {16777088, 16777216, 100},     // the scaling rounds: 65536 of 65536
      {16383999, 16384000, 99},      // the largest total that is not scaled
      {2147483000, 2147483647, 99},  // part * 100 would not fit 32 bits unscaled
      {2147483647, 2147483647, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentOf(c.part, c.total), c.expected) << c.part << " of " << c.total;
}

// Progress reports round as the C library's nearbyint does (halves to even),
// counted exactly in integers.
TEST(RoundedPercentOf64, RoundsToTheNearestAndHalvesToEven) {
  // In the last two rows part * 100 does not fit 64 bits: 2^61 * 100 is above 2^67.
  const struct {
    int64_t part, total;
    int32_t expected;
  } cases[] = {
      {1, 8, 12},  // 12.5
      {3, 8, 38},  // 37.5
      {1, 2, 50},
      {5, 200, 2},  // 2.5
      {7, 200, 4},  // 3.5
      {2, 3, 67},
      {0, 10, 0},
      {5, 0, 0},
      {3, 2, 150},  // more read than the size given: above 100, as before
      {int64_t{1} << 61, int64_t{1} << 62, 50},
      {(int64_t{1} << 62) - 1, int64_t{1} << 62, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedPercentOf64(c.part, c.total), c.expected) << c.part << " of " << c.total;
  for (int64_t total = 1; total <= 300; ++total) {
    // Going past total also covers results above 100: 4 of 1 gives 400.
    for (int64_t part = 0; part <= total + 3; ++part) {
      // The product is exact in a double and a half is representable, so ties reach nearbyint
      // unchanged: 1 * 100 / 8 is 12.5 and gives 12 in the default rounding mode.
      const auto expected =
          static_cast<int32_t>(std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(total)));
      ASSERT_EQ(RoundedPercentOf64(part, total), expected) << part << " of " << total;
    }
  }
}

TEST(DosDateTime, PackAndUnpack) {
  const TAbDosDateTime value{2004, 2, 29, 23, 59, 58};
  const uint32_t packed = PackDosDateTime(value);
  EXPECT_EQ(packed >> 16, static_cast<uint32_t>((24 << 9) | (2 << 5) | 29));
  // Seconds are stored in units of two, so 58 becomes 29; an odd second could not come back
  // unchanged.
  EXPECT_EQ(packed & 0xFFFF, static_cast<uint32_t>((23 << 11) | (59 << 5) | 29));
  TAbDosDateTime back{};
  ASSERT_TRUE(UnpackDosDateTime(packed, back));
  EXPECT_EQ(back.Year, 2004);
  EXPECT_EQ(back.Month, 2);
  EXPECT_EQ(back.Day, 29);
  EXPECT_EQ(back.Hour, 23);
  EXPECT_EQ(back.Minute, 59);
  EXPECT_EQ(back.Second, 58);
}

TEST(DosDateTime, RejectsImpossibleValues) {
  TAbDosDateTime out{};
  // Each bad value still fits its bit field (month 13 in 4 bits, hour 24 in 5, minute 60 in 6), so
  // unpacking has to refuse it.
  for (const TAbDosDateTime& bad : {TAbDosDateTime{2001, 2, 29, 0, 0, 0}, TAbDosDateTime{2000, 13, 1, 0, 0, 0},
                                    TAbDosDateTime{2000, 4, 31, 0, 0, 0}, TAbDosDateTime{2000, 1, 1, 24, 0, 0},
                                    TAbDosDateTime{2000, 1, 1, 0, 60, 0}})
    EXPECT_FALSE(UnpackDosDateTime(PackDosDateTime(bad), out)) << bad.Year << "-" << bad.Month << "-" << bad.Day;
  EXPECT_FALSE(UnpackDosDateTime(0, out));  // month and day 0
  // 2000 is a leap year because 400 divides it, although 100 does too.
  EXPECT_TRUE(UnpackDosDateTime(PackDosDateTime({2000, 2, 29, 0, 0, 0}), out));
}
