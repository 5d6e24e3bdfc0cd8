// Small numeric helpers: progress percentages and packed MS-DOS dates.
#include "support/AbUtils.h"

// Turns progress counts into whole percentages and converts packed date and time words to separate
// fields and back, keeping no state between calls. The percentage functions answer 0 for an empty
// total before dividing, and avoid overflow by scaling or splitting their operands. Unpacking
// validates what it extracts, while packing only masks each field to its width.
int32_t PercentOf(int32_t part, int32_t total) {
  if (total > 0xFA0000) {
    // Scale both down by 256 so that part * 100 stays within 32 bits.
    part = static_cast<int32_t>((static_cast<uint32_t>(part) + 128u) >> 8);
    total = static_cast<int32_t>((static_cast<uint32_t>(total) + 128u) >> 8);
  }
  if (total <= 0) return 0;
  if (part >= total) return 100;
  return static_cast<int32_t>(static_cast<int64_t>(part) * 100 / total);
}

int32_t PercentOf64(int64_t part, int64_t total) {
  if (total <= 0) return 0;
  if (part >= total) return 100;
  if (part <= 0) return 0;
  // part < total < 2^63: part / total * 100 without overflow.
  if (part <= INT64_MAX / 100) return static_cast<int32_t>(part * 100 / total);
  // Adding 1 keeps the divisor above total / 100, so the quotient stays below 100; 2^61 of 2^62
  // gives 49.
  return static_cast<int32_t>(part / (total / 100 + 1));
}

int32_t RoundedPercentOf64(int64_t part, int64_t total) {
  if (total <= 0 || part <= 0) return 0;
  // Beyond 2^56 (never an entry's size in practice) both lose their low bits
  // so that rest * 200 fits.
  while (total > INT64_MAX / 200) {
    part >>= 1;
    total >>= 1;
  }
  const int64_t rest = part % total;
  auto percent = static_cast<int32_t>(part / total * 100 + rest * 100 / total);
  // Twice the remainder against total tells which side of one half was dropped: 1 of 8 is 12
  // remainder 4, a tie that stays 12; 3 of 8 is 37 remainder 4 and becomes 38.
  const int64_t twiceFraction = rest * 100 % total * 2;
  if (twiceFraction > total || (twiceFraction == total && (percent & 1) != 0)) ++percent;
  return percent;
}

bool UnpackDosDateTime(uint32_t dosDateTime, TAbDosDateTime& result) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  result.Year = static_cast<int>(date >> 9) + 1980;
  result.Month = static_cast<int>((date >> 5) & 0x0F);
  result.Day = static_cast<int>(date & 0x1F);
  result.Hour = static_cast<int>(time >> 11);
  result.Minute = static_cast<int>((time >> 5) & 0x3F);
  result.Second = static_cast<int>(time & 0x1F) * 2;
  static const int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must pass before it indexes kDaysInMonth; result is already filled even when false
  // is returned.
  if (result.Month < 1 || result.Month > 12 || result.Day < 1) return false;
  const bool leap = (result.Year % 4 == 0 && result.Year % 100 != 0) || result.Year % 400 == 0;
  const int days = result.Month == 2 && !leap ? 28 : kDaysInMonth[result.Month - 1];
  return result.Day <= days && result.Hour < 24 && result.Minute < 60 && result.Second < 60;
}

uint32_t PackDosDateTime(const TAbDosDateTime& value) {
  // Out-of-range fields wrap: year 2108 is stored as 1980.
  const auto date =
      static_cast<uint32_t>(((value.Year - 1980) & 0x7F) << 9 | (value.Month & 0x0F) << 5 | (value.Day & 0x1F));
  const auto time =
      static_cast<uint32_t>((value.Hour & 0x1F) << 11 | (value.Minute & 0x3F) << 5 | ((value.Second / 2) & 0x1F));
  return date << 16 | time;
}
