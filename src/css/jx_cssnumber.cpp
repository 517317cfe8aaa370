/*
 * Reads CSS numbers with their units from text and prints them back. All parsing ends in
 * ParseNumber, which works on a span that need not be terminated; the length, angle, percentage
 * and opacity parsers read into a local record through it and then take over only the units their
 * kind keeps. Lists are cut into items by _StrToNumberInfo, on which the point parser builds.
 * Printing goes through one number printer, which writes nothing for a record without a number.
 */
#include "css/jx_cssnumber.h"

#include <cmath>
#include <cstdint>

#include "basic/jx_ascii.h"
#include "css/jx_csskeyword.h"

namespace {

constexpr bool IsNumberChar(char16_t c) { return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'); }

// Longest run of number characters converted; longer runs are refused
// rather than read in part.
constexpr int kMaxSpan = 128;

// Clears type and value but leaves the unit as it was, so callers must go by the result and not by
// the unit.
_enumCSSPropSet Refuse(JX_CSS_NUMBER_INFO& info) {
  info.type = JX_CSS_NUMTYPE_NONE;
  info.value = 0;
  return JX_CSS_PROP_UNSET;
}

// Reads one number and its unit from the `length` units at text (which need
// not be terminated there).
_enumCSSPropSet ParseNumber(JX_CSS_NUMBER_INFO& info, const char16_t* text, int length) {
  int start = 0;
  while (start < length && text[start] == u' ') ++start;
  // The run is measured by its characters alone, signs and dots in any order; `digit` notes
  // whether there is anything to convert, so "+" or "-." is refused further down.
  int end = start;
  bool digit = false;
  while (end < length && IsNumberChar(text[end])) {
    if (text[end] >= u'0' && text[end] <= u'9') digit = true;
    ++end;
  }

  // A "." anywhere after the first character makes the run a real, even a
  // "." that stands after the unit.
  bool real = false;
  // "5px ." has its dot at index 4, so it reads as the real 5.0 with unit px although the run is
  // just "5". "-.5" is a real as well, its dot being at index 1.
  for (int i = start + 1; i < length; ++i) {
    if (text[i] == u'.') {
      real = true;
      break;
    }
  }
  if (!real && (start >= length || !IsNumberChar(text[start]))) {
    // Not a number: the keyword, compared over the text as given.
    if (_CSSKeywordIsPair(text, length, JX_CSSKW_NORMAL)) {
      // The comparison starts at text and not at `start`, so "normal" with a leading space is
      // refused. The value is left alone on this path.
      info.type = JX_CSS_NUMTYPE_NORMAL;
      info.unit = JX_CSS_UNIT_NORMAL;
      return JX_CSS_PROP_SET;
    }
    return Refuse(info);
  }
  // Lone signs and dots, and runs too long to be a sane value.
  if (!digit || end - start > kMaxSpan) return Refuse(info);

  // The converters get a terminated copy, since text may run on after `length`: in a list the next
  // item follows directly. The extra unit holds the terminator of a run of 128 characters.
  char16_t span[kMaxSpan + 1];
  for (int i = start; i < end; ++i) span[i - start] = text[i];
  span[end - start] = 0;
  if (real) {
    int used = 0;
    float f = static_cast<float>(StrToDouble(span, &used));
    // Narrowing to float can give infinity for a value that a double still holds, hence the test
    // after the cast.
    if (used == 0 || !std::isfinite(f)) return Refuse(info);
    info.type = JX_CSS_NUMTYPE_REAL;
    info.SetReal(f);
  } else {
    bool overflow = false;
    // Reading into 64 bits lets the 32-bit limits be tested afterwards: "3000000000" converts
    // without overflow but is above 2147483647 and is refused.
    int64_t v = StrToLongEx(span, nullptr, 10, &overflow);
    if (overflow || v < INT32_MIN || v > INT32_MAX) return Refuse(info);
    info.type = JX_CSS_NUMTYPE_INT;
    info.value = static_cast<int32_t>(v);
  }

  // The unit token runs from the next non-blank to the blank after it. In "12 px" the run ends at
  // 2, the token starts at 3 and has 2 characters.
  int u = end;
  while (u < length && JxCSSIsBlank(text[u])) ++u;
  int n = 0;
  while (u + n < length && !JxCSSIsBlank(text[u + n])) ++n;
  const char16_t* t = text + u;
  if (n == 0) {
    info.unit = JX_CSS_UNIT_NONE;
  } else if (n == 1 && t[0] == u'%') {
    info.unit = JX_CSS_UNIT_PERCENT;
  } else if (n == 2 && JxToLowerAscii(t[0]) == u'p' && (JxToLowerAscii(t[1]) == u'x' || JxToLowerAscii(t[1]) == u't')) {
    info.unit = JxToLowerAscii(t[1]) == u'x' ? JX_CSS_UNIT_PX : JX_CSS_UNIT_PT;
  } else if (n == 3 && JxToLowerAscii(t[0]) == u'd' && JxToLowerAscii(t[1]) == u'e' && JxToLowerAscii(t[2]) == u'g') {
    info.unit = JX_CSS_UNIT_DEG;
  } else if (n == 3 && JxToLowerAscii(t[0]) == u'r' && JxToLowerAscii(t[1]) == u'a' && JxToLowerAscii(t[2]) == u'd') {
    info.unit = JX_CSS_UNIT_RAD;
  } else {
    // "12em" ends here with the integer type still set. The length and percentage parsers hold
    // this in a local record and drop it on the result, so it does not reach the caller's record.
    info.unit = JX_CSS_UNIT_NONE;
    info.value = 0;
    return JX_CSS_PROP_UNSET;
  }
  return JX_CSS_PROP_SET;
}

// Takes a parsed number into a record: type, the unit when keepUnit says so
// (else 0), and the value of integers and reals.
void StoreNumber(JX_CSS_NUMBER_INFO& info, const JX_CSS_NUMBER_INFO& n, bool keepUnit) {
  info.type = n.type;
  info.unit = keepUnit ? n.unit : uint16_t{JX_CSS_UNIT_NONE};
  // For "normal" the value already in the record stays; copying would replace it with the 0 of the
  // local record.
  if (n.type == JX_CSS_NUMTYPE_INT || n.type == JX_CSS_NUMTYPE_REAL) info.value = n.value;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueNumber(JX_CSS_NUMBER_INFO& info, const Jx_XString& text, void*, short,
                                     unsigned short, int) {
  // An empty text that has a block goes on to ParseNumber and is refused there, which clears the
  // record; a null text does not touch it.
  if (!text.HasBlock()) return JX_CSS_PROP_UNSET;
  return ParseNumber(info, text.GetData(), text.GetLength());
}

_enumCSSPropSet _ToStrCSSValueNumber(JX_CSS_NUMBER_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                     int) {
  // Emptied before the type is looked at, so a refused number leaves no earlier text behind.
  out.Empty();
  if (info.type == JX_CSS_NUMTYPE_INT)
    JxCSSAppendInt(out, info.value);
  else if (info.type == JX_CSS_NUMTYPE_REAL)
    JxCSSAppendReal(out, info.GetReal());
  else
    return JX_CSS_PROP_UNSET;  // a unit without its number is no CSS text
  switch (info.unit) {
    case JX_CSS_UNIT_PERCENT: out.Append(_CSSKeywords[JX_CSSKW_PERCENT]); break;
    case JX_CSS_UNIT_PX: out.Append(_CSSKeywords[JX_CSSKW_PX]); break;
    case JX_CSS_UNIT_PT: out.Append(_CSSKeywords[JX_CSSKW_PT]); break;
    case JX_CSS_UNIT_DEG: out.Append(_CSSKeywords[JX_CSSKW_DEG]); break;
    case JX_CSS_UNIT_RAD: out.Append(_CSSKeywords[JX_CSSKW_RAD]); break;
    default: break;
  }
  return out.IsEmpty() ? JX_CSS_PROP_UNSET : JX_CSS_PROP_SET;
}

int _StrToNumberInfo(const char16_t* text, int count, JX_CSS_NUMBER_INFO* numbers, int capacity,
                     unsigned short separator) {
  if (!text || !numbers || capacity < 1) return 0;
  int length = 0;
  while (length < count && text[length]) ++length;
  // As a single number the span keeps its blanks, so "12 px" is 12px. With a capacity of 2 the
  // same text is cut into "12" and "px", and the second item gives -1.
  if (capacity == 1) return ParseNumber(numbers[0], text, length) == JX_CSS_PROP_SET ? 1 : 0;

  // A separator of 0 matches nothing, because the length was counted only up to the first zero.
  const char16_t sep = static_cast<char16_t>(separator);
  int pos = 0;
  int read = 0;
  while (read < capacity) {
    while (pos < length && (JxCSSIsBlank(text[pos]) || text[pos] == sep)) ++pos;
    if (pos >= length) break;
    int start = pos;
    // A tab or line feed inside an item belongs to it.
    while (pos < length && text[pos] != u' ' && text[pos] != sep) ++pos;
    // Entries read before the bad item stay written, so after -1 the array must not be used as a
    // result.
    if (ParseNumber(numbers[read], text + start, pos - start) != JX_CSS_PROP_SET) return -1;
    ++read;
    if (pos >= length) break;
  }
  // Numbers beyond the capacity are left unread: "1 2 3" with room for 2 returns 2. A text of
  // blanks and separators returns 0.
  return read;
}

_enumCSSPropSet _ParseCSSValueLength(JX_CSS_LENGTH_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode) {
  JX_CSS_NUMBER_INFO n{};
  _enumCSSPropSet r = _ParseCSSValueNumber(n, text, sheet, sheetRef, separator, mode);
  if (r != JX_CSS_PROP_SET) return r;
  // "normal" keeps its unit 4 here, while the percentage parser turns that unit into 0.
  StoreNumber(info, n, n.unit >= 1 && n.unit <= 20);
  return r;
}

_enumCSSPropSet _ParseCSSValueAngle(JX_CSS_ANGLE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode) {
  return _ParseCSSValueLength(info, text, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ParseCSSValuePercent(JX_CSS_PERCENT_INFO& info, const Jx_XString& text, void* sheet,
                                      short sheetRef, unsigned short separator, int mode) {
  JX_CSS_NUMBER_INFO n{};
  _enumCSSPropSet r = _ParseCSSValueNumber(n, text, sheet, sheetRef, separator, mode);
  if (r != JX_CSS_PROP_SET) return r;
  StoreNumber(info, n, n.unit == JX_CSS_UNIT_PERCENT);
  return r;
}

_enumCSSPropSet _ParseCSSValueOpacity(JX_CSS_OPACITY_INFO& info, const Jx_XString& text, void*, short,
                                      unsigned short separator, int mode) {
  return _ParseCSSValuePercent(info, text, nullptr, JX_CSS_SHEETREF_NOSHEET, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueLength(JX_CSS_LENGTH_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode) {
  return _ToStrCSSValueNumber(info, out, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueAngle(JX_CSS_ANGLE_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode) {
  return _ToStrCSSValueNumber(info, out, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ToStrCSSValuePercent(JX_CSS_PERCENT_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                      unsigned short separator, int mode) {
  return _ToStrCSSValueNumber(info, out, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueOpacity(JX_CSS_OPACITY_INFO& info, Jx_XString& out, void*, short,
                                      unsigned short separator, int mode) {
  return _ToStrCSSValueNumber(info, out, nullptr, JX_CSS_SHEETREF_NOSHEET, separator, mode);
}

_enumCSSPropSet _ParseCSSValuePoint(JX_CSS_POINT_INFO& info, const Jx_XString& text, void*, short,
                                    unsigned short separator, int) {
  // An empty text returns before anything is written, unlike a bad item, which resets the record.
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  JX_CSS_NUMBER_INFO numbers[2] = {};
  int n = _StrToNumberInfo(text.GetData(), text.GetLength(), numbers, 2, separator);
  if (n < 0) {
    info.flags = 0;
    info.x.type = JX_CSS_NUMTYPE_NONE;
    info.y.type = JX_CSS_NUMTYPE_NONE;
    return JX_CSS_PROP_UNSET;
  }
  // Units 0 to 3 pass; "normal" (4), deg and rad become none. A type without a number gets value
  // 0.
  auto copy = [](JX_CSS_NUMBER_INFO& dst, const JX_CSS_NUMBER_INFO& src) {
    dst.type = src.type;
    dst.unit = src.unit <= JX_CSS_UNIT_PT ? src.unit : uint16_t{JX_CSS_UNIT_NONE};
    dst.value = src.type == JX_CSS_NUMTYPE_INT || src.type == JX_CSS_NUMTYPE_REAL ? src.value : 0;
  };
  info.y.type = JX_CSS_NUMTYPE_NONE;
  // "10px" on a record with flags 0 gives x and flags 1; a following "20px" gives y and flags 3.
  // If both are already set, a single number replaces y and x stays, so flags must be 0 when a new
  // point begins.
  if ((info.flags & JX_CSS_POINT_X) && n == 1) {
    // The second half of a point given in two calls.
    copy(info.y, numbers[0]);
    info.flags |= JX_CSS_POINT_Y;
  } else {
    info.x.type = JX_CSS_NUMTYPE_NONE;
    if (n >= 1) copy(info.x, numbers[0]);
    if (n >= 2) copy(info.y, numbers[1]);
    info.flags = n == 1 ? JX_CSS_POINT_X : JX_CSS_POINT_X | JX_CSS_POINT_Y;
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValuePoint(JX_CSS_POINT_INFO& info, Jx_XString& out, void*, short,
                                    unsigned short separator, int) {
  Jx_XString x, y;
  // The flags are compared whole, not bit by bit, so a record with any further bit set prints
  // nothing.
  if (info.flags == JX_CSS_POINT_X || info.flags == (JX_CSS_POINT_X | JX_CSS_POINT_Y))
    _ToStrCSSValueNumber(info.x, x, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  if (info.flags == JX_CSS_POINT_Y || info.flags == (JX_CSS_POINT_X | JX_CSS_POINT_Y))
    _ToStrCSSValueNumber(info.y, y, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  // Flags 3 with both types 0, as a text without numbers leaves them, comes out here with no text.
  if (x.IsEmpty() && y.IsEmpty()) return JX_CSS_PROP_UNSET;
  out.Append(x);
  if (!x.IsEmpty() && !y.IsEmpty()) {
    // The sheet parser's list separator (1) and none print as a blank.
    char16_t sep = separator > 1 ? static_cast<char16_t>(separator) : u' ';
    out.Append(&sep, 1);
  }
  out.Append(y);
  return JX_CSS_PROP_SET;
}
