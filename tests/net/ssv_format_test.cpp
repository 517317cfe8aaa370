// The number and date texts of the binary -> text conversion, checked
// against the standard library: doubles against the shortest form of
// std::to_chars, integers against its decimal form, dates against the civil
// calendar of std::chrono for every day the format accepts.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "net/jx_ssvvalue.h"

namespace {

std::string Narrow(const char16_t* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(s[i] < 128 ? s[i] : '?');
  return out;
}

std::string Ours(double v) {
  char16_t text[40];
  return Narrow(text, JxSsvFormatDouble(v, text));
}

std::string Shortest(double v) {
  char text[40];
  return std::string(text, std::to_chars(text, text + sizeof(text), v).ptr);
}

// The same check as comparing Ours() with Shortest(), without making
// strings: the loops below run it millions of times.
bool SameAsShortest(double v) {
  char16_t ours[40];
  const int n = JxSsvFormatDouble(v, ours);
  char expected[40];
  const char* end = std::to_chars(expected, expected + sizeof(expected), v).ptr;
  if (n != end - expected) return false;
  for (int i = 0; i < n; ++i)
    if (ours[i] != static_cast<unsigned char>(expected[i])) return false;
  return true;
}

struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

TEST(SsvFormat, DoublesMatchTheShortestStandardForm) {
  const double table[] = {0.0,    -0.0,   1.0,     -1.0,    0.1,     0.5,     0.001,        0.0001,     1e-5,
                          9.5,    10.0,   100.0,   1000.0,  10000.0, 100000.0, 1e6,         1200.0,     12000000.0,
                          123.459, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 99.99,  999999.999, 1e15,     1e15 - 1,   1e15 + 2,
                          4503599627370496.0, 1125899906842624.0, 1125899906842623.0, 11258999.06842624,
                          std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(), 5e-324, 1.7976931348623157e308,
                          2.2250738585072014e-308, 123456789012.34567, 9007199254740993.0, 0.30000000000000004};
  for (double v : table) {
    EXPECT_EQ(Ours(v), Shortest(v)) << v;
    EXPECT_EQ(Ours(-v), Shortest(-v)) << -v;
  }

  // Values as datasets hold them: decimals with up to ten places over many
  // magnitudes, the neighbours of each, and raw bit patterns.
  Random r;
  for (int i = 0; i < 400000; ++i) {
    const int places = static_cast<int>(r.Next() % 11);
    const uint64_t digits = r.Next() % 10000000000000000ull >> (r.Next() % 50);
    const double v = static_cast<double>(digits) / std::pow(10.0, places);
    for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
      if (!SameAsShortest(w)) {
        ASSERT_EQ(Ours(w), Shortest(w)) << w;
      }
    }
    double bits;
    const uint64_t pattern = r.Next();
    std::memcpy(&bits, &pattern, sizeof(bits));
    if (std::isfinite(bits) && !SameAsShortest(bits)) {
      ASSERT_EQ(Ours(bits), Shortest(bits)) << bits;
    }
  }

  // Integers, with every count of trailing zeros up to the limit.
  for (uint64_t lead = 1; lead < 1000; lead = lead * 7 + 3)
    for (double scale = 1; scale < 1e16; scale *= 10) {
      const double v = static_cast<double>(lead) * scale;
      if (!SameAsShortest(v)) {
        ASSERT_EQ(Ours(v), Shortest(v)) << v;
      }
    }

  char16_t text[40];
  EXPECT_EQ(JxSsvFormatDouble(std::numeric_limits<double>::infinity(), text), 0);
  EXPECT_EQ(JxSsvFormatDouble(-std::numeric_limits<double>::infinity(), text), 0);
  EXPECT_EQ(JxSsvFormatDouble(std::nan(""), text), 0);
}

TEST(SsvFormat, IntegersMatchTheStandardForm) {
  const int64_t table[] = {0,  1,    -1,    9,     10,     -10,     99,      100,     65535,   2147483647,
                           -2147483647 - 1, 1000000000, 999999999, std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()};
  char16_t text[24];
  char expected[24];
  for (int64_t v : table) {
    const int n = JxSsvFormatInt(v, text);
    EXPECT_EQ(Narrow(text, n), std::string(expected, std::to_chars(expected, expected + 24, v).ptr)) << v;
  }
  for (int64_t v = 1; v > 0 && v < std::numeric_limits<int64_t>::max() / 3; v = v * 3 + 1) {
    const int n = JxSsvFormatInt(v - 1, text);
    EXPECT_EQ(Narrow(text, n), std::to_string(v - 1));
  }
}

TEST(SsvFormat, EveryDayOfTheRangeMatchesTheCivilCalendar) {
  using namespace std::chrono;
  const sys_days epoch = sys_days(year(1899) / December / 30);
  const int first = static_cast<int>((sys_days(year(1) / January / 1) - epoch).count());
  const int last = static_cast<int>((sys_days(year(9999) / December / 31) - epoch).count());
  char16_t text[40];
  // "yyyy-mm-dd 00:00:00", its date digits written in place: these are
  // some 3.6 million days.
  char expected[] = "0000-00-00 00:00:00";
  const auto put = [&](int at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) expected[at + i] = static_cast<char>('0' + value % 10);
  };
  for (int day = first; day <= last; ++day) {
    const year_month_day ymd(epoch + days(day));
    put(0, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    put(5, static_cast<unsigned>(ymd.month()), 2);
    put(8, static_cast<unsigned>(ymd.day()), 2);
    const int n = JxSsvFormatDateTime(day, text);
    bool same = n == static_cast<int>(sizeof(expected)) - 1;
    for (int i = 0; same && i < n; ++i) same = text[i] == static_cast<char16_t>(expected[i]);
    if (!same) {
      ASSERT_EQ(Narrow(text, n), expected) << day;
    }
  }
  EXPECT_EQ(JxSsvFormatDateTime(first - 1, text), 0);
  EXPECT_EQ(JxSsvFormatDateTime(last + 1, text), 0);
  EXPECT_EQ(JxSsvFormatDateTime(std::nan(""), text), 0);

  // Times: whole seconds, milliseconds, a value that rounds up to the next
  // day, and days before the epoch (negative numbers, the time still after
  // midnight of the day they fall in).
  const struct {
    double value;
    const char* text;
  } times[] = {
      {0.5, "1899-12-30 12:00:00"},
      {45000.25, "2023-03-15 06:00:00"},
      {45000 + (3600.0 * 13 + 60 * 7 + 9.5) / 86400, "2023-03-15 13:07:09.500"},
      {45000 + 0.001 / 86400, "2023-03-15 00:00:00.001"},
      {45000.9999999999, "2023-03-16 00:00:00"},
      {-0.25, "1899-12-29 18:00:00"},
      {-1.5, "1899-12-28 12:00:00"},
      {2958465.999, "9999-12-31 23:58:33.600"},
  };
  for (const auto& t : times) {
    const int n = JxSsvFormatDateTime(t.value, text);
    EXPECT_EQ(Narrow(text, n), t.text) << t.value;
  }
}

}  // namespace
