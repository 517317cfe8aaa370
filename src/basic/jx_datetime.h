// A calendar time as a day value: whole days counted so that 1899-12-30 is
// day 693959, the time of day as the fraction. The object model's dates
// are this value less 693959.
#ifndef JX_DATETIME_H
#define JX_DATETIME_H

#include <cstdint>

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t JxDaysFromCivil(int64_t year, int month, int day);
// The proleptic Gregorian date (month 1-12) of a count of days from 1970-01-01.
void JxCivilFromDays(int64_t days, int& year, int& month, int& day);

class Jx_DateTime {
 public:
  static constexpr double kVariantEpoch = 693959.0;

  // The month is zero-based, as the C library's broken-down time gives it
  // (tm_mon): 0 is January. Parts out of range (year 1-9999, a day the
  // month does not have, hour 0-23, minute and second 0-59) are refused:
  // false, and the value stays.
  bool SetVarDateTime(int year, int month, int day, int hour, int minute, int second);
  double GetDateValue() const { return m_dValue; }

 private:
  double m_dValue = 0;
};

#endif  // JX_DATETIME_H
