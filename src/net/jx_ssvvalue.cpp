#include "net/jx_ssvvalue.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "basic/jx_ascii.h"
#include "basic/jx_saturate.h"

namespace {

char Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char>(c - 32) : static_cast<char>(c < 128 ? c : 0); }

// Days from 0000-03-01 based civil calendar (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Reads 1 to maxDigits digits at text[*i].
bool ReadNumber(const char16_t* text, size_t length, size_t* i, int maxDigits, unsigned* value) {
  unsigned v = 0;
  int n = 0;
  while (*i < length && n < maxDigits && text[*i] >= u'0' && text[*i] <= u'9') {
    v = v * 10 + static_cast<unsigned>(text[*i] - u'0');
    ++*i;
    ++n;
  }
  *value = v;
  return n > 0;
}

struct DateTimeParts {
  bool hasDate = false;
  bool hasTime = false;
  double days = 0;
  double fraction = 0;
};

bool ParseDatePart(const char16_t* text, size_t length, size_t* i, double* days) {
  unsigned y, m, d;
  size_t k = *i;
  if (!ReadNumber(text, length, &k, 4, &y) || k >= length || (text[k] != u'-' && text[k] != u'/' && text[k] != u'.'))
    return false;
  const char16_t sep = text[k++];
  if (!ReadNumber(text, length, &k, 2, &m) || k >= length || text[k] != sep) return false;
  ++k;
  if (!ReadNumber(text, length, &k, 2, &d)) return false;
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  *days = static_cast<double>(DaysFromCivil(y, m, d) - kEpochDays);
  *i = k;
  return true;
}

bool ParseTimePart(const char16_t* text, size_t length, size_t* i, double* fraction) {
  unsigned h, mi, s = 0, ms = 0;
  size_t k = *i;
  if (!ReadNumber(text, length, &k, 2, &h) || k >= length || text[k] != u':') return false;
  ++k;
  if (!ReadNumber(text, length, &k, 2, &mi)) return false;
  if (k < length && text[k] == u':') {
    ++k;
    if (!ReadNumber(text, length, &k, 2, &s)) return false;
    if (k < length && text[k] == u'.') {
      ++k;
      unsigned scale = 100;
      if (k >= length || text[k] < u'0' || text[k] > u'9') return false;
      while (k < length && text[k] >= u'0' && text[k] <= u'9') {
        ms += static_cast<unsigned>(text[k] - u'0') * scale;
        scale /= 10;
        ++k;
      }
    }
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  *fraction = ((h * 3600.0 + mi * 60.0 + s) * 1000.0 + ms) / 86400000.0;
  *i = k;
  return true;
}

bool ParseDateTimeParts(const char16_t* text, size_t length, DateTimeParts* parts) {
  size_t i = 0;
  while (i < length && JxIsAsciiBlank(text[i])) ++i;
  if (ParseDatePart(text, length, &i, &parts->days)) {
    parts->hasDate = true;
    if (i < length && (text[i] == u' ' || text[i] == u'T')) {
      size_t k = i + 1;
      while (k < length && text[k] == u' ') ++k;
      if (k < length && ParseTimePart(text, length, &k, &parts->fraction)) {
        parts->hasTime = true;
        i = k;
      }
    }
  } else if (ParseTimePart(text, length, &i, &parts->fraction)) {
    parts->hasTime = true;
  } else {
    return false;
  }
  while (i < length && JxIsAsciiBlank(text[i])) ++i;
  return i == length;
}

}  // namespace

const char* JxSsvTypeName(int type) {
  static const char* const kNames[] = {"STRING", "STRING", "INT",  "FLOAT",    "BIGDECIMAL",
                                       "DATE",   "TIME",   "DATETIME", "BLOB"};
  return (type >= 0 && type <= 8) ? kNames[type] : "STRING";
}

const char* JxSsvPropertyName(int property) {
  static const char* const kNames[] = {"NONE", "COUNT", "SUM", "MAX", "MIN", "AVG", "TEXT", "KEY"};
  return (property >= 0 && property <= 7) ? kNames[property] : "NONE";
}

