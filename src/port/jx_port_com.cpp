/*
 * Provides COM-style values: GUID text, length-prefixed strings (BSTR), tagged VARIANT values and
 * DATE serial numbers. VariantChangeType brings them together: it takes an owned, dereferenced
 * copy of its source, converts that by way of a number or narrow text, and replaces the
 * destination only once the result is complete. A VARIANT owns its string or holds a reference on
 * its interface, but owns nothing behind a by-reference pointer. Strings are released with
 * SysFreeString, since the pointer handed out lies past the start of its block.
 */
#include "port/jx_port_com.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "basic/jx_ascii.h"
#include "basic/jx_datetime.h"
#include "memalloc/jx_memalloc.h"

const IID IID_NULL = {};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatchEx = {0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

namespace {

// Gives -1 for anything else, the terminating zero included, so ReadHex fails at the end of a
// short text.
int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos].
bool ReadHex(const OLECHAR* text, int pos, int digits, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Up to
    // 16 digits fit.
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

// Accepts just the 38-character form with braces and four dashes. The result is zeroed first and
// filled only after every digit was read, so a malformed text leaves a zero GUID and never a
// partial one.
HRESULT CLSIDFromString(const OLECHAR* text, GUID* out) {
  if (!out) return E_INVALIDARG;
  *out = GUID{};
  if (!text) return E_INVALIDARG;
  // The count stops at 39, which is enough to tell that a text is too long without reading on.
  int n = 0;
  while (n < 39 && text[n]) ++n;
  if (n != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
      text[24] != u'-')
    return E_INVALIDARG;
  GUID g;
  uint64_t v = 0;
  if (!ReadHex(text, 1, 8, &v)) return E_INVALIDARG;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, &v)) return E_INVALIDARG;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, &v)) return E_INVALIDARG;
  g.Data3 = static_cast<uint16_t>(v);
  // Where each two-digit byte of Data4 starts; the step from 22 to 25 passes over the dash at 24.
  static const int kPos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kPos[i], 2, &v)) return E_INVALIDARG;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return S_OK;
}

// Needs room for 39 characters: 38 of text and the terminator, which the returned count includes.
// With less room it writes nothing and returns 0.
int StringFromGUID2(const GUID& guid, OLECHAR* out, int size) {
  if (!out || size < 39) return 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<OLECHAR>(buf[i]);
  return 39;
}

// ---- BSTR ---------------------------------------------------------------------

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // Keeps the whole block, prefix and terminator included, below 2^31 bytes, so the 32-bit byte
  // length below cannot wrap.
  if (length > (0x7FFFFFFFu - 8) / sizeof(OLECHAR)) return nullptr;
  // The block is a 4-byte length, the characters and a terminating zero: 3 characters take 4 + 4 *
  // 2 = 12 bytes.
  const uint64_t bytes = sizeof(uint32_t) + (uint64_t(length) + 1) * sizeof(OLECHAR);
  auto* block = static_cast<uint8_t*>(_JxMemAlloc(bytes));
  if (!block) return nullptr;
  // The prefix counts bytes and leaves out the terminator, so 3 characters store 6. SysStringLen
  // divides it back.
  const uint32_t byteLength = length * static_cast<uint32_t>(sizeof(OLECHAR));
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
  // Without a source text the caller gets zeroed characters of the asked length to fill in.
  if (text)
    std::memcpy(chars, text, length * sizeof(OLECHAR));
  else
    std::memset(chars, 0, length * sizeof(OLECHAR));
  chars[length] = 0;
  return chars;
}

// Stops at the first zero, whereas SysAllocStringLen keeps zeros inside the text. Null in gives
// null out, so a null result for a non-null text means that memory ran out.
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  uint32_t n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  // Steps back over the prefix to the address that the allocator returned. Only pointers from the
  // Sys allocation functions fit here.
  if (text) _JxMemFree(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text) {
  // A null string counts as an empty one.
  if (!text) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t), sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

int SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return 0;
  // The copy is made before the old string is freed, so `text` may point into *target, and a
  // failed allocation leaves the old string in place. A null `text` sets *target to null and
  // succeeds.
  BSTR copy = SysAllocString(text);
  if (text && !copy) return 0;
  SysFreeString(*target);
  *target = copy;
  return 1;
}

