/*
 * Turns a calendar date and time into a day value. SetVarDateTime checks the parts, counts days
 * with JxDaysFromCivil, then adds the time as a fraction; JxCivilFromDays reverses the day count.
 */
#include "basic/jx_datetime.h"

#include <cstdint>

int64_t JxDaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: year -1 gives era -1 and
  // yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Years run from March, which puts the leap day last: 1 March gives 0, 1 January 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void JxCivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing: the last day of an era, 146096, becomes 145999 and
  // yields year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool Jx_DateTime::SetVarDateTime(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 0 || month > 11 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  const int days = kDays[month] + (month == 1 && IsLeap(year) ? 1 : 0);
  if (day > days) return false;
  const double whole = static_cast<double>(JxDaysFromCivil(year, month + 1, day) - JxDaysFromCivil(1899, 12, 30));
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before 1899-12-30 the whole days count down while the time counts up.
  m_dValue = kVariantEpoch + (whole < 0 ? whole - fraction : whole + fraction);
  return true;
}