namespace {

// Type names by length and first letters: the column type and the type of a
// parameter or constant. Names that match no row are "STRING" for both.
struct TypeNameRule {
  size_t length;
  char first;
  char second;  // 0: any
  int column;
  int parameter;
};
constexpr TypeNameRule kTypeNames[] = {
    {3, 'I', 0, JX_SSV_TYPE_INT, JX_SSV_TYPE_INT},
    {4, 'B', 'O', JX_SSV_TYPE_INT, JX_SSV_TYPE_INT},
    {4, 'D', 0, JX_SSV_TYPE_DATE, JX_SSV_TYPE_DATETIME},
    {4, 'T', 0, JX_SSV_TYPE_TIME, JX_SSV_TYPE_STRING},
    {4, 'B', 'L', JX_SSV_TYPE_BLOB, JX_SSV_TYPE_BLOB},
    {4, 'N', 0, JX_SSV_TYPE_STRING, JX_SSV_TYPE_NULL},
    {5, 'F', 0, JX_SSV_TYPE_FLOAT, JX_SSV_TYPE_FLOAT},
    {5, 'E', 0, JX_SSV_TYPE_STRING, JX_SSV_TYPE_NULL},
    {8, 'D', 0, JX_SSV_TYPE_DATETIME, JX_SSV_TYPE_STRING},
    {10, 'B', 'I', JX_SSV_TYPE_BIGDECIMAL, JX_SSV_TYPE_BIGDECIMAL},
};

const TypeNameRule* FindTypeName(const char16_t* name, size_t length) {
  const char a = length > 0 ? Upper(name[0]) : 0;
  const char b = length > 1 ? Upper(name[1]) : 0;
  for (const TypeNameRule& r : kTypeNames) {
    if (r.length == length && r.first == a && (!r.second || r.second == b)) return &r;
  }
  return nullptr;
}

}  // namespace

int JxSsvColumnTypeFromName(const char16_t* name, size_t length) {
  const TypeNameRule* r = FindTypeName(name, length);
  return r ? r->column : JX_SSV_TYPE_STRING;
}

int JxSsvParamTypeFromName(const char16_t* name, size_t length) {
  const TypeNameRule* r = FindTypeName(name, length);
  return r ? r->parameter : JX_SSV_TYPE_STRING;
}

int JxSsvPropertyFromName(const char16_t* name, size_t length) {
  const char a = length > 0 ? Upper(name[0]) : 0;
  const char b = length > 1 ? Upper(name[1]) : 0;
  switch (length) {
    case 3:
      if (a == 'A') return JX_SSV_PROP_AVG;
      if (a == 'K') return JX_SSV_PROP_KEY;
      if (a == 'M' && b == 'A') return JX_SSV_PROP_MAX;
      if (a == 'M' && b == 'I') return JX_SSV_PROP_MIN;
      if (a == 'S') return JX_SSV_PROP_SUM;
      break;
    case 4:
      if (a == 'T') return JX_SSV_PROP_TEXT;
      break;
    case 5:
      if (a == 'C') return JX_SSV_PROP_COUNT;
      break;
  }
  return JX_SSV_PROP_NONE;
}

bool JxSsvEqualsNoCase(const char16_t* text, size_t length, const char* keyword) {
  size_t n = std::strlen(keyword);
  if (n != length) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Upper(text[i]) != Upper(static_cast<char16_t>(keyword[i]))) return false;
  }
  return true;
}

int32_t JxSsvParseInt(const char16_t* text, size_t length) {
  size_t i = 0;
  while (i < length && JxIsAsciiBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  while (i < length && text[i] >= u'0' && text[i] <= u'9') {
    if (v <= INT64_C(1) << 40) v = v * 10 + (text[i] - u'0');
    ++i;
  }
  return JxClampToInt32(negative ? -v : v);
}

namespace {

// Plain decimals ("-123.45"), the common case, read without a copy: up to
// 19 digits whose value is below 2^53, scaled by an exact power of ten up to
// 1e22, is rounded correctly by one multiplication or division. Anything
// else (exponents, long digit runs) gives false and goes to the full reader.
bool ParsePlainDecimal(const char16_t* text, size_t length, double* value) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = i < length && text[i] == u'-';
  if (negative) ++i;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - u'0');
  if (i < length && text[i] == u'.') {
    for (++i; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - u'0');
  }
  if (digits == 0 || digits > 19 || fraction > 22 || mantissa > (uint64_t{1} << 53)) return false;
  if (i < length && (text[i] == u'e' || text[i] == u'E' || text[i] == u'.')) return false;
  const double d = static_cast<double>(mantissa) / kPow10[fraction];
  *value = negative ? -d : d;
  return true;
}

}  // namespace

