// Null-safe comparisons and small helpers on zero-terminated UTF-16 text.
#include <cstddef>

#include "basic/jx_strutil.h"
#include "basic/jx_xstring.h"

namespace {

// Units compare as plain 16-bit numbers, so the order is by code unit, not by language. A text
// that ends first sorts first, since its zero is below any other unit; nothing past a terminator
// is read.
template <bool Fold>
int CompareUnits(const char16_t* x, const char16_t* y, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = Fold ? JxToLowerAscii(x[i]) : x[i];
    const char16_t b = Fold ? JxToLowerAscii(y[i]) : y[i];
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

// Null equals empty: only x null gives 0 for an empty y, else -1.
template <bool Fold>
int CompareNullSafe(const char16_t* x, const char16_t* y) {
  if (!x) return (!y || !*y) ? 0 : -1;
  if (!y) return *x ? 1 : 0;
  // The largest size_t acts as no limit: a difference or the shared terminator ends the scan.
  return CompareUnits<Fold>(x, y, static_cast<size_t>(-1));
}

}  // namespace

int jx_strcmpX(const char16_t* x, const char16_t* y) { return CompareNullSafe<false>(x, y); }
int jx_stricmpX(const char16_t* x, const char16_t* y) { return CompareNullSafe<true>(x, y); }
int jx_wcsicmp(const char16_t* x, const char16_t* y) { return CompareNullSafe<true>(x, y); }

int jx_wcsnicmp(const char16_t* x, const char16_t* y, size_t n) {
  // Null stands in as empty text; with n 0 no unit is read and the result is 0.
  return CompareUnits<true>(x ? x : u"", y ? y : u"", n);
}

size_t jx_wcslen(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

char16_t* jx_wcslwr(char16_t* text) {
  if (text)
    for (char16_t* p = text; *p; ++p) *p = JxToLowerAscii(*p);
  return text;
}