// ---- VARIANT ------------------------------------------------------------------

namespace {

// VT_VARIANT is absent on purpose of the rule in IsValidType: a variant may refer to another one
// by reference but not hold it directly.
bool IsKnownBase(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsValidType(VARTYPE vt) {
  if (vt & VT_ARRAY) return false;  // no safe arrays in this model
  if (vt & VT_BYREF) {
    const VARTYPE base = vt & ~VT_BYREF;
    // A reference needs a value to point at, which VT_EMPTY and VT_NULL do not have.
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsKnownBase(base));
  }
  return IsKnownBase(vt);
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// Releases what the value owns and leaves it VT_EMPTY. By-reference types fall to the default
// case, because what they point at belongs to someone else. An unknown type is refused and left as
// it was.
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}

// `dest` must already be initialized, since its old value is released. The new value is secured
// first, with its own string or reference, so a source that lives only through `dest` survives the
// clearing. When the string cannot be allocated, `dest` ends up empty.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  // The plain copy is enough for numbers and for by-reference values, which go on sharing the same
  // target.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) {
      VariantClear(dest);
      return E_OUTOFMEMORY;
    }
  } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
    src->punkVal->AddRef();
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

// Like VariantCopy, but follows a reference, so that the result stands on its own and no longer
// depends on the storage that `src` points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if (!IsValidType(src->vt) || !src->byref) return DISP_E_BADVARTYPE;
  const VARTYPE base = src->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;  // one level only
    return VariantCopy(dest, src->pvarVal);
  }
  // `v` only borrows the string or interface pointer. VariantCopy takes its own copy or reference,
  // so clearing `v` here would release something that the source still owns.
  VARIANT v;
  VariantInit(&v);
  v.vt = base;
  // Types are grouped by width, since signed and unsigned kinds of one size have the same bits in
  // the union.
  switch (base) {
    case VT_I1: case VT_UI1: v.bVal = *src->pbVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: v.iVal = *src->piVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: v.lVal = *src->plVal; break;
    case VT_R4: v.fltVal = *src->pfltVal; break;
    case VT_R8: case VT_DATE: v.dblVal = *src->pdblVal; break;
    case VT_I8: case VT_UI8: case VT_CY: v.llVal = *src->pllVal; break;
    case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return VariantCopy(dest, &v);
}

// ---- dates ----------------------------------------------------------------------

namespace {

void CivilFromDays(int64_t z, int* y, int* m, int* d) { JxCivilFromDays(z, *y, *m, *d); }

// Day 0 of a DATE is 30 December 1899, so 1 January 1900 is day 2.
const int64_t kEpochOffset = JxDaysFromCivil(1899, 12, 30);

// `m` must be 1 to 12, as it indexes the table. Century years are leap years only when divisible
// by 400: 2000 is, 1900 is not.
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

}  // namespace

bool JxPortDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out) {
  // The order matters: the month is checked before DaysInMonth uses it as an index.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || !out)
    return false;
  const double days = static_cast<double>(JxDaysFromCivil(year, month, day) - kEpochOffset);
  // 06:00 is 21600 / 86400 = 0.25. On 31 December 1899 that makes 1.25, and on 29 December 1899,
  // day -1, it makes -1.25.
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the day counts down while the time still counts up.
  *out = days < 0 ? days - fraction : days + fraction;
  return true;
}