double JxSsvParseDouble(const char16_t* text, size_t length) {
  size_t i = 0;
  while (i < length && JxIsAsciiBlank(text[i])) ++i;
  if (i < length && text[i] == u'+') ++i;
  double plain;
  if (ParsePlainDecimal(text + i, length - i, &plain)) return plain;
  // from_chars wants bytes; numbers are ASCII, so the first unit outside it
  // ends the number anyway.
  char buffer[400];
  size_t n = 0;
  while (i < length && n < sizeof(buffer) && text[i] < 128 && text[i] > u' ') buffer[n++] = static_cast<char>(text[i++]);
  double value = 0;
  std::from_chars(buffer, buffer + n, value);
  return value;
}

namespace {

// "00" to "99" as pairs of UTF-16 units, so that a pair is one 4-byte copy.
struct DigitPairs {
  char16_t units[200];
  constexpr DigitPairs() : units() {
    for (int i = 0; i < 100; ++i) {
      units[2 * i] = static_cast<char16_t>(u'0' + i / 10);
      units[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

inline void PutPair(char16_t* o, unsigned v) { std::memcpy(o, kDigitPairs.units + 2 * v, 2 * sizeof(char16_t)); }

constexpr uint64_t kPow10u[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};

int DecimalDigits(uint64_t v) {
  const int t = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;  // log10 from log2, maybe one short
  return 1 + t - ((v | 1) < kPow10u[t]);
}

// The n decimal digits of v (n from DecimalDigits), most significant first.
// Values of 32 bits, nearly all of them, take the cheaper 32-bit steps.
void PutDigits(uint64_t v, int n, char16_t* out) {
  char16_t* o = out + n;
  while (v > UINT32_MAX) {
    o -= 2;
    PutPair(o, static_cast<unsigned>(v % 100));
    v /= 100;
  }
  uint32_t u = static_cast<uint32_t>(v);
  while (u >= 100) {
    o -= 2;
    PutPair(o, u % 100);
    u /= 100;
  }
  if (u >= 10) PutPair(o - 2, u);
  else o[-1] = static_cast<char16_t>(u'0' + u);
}

int PutUnsigned(uint64_t v, char16_t* out) {
  const int n = DecimalDigits(v);
  PutDigits(v, n, out);
  return n;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The shortest text of a value of at least 1 that needs at most 8 decimals,
// as the general shortest form would write it; 0 when the value is not of
// that kind (the general form then writes it).
//
// With K decimals (the most, up to 8, that keep a * 10^K below 2^50), both
// the rounding error of the product and half a unit in a's last place,
// scaled by 10^K, stay under 1/8. So when any text with k <= K decimals reads
// back as a, round(a * 10^K) is that text's digits followed by K - k zeros,
// and the shortest such text is found by dropping the trailing zeros. It
// reads back as a exactly when m / 10^k (two exact doubles, the quotient
// correctly rounded) equals a; when it does not, no text with up to K
// decimals does. Of the fixed and the exponent form the shorter is written,
// the fixed one on a tie; with decimals, or an integer with few trailing
// zeros, that is the fixed one; other integers are left to the general form.
int FormatShortDecimal(double value, char16_t* out) {
  const double a = std::fabs(value);
  if (!(a >= 1.0 && a < 1e15)) return 0;
  int k = 8;
  while (a * kPow10[k] >= 0x1p50) --k;
  uint64_t m = static_cast<uint64_t>(a * kPow10[k] + 0.5);
  // Trailing zeros, at most 15 (m < 2^50), dropped in four steps.
  int zeros = 0;
  if (m % 100000000 == 0) m /= 100000000, zeros += 8;
  if (m % 10000 == 0) m /= 10000, zeros += 4;
  if (m % 100 == 0) m /= 100, zeros += 2;
  if (m % 10 == 0) m /= 10, zeros += 1;
  k -= zeros;  // negative: an integer with -k trailing zeros
  const int n = DecimalDigits(m);
  if (k < 0 && -k > 4 + (n > 1)) return 0;  // the exponent form is shorter
  if (k >= 0 ? static_cast<double>(m) / kPow10[k] != a : static_cast<double>(m) * kPow10[-k] != a) return 0;
  char16_t* o = out;
  if (value < 0) *o++ = u'-';
  if (k <= 0) {
    PutDigits(m, n, o);
    o += n;
    for (int i = k; i < 0; ++i) *o++ = u'0';
  } else {
    // The digits, then the last k moved one place on for the point.
    PutDigits(m, n, o);
    for (int i = n; i > n - k; --i) o[i] = o[i - 1];
    o[n - k] = u'.';
    o += n + 1;
  }
  return static_cast<int>(o - out);
}

}  // namespace

int JxSsvFormatDouble(double value, char16_t* out) {
  if (!std::isfinite(value)) return 0;
  if (const int n = FormatShortDecimal(value, out)) return n;
  char text[32];
  auto r = std::to_chars(text, text + sizeof(text), value);
  if (r.ec != std::errc()) return 0;
  const int n = static_cast<int>(r.ptr - text);
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
  return n;
}

int JxSsvFormatInt(int64_t value, char16_t* out) {
  if (value >= 0) return PutUnsigned(static_cast<uint64_t>(value), out);
  out[0] = u'-';
  return 1 + PutUnsigned(0 - static_cast<uint64_t>(value), out + 1);
}

double JxSsvParseDate(const char16_t* text, size_t length) {
  DateTimeParts p;
  if (!ParseDateTimeParts(text, length, &p) || !p.hasDate) return NAN;
  return p.days;
}

double JxSsvParseTime(const char16_t* text, size_t length) {
  DateTimeParts p;
  if (!ParseDateTimeParts(text, length, &p) || !p.hasTime) return NAN;
  return p.fraction;
}

double JxSsvParseDateTime(const char16_t* text, size_t length) {
  DateTimeParts p;
  if (!ParseDateTimeParts(text, length, &p)) return NAN;
  return p.days + p.fraction;
}

int JxSsvFormatDateTime(double value, char16_t* out) {
  if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0) return 0;
  // The range is checked above, so plain conversions stand in for the
  // library's floor and round (which are calls, not instructions, here).
  int32_t days = static_cast<int32_t>(value);
  uint32_t ms = 0;
  if (static_cast<double>(days) != value) {
    if (static_cast<double>(days) > value) --days;
    ms = static_cast<uint32_t>((value - static_cast<double>(days)) * 86400000.0 + 0.5);
    if (ms >= 86400000) days += 1, ms -= 86400000;
  }
  // Days since 0000-03-01, never negative in the range checked above, to a
  // civil date with 32-bit steps: centuries, then years of the century by a
  // multiplication whose high half is the year and low half the day of the
  // year, then month and day from the day of the year (the year starting in
  // March, so that February comes last).
  const uint32_t n1 = 4 * static_cast<uint32_t>(days + kEpochDays + 719468) + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t n2 = (n1 % 146097) | 3;
  const uint64_t p2 = uint64_t{2939745} * n2;
  const uint32_t yearOfCentury = static_cast<uint32_t>(p2 >> 32);
  const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 11758980;
  const uint32_t n3 = 2141 * dayOfYear + 197913;
  const bool janOrFeb = dayOfYear >= 306;  // the last two months of a year from March
  const unsigned yy = 100 * century + yearOfCentury + janOrFeb;
  const unsigned m = (n3 >> 16) - (janOrFeb ? 12 : 0);
  const unsigned d = (n3 & 0xFFFF) / 2141 + 1;
  if (yy < 1 || yy > 9999) return 0;
  char16_t* o = out;
  PutPair(o, yy / 100);
  PutPair(o + 2, yy % 100);
  o[4] = u'-';
  PutPair(o + 5, m);
  o[7] = u'-';
  PutPair(o + 8, d);
  o[10] = u' ';
  if (ms == 0) {
    // Most dates carry no time: "00:00:00" without the divisions.
    static constexpr char16_t kMidnight[] = u"00:00:00";
    std::memcpy(o + 11, kMidnight, 8 * sizeof(char16_t));
    return 19;
  }
  const uint32_t seconds = ms / 1000, f = ms % 1000;
  PutPair(o + 11, seconds / 3600);
  o[13] = u':';
  PutPair(o + 14, seconds / 60 % 60);
  o[16] = u':';
  PutPair(o + 17, seconds % 60);
  if (!f) return 19;
  o[19] = u'.';
  o[20] = static_cast<char16_t>(u'0' + f / 100);
  PutPair(o + 21, f % 100);
  return 23;
}
