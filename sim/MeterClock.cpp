/*
 * Converts between civil dates and day counts since 1970-01-01 using 400-year eras of 146097 days,
 * with each year starting in March. MeterClock stores the civil seconds it was set to together
 * with the steady time of that setting, and adds the whole seconds that have elapsed since then.
 * SetFromRecord and Record translate between that count and the 7-byte BCD clock record.
 */
#include "MeterClock.h"

namespace vkp::sim {
namespace {

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Treats January and February as months of the previous year, so a leap day falls at the end of
  // the shifted year. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080. Then 4 ×
  // 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Value of a packed BCD byte, or -1 when a nibble is no decimal digit.
int FromBcd(uint8_t b) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return -1;
  return (b >> 4) * 10 + (b & 0x0F);
}

uint8_t ToBcd(int value) {
  // Keeps only the last two decimal digits, so the year 2024 is stored as 24.
  return zmk::ByteToBCD(static_cast<uint8_t>(value % 100));
}

}  // namespace

int64_t CivilSeconds(const zmk::LocalDateTime& t) {
  const int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return days * kDay + t.hour * 3600 + t.minute * 60 + t.second;
}

zmk::LocalDateTime FromCivilSeconds(int64_t seconds) {
  // Floors toward negative infinity: −1 second gives days −1 and rest 86399, which is 1969-12-31
  // 23:59:59.
  int64_t days = seconds / kDay;
  int64_t rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  zmk::LocalDateTime t;
  // Day 0 gives (0 + 11) % 7 = 4, with 0 meaning Sunday. The +11 keeps the result non-negative for
  // negative days: day −1 gives 10 % 7 = 3, a Wednesday.
  t.day_of_week = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

void MeterClock::Set(int64_t civil_seconds, SteadyClock::time_point now) {
  civil_at_set_ = civil_seconds;
  set_at_ = now;
}

int64_t MeterClock::Now(SteadyClock::time_point now) const {
  // Floors the elapsed time to whole seconds, so the clock advances only after a full second has
  // passed since Set.
  return civil_at_set_ + std::chrono::floor<std::chrono::seconds>(now - set_at_).count();
}

std::array<uint8_t, 7> MeterClock::Record(SteadyClock::time_point now) const {
  const zmk::LocalDateTime t = FromCivilSeconds(Now(now));
  return {ToBcd(t.year), ToBcd(t.month),  ToBcd(t.day),   static_cast<uint8_t>(t.day_of_week),
          ToBcd(t.hour), ToBcd(t.minute), ToBcd(t.second)};
}

// Byte 3, the day of week, is ignored. A year byte of 00..99 means 2000..2099.
bool MeterClock::SetFromRecord(const std::array<uint8_t, 7>& record, SteadyClock::time_point now) {
  zmk::LocalDateTime t;
  const int year = FromBcd(record[0]);
  t.month = FromBcd(record[1]);
  t.day = FromBcd(record[2]);
  t.hour = FromBcd(record[4]);
  t.minute = FromBcd(record[5]);
  t.second = FromBcd(record[6]);
  if (year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    return false;
  }
  t.year = 2000 + year;
  // Rejects a day that is within 1..31 but too large for the month. 29 February 2023 is refused,
  // while 29 February 2024 is accepted.
  if (t.day > DaysInMonth(t.year, t.month)) return false;
  Set(CivilSeconds(t), now);
  return true;
}

}  // namespace vkp::sim
