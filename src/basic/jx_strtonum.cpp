// Numbers in UTF-16 text.
#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "basic/jx_ascii.h"
#include "basic/jx_xstring.h"

namespace {

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

}  // namespace

// Leading blanks are skipped. Base 0 reads "0x" as hexadecimal and anything
// else as decimal; bases outside 2..36 read nothing. When no digit follows,
// the result is 0 and *end is 0.
int64_t StrToLongEx(const char16_t* text, int* end, int base, bool* overflow) {
  if (end) *end = 0;
  if (overflow) *overflow = false;
  if (!text || base < 0 || base == 1 || base > 36) return 0;
  size_t i = 0;
  while (JxIsAsciiBlank(text[i])) ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  if ((base == 0 || base == 16) && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      DigitValue(text[i + 2]) < 16) {
    i += 2;
    base = 16;
  }
  if (base == 0) base = 10;
  const size_t firstDigit = i;
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool over = false;
  for (int d; (d = DigitValue(text[i])) < base; ++i) {
    if (!over && value > (limit - d) / base) over = true;
    if (!over) value = value * base + d;
  }
  if (i == firstDigit) return 0;
  if (end) *end = static_cast<int>(i);
  if (over) {
    if (overflow) *overflow = true;
    value = limit;
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// The form strtod reads in the "C" locale (decimal point "."), after
// leading blanks. When nothing is read, 0 and *end 0.
double StrToDouble(const char16_t* text, int* end) {
  if (end) *end = 0;
  if (!text) return 0.0;
  std::string ascii;
  for (size_t i = 0; text[i] && text[i] < 0x80 && ascii.size() < 4096; ++i) ascii.push_back(static_cast<char>(text[i]));
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  char* stop = nullptr;
  double value = c_locale ? strtod_l(ascii.c_str(), &stop, c_locale) : strtod(ascii.c_str(), &stop);
  if (stop == ascii.c_str()) return 0.0;
  if (end) *end = static_cast<int>(stop - ascii.c_str());
  return value;
}

int64_t Jx_XStrHeap::StrToLongEx(const char16_t* text, int* end, int base, bool* overflow) {
  return ::StrToLongEx(text, end, base, overflow);
}

double Jx_XStrHeap::StrToDouble(const char16_t* text, int* end) { return ::StrToDouble(text, end); }