// Any of the output pointers may be null. The bounds are the serial of 1 January 100 and the day
// after 31 December 9999.
bool JxPortDateToParts(DATE date, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return false;
  double whole = std::trunc(date);
  // The time is the distance from the whole day whatever the sign, so -1.25 is 06:00 on day -1,
  // the reverse of JxPortDateFromParts.
  double fraction = std::fabs(date - whole);
  // Rounding, not cutting off, brings back the second that was stored, as most times of day have
  // no exact binary fraction.
  int64_t secs = std::llround(fraction * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    whole += date < 0 ? -1 : 1;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(static_cast<int64_t>(whole) + kEpochOffset, &y, &m, &d);
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
  if (hour) *hour = static_cast<int>(secs / 3600);
  if (minute) *minute = static_cast<int>(secs / 60 % 60);
  if (second) *second = static_cast<int>(secs % 60);
  return true;
}

namespace {

// ---- text reading ------------------------------------------------------------

std::string Narrow(BSTR text) {
  std::string s;
  const uint32_t n = SysStringLen(text);
  // Characters beyond ASCII become 0x7F rather than vanish, so "1é2" cannot turn into the number
  // 12.
  for (uint32_t i = 0; i < n; ++i) s.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '\x7f');
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

bool ParseNumber(const std::string& text, double* out) {
  const std::string s = Trim(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // A number too large for a double comes back infinite and is refused. `*end` is also zero at a
  // zero inside the text, where strtod stops; the loop below rejects that case.
  if (!end || *end || !std::isfinite(v)) return false;
  // strtod also reads hex, "inf" and "nan": only decimal forms count.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  *out = v;
  return true;
}

// Reads an unsigned decimal of 1..maxDigits digits at s[pos].
bool ReadInt(const std::string& s, size_t& pos, int maxDigits, int* out) {
  // `pos` moves past the digits taken and stays put when there are none. Digits beyond maxDigits
  // are left for the caller's next check: with 4, "12345" gives 1234 and leaves the 5. Callers ask
  // for at most 4, so `v` cannot overflow.
  int v = 0, n = 0;
  while (pos < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    v = v * 10 + (s[pos++] - '0');
    ++n;
  }
  if (n == 0) return false;
  *out = v;
  return true;
}

// Reads hours and minutes with optional seconds: "9:05" gives 9, 5 and 0. Ranges are not checked
// here; ParseDate does that, itself or through JxPortDateFromParts.
bool ParseTime(const std::string& s, size_t& pos, int* h, int* mi, int* sec) {
  *sec = 0;
  if (!ReadInt(s, pos, 2, h) || pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  if (!ReadInt(s, pos, 2, mi)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadInt(s, pos, 2, sec)) return false;
  }
  return true;
}

int MonthOfName(const std::string& name) {
  static const char* kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
  // 0 means no month, which ParseDate takes as a failure.
  if (name.size() != 3) return 0;
  const std::string lower = JxLowerAscii(name);
  for (int i = 0; i < 12; ++i)
    if (lower == kMonths[i]) return i + 1;
  return 0;
}

// Tells three forms apart: a leading letter means the engine's text, a colon after the first
// number a time alone, and otherwise it must be a numeric date with an optional time.
bool ParseDate(const std::string& text, DATE* out) {
  const std::string s = Trim(text);
  int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
  size_t pos = 0;
  // The script engine's Date text: "Mon Dec 14 2026 11:49:09 GMT+0000 (...)".
  if (s.size() >= 15 && std::isalpha(static_cast<unsigned char>(s[0]))) {
    // The length test above makes these fixed positions valid.
    if (s[3] != ' ' || s[7] != ' ') return false;
    m = MonthOfName(s.substr(4, 3));
    pos = 8;
    // `s[pos++]` both checks the separator and steps over it.
    if (!m || !ReadInt(s, pos, 2, &d) || pos >= s.size() || s[pos++] != ' ' || !ReadInt(s, pos, 4, &y))
      return false;
    if (pos < s.size()) {
      // Whatever follows the seconds is not read, so the clock time is taken as written, with no
      // zone shift.
      if (s[pos++] != ' ' || !ParseTime(s, pos, &h, &mi, &sec)) return false;
    }
    return JxPortDateFromParts(y, m, d, h, mi, sec, out);
  }
  int a = 0;
  if (!ReadInt(s, pos, 4, &a)) return false;
  if (pos < s.size() && s[pos] == ':') {  // a time alone
    // The number just read was the hour, so reading starts over. "06:00" gives 21600 / 86400 =
    // 0.25, a time on day 0.
    pos = 0;
    if (!ParseTime(s, pos, &h, &mi, &sec) || pos != s.size()) return false;
    if (h > 23 || mi > 59 || sec > 59) return false;
    *out = (h * 3600 + mi * 60 + sec) / 86400.0;
    return true;
  }
  if (pos >= s.size() || (s[pos] != '-' && s[pos] != '/')) return false;
  const char sep = s[pos++];
  int b = 0, c = 0;
  if (!ReadInt(s, pos, 2, &b) || pos >= s.size() || s[pos++] != sep || !ReadInt(s, pos, 4, &c)) return false;
  // A number of 100 or more marks the year. "2026-12-14" has it first; "12/14/2026" has it last,
  // which counts only with slashes. "12/14/26" has no such number and is refused.
  if (a >= 100) {
    y = a, m = b, d = c;  // year first
  } else if (sep == '/' && c >= 100) {
    m = a, d = b, y = c;  // month, day, year
  } else {
    return false;
  }
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return false;
    ++pos;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (!ParseTime(s, pos, &h, &mi, &sec) || pos != s.size()) return false;
  }
  return JxPortDateFromParts(y, m, d, h, mi, sec, out);
}

// ---- conversion -------------------------------------------------------------

// The value of a plain (not by-reference) source as a number; false for
// kinds without a numeric reading.
bool AsNumber(const VARIANT& v, double* out) {
  switch (v.vt) {
    // An empty value counts as 0, while VT_NULL has no number and ends in the default case.
    case VT_EMPTY: *out = 0; return true;
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4: case VT_INT: case VT_ERROR: *out = v.lVal; return true;
    case VT_UI4: case VT_UINT: *out = v.ulVal; return true;
    case VT_I8: *out = static_cast<double>(v.llVal); return true;
    case VT_UI8: *out = static_cast<double>(v.ullVal); return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: case VT_DATE: *out = v.dblVal; return true;
    // Currency is an integer in ten-thousandths: 125000 stands for 12.5.
    case VT_CY: *out = static_cast<double>(v.cyVal.int64) / 10000.0; return true;
    // True is -1, as in VARIANT_TRUE, and any nonzero boolVal counts as true.
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: return ParseNumber(Narrow(v.bstrVal), out);
    default: return false;
  }
}

// Expects a value that is already rounded. NaN fails every comparison and so never fits.
bool FitsInteger(double r, VARTYPE vt) {
  switch (vt) {
    case VT_I1: return r >= -128 && r <= 127;
    case VT_UI1: return r >= 0 && r <= 255;
    case VT_I2: return r >= -32768 && r <= 32767;
    case VT_UI2: return r >= 0 && r <= 65535;
    case VT_I4: case VT_INT: return r >= -2147483648.0 && r <= 2147483647.0;
    case VT_UI4: case VT_UINT: return r >= 0 && r <= 4294967295.0;
    // The upper bound is exclusive because 2^63 - 1 has no exact double; written as a limit it
    // would round up to 2^63, which does not fit. The same goes for 2^64 below.
    case VT_I8: return r >= -9223372036854775808.0 && r < 9223372036854775808.0;
    case VT_UI8: return r >= 0 && r < 18446744073709551616.0;
    default: return false;
  }
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string FormatNumber(double v) {
  char buf[40];
  // Fifteen significant digits hide binary noise: 0.1 prints as "0.1", where 17 digits would show
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string FormatDate(DATE date) {
  int y, m, d, h, mi, s;
  // An empty text signals a date out of range; VariantChangeType turns it into DISP_E_OVERFLOW.
  if (!JxPortDateToParts(date, &y, &m, &d, &h, &mi, &s)) return std::string();
  char buf[40];
  const bool hasTime = h || mi || s;
  // Day 0 with a time prints as a time alone: 0.25 gives "06:00:00", 1.25 gives "1899-12-31
  // 06:00:00" and 0 gives "1899-12-30". ParseDate reads all three forms back.
  if (std::trunc(date) == 0 && hasTime)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  else if (hasTime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

}  // namespace

// `dest` may be the same variant as `src`, because the work is done on the copy `in`, and it keeps
// its old value on every failure. The flags argument has no effect.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT in;
  VariantInit(&in);
  HRESULT hr = VariantCopyInd(&in, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  // The value part stays zero until a conversion succeeds, so a failed `out` owns nothing and can
  // simply be dropped.
  out.vt = vt;
  double n = 0;
  hr = S_OK;
  // Null and interface values convert only to their own type; an interface is not asked for
  // another one.
  if (in.vt == VT_NULL || in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) {
    hr = in.vt == vt ? VariantCopy(&out, &in) : DISP_E_TYPEMISMATCH;
  } else if (in.vt == vt) {
    // An equal type is copied as it is, without the detour through a double or narrow text, so
    // 64-bit integers keep all digits and strings all characters.
    hr = VariantCopy(&out, &in);
  } else {
    switch (vt) {
      case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
      case VT_I8: case VT_UI8: {
        if (!AsNumber(in, &n)) {
          hr = DISP_E_TYPEMISMATCH;
          break;
        }
        const double r = std::nearbyint(n);  // the default rounding: half to even
        // The range is tested after rounding: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
        // becomes 256 and overflows. The test must come before the casts, which are undefined for
        // values out of range.
        if (!FitsInteger(r, vt)) {
          hr = DISP_E_OVERFLOW;
          break;
        }
        switch (vt) {
          case VT_I1: out.cVal = static_cast<int8_t>(r); break;
          case VT_UI1: out.bVal = static_cast<uint8_t>(r); break;
          case VT_I2: out.iVal = static_cast<int16_t>(r); break;
          case VT_UI2: out.uiVal = static_cast<uint16_t>(r); break;
          case VT_I4: case VT_INT: out.lVal = static_cast<int32_t>(r); break;
          case VT_UI4: case VT_UINT: out.ulVal = static_cast<uint32_t>(r); break;
          case VT_I8: out.llVal = static_cast<int64_t>(r); break;
          default: out.ullVal = static_cast<uint64_t>(r); break;
        }
        break;
      }
      case VT_R4: case VT_R8:
        if (!AsNumber(in, &n)) {
          hr = DISP_E_TYPEMISMATCH;
        } else if (vt == VT_R4) {
          if (std::fabs(n) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
          out.fltVal = static_cast<float>(n);
        } else {
          out.dblVal = n;
        }
        break;
      case VT_BOOL:
        // The words are tried first; other text has to read as a number, so "0" is false, "-3" is
        // true and "yes" is a type mismatch.
        if (in.vt == VT_BSTR) {
          const std::string t = JxLowerAscii(Trim(Narrow(in.bstrVal)));
          if (t == "true" || t == "#true#") {
            out.boolVal = VARIANT_TRUE;
            break;
          }
          if (t == "false" || t == "#false#") {
            out.boolVal = VARIANT_FALSE;
            break;
          }
        }
        if (!AsNumber(in, &n))
          hr = DISP_E_TYPEMISMATCH;
        else
          out.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_DATE:
        if (in.vt == VT_BSTR) {
          // Text has to look like a date or time; a serial number written as text, such as
          // "45000", is a mismatch.
          if (!ParseDate(Narrow(in.bstrVal), &out.date)) hr = DISP_E_TYPEMISMATCH;
        } else if (!AsNumber(in, &n)) {
          hr = DISP_E_TYPEMISMATCH;
        } else if (n < -657434.0 || n >= 2958466.0) {
          hr = DISP_E_OVERFLOW;
        } else {
          out.date = n;
        }
        break;
      case VT_BSTR: {
        std::string text;
        // The special kinds come before AsNumber, which accepts them too: it would turn an empty
        // value into "0" and true into "-1".
        if (in.vt == VT_EMPTY) {
          text.clear();
        } else if (in.vt == VT_BOOL) {
          text = in.boolVal ? "True" : "False";
        } else if (in.vt == VT_DATE) {
          text = FormatDate(in.date);
          if (text.empty()) hr = DISP_E_OVERFLOW;
        } else if (in.vt == VT_I8) {
          // Printed straight from the integer, since a double is exact only up to 2^53:
          // 9007199254740993 would come out as 9.00719925474099e+15.
          text = std::to_string(in.llVal);
        } else if (in.vt == VT_UI8) {
          text = std::to_string(in.ullVal);
        } else if (AsNumber(in, &n)) {
          text = FormatNumber(n);
        } else {
          hr = DISP_E_TYPEMISMATCH;
        }
        if (SUCCEEDED(hr)) {
          const std::u16string w = Widen(text);
          out.bstrVal = SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
          if (!out.bstrVal) hr = E_OUTOFMEMORY;
        }
        break;
      }
      default:
        // Targets without a case, VT_CY among them, can be reached only from the same type.
        hr = DISP_E_TYPEMISMATCH;
        break;
    }
  }
  VariantClear(&in);
  if (FAILED(hr)) return hr;
  // The old value goes only now that nothing can fail any more. The assignment then hands the
  // string or reference in `out` over to `dest`, so `out` must not be cleared.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}
