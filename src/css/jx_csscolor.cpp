#include "css/jx_csscolor.h"

#include <cstdint>

#include "basic/jx_saturate.h"
#include "css/jx_csskeyword.h"
#include "css/jx_cssnumber.h"
#include "sysutil/jx_namedcolor.h"

namespace {

// Whether the first n units of text equal the first n of a keyword.
bool PrefixIs(const char16_t* text, int n, int keyword) {
  const char16_t* kw = _CSSKeywords[keyword];
  for (int i = 0; i < n; ++i)
    if (kw[i] == 0 || text[i] != kw[i]) return false;
  return true;
}

constexpr uint32_t kRealFlag[4] = {JX_CSS_COLOR_C1_REAL, JX_CSS_COLOR_C2_REAL, JX_CSS_COLOR_C3_REAL,
                                   JX_CSS_COLOR_ALPHA_REAL};
constexpr uint32_t kPercentFlag[4] = {JX_CSS_COLOR_C1_PERCENT, JX_CSS_COLOR_C2_PERCENT, JX_CSS_COLOR_C3_PERCENT,
                                      JX_CSS_COLOR_ALPHA_PERCENT};

int32_t* Component(JX_CSS_COLOR_INFO& info, int k) {
  int32_t* c[4] = {&info.c1, &info.c2, &info.c3, &info.alpha};
  return c[k];
}

_enumCSSPropSet RefuseName(JX_CSS_COLOR_INFO& info) {
  info.flags = 0;
  info.c1 = -1;
  return JX_CSS_PROP_UNSET;
}

// Prints one component: a float with two decimals, or an integer (asInt
// cuts a float toward zero), then "%" where it was written, then the closer.
void PrintComponent(Jx_XString& out, int32_t bits, bool real, bool percent, bool asInt, bool last) {
  if (real && !asInt)
    JxCSSAppendFormat(out, "%.02f", static_cast<double>(JX_CSS_COLOR_INFO::Real(bits)));
  else
    JxCSSAppendInt(out, real ? JxClampDoubleToInt32(JX_CSS_COLOR_INFO::Real(bits)) : bits);
  if (percent) out.Append(u"%", 1);
  out.Append(last ? u")" : u",", 1);
}

}  // namespace

_enumCSSPropSet _ParseCSSValueColor(JX_CSS_COLOR_INFO& info, const Jx_XString& text, void*, short sheetRef,
                                    unsigned short, int) {
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  int start = 0;
  while (start < text.GetLength() && text.GetAt(start) == u' ') ++start;
  const char16_t* t = text.GetData() + start;
  const int len = text.GetLength() - start;
  if (len <= 2) return JX_CSS_PROP_UNSET;

  if (t[0] == u'#') {
    if (len > 7) return JX_CSS_PROP_UNSET;
    // A value set on its own (no sheet) refuses "#" before a colour name
    // rather than reading the letters as hex digits.
    if (sheetRef == JX_CSS_SHEETREF_NONE && Jx_SystemUtil::GetNamedColorIndex(t + 1) >= 0) return RefuseName(info);
    const int digits = len - 1;
    for (int k = 0; k < 3; ++k) {
      int32_t value = 255;
      if (2 * k + 1 < digits)
        value = static_cast<int32_t>(Jx_SystemUtil::HexDigitOrZero(t[1 + 2 * k]) * 16 +
                                     Jx_SystemUtil::HexDigitOrZero(t[2 + 2 * k]));
      *Component(info, k) = value;
    }
    info.alpha = 255;
    info.flags = JX_CSS_COLOR_HEX;
    return JX_CSS_PROP_SET;
  }

  int open = -1;
  for (int i = 0; i < len && open < 0; ++i)
    if (t[i] == u'(') open = i;
  int close = -1;
  for (int i = len - 1; i >= 0 && close < 0; --i)
    if (t[i] == u')') close = i;
  // A missing or misplaced ")" leaves no argument text.
  const int argLength = open >= 0 ? close - open - 1 : 0;
  if (argLength <= 1) {
    // The name is the whole text: one with a zero unit inside is no name.
    int index = jx_wcslen(t) == static_cast<size_t>(len) ? Jx_SystemUtil::GetNamedColorIndex(t) : -1;
    if (index < 0) return RefuseName(info);
    info.flags = JX_CSS_COLOR_NAMED;
    info.c1 = index;
    return JX_CSS_PROP_SET;
  }

  JX_CSS_NUMBER_INFO numbers[4] = {};
  int n = _StrToNumberInfo(t + open + 1, argLength, numbers, 4, u',');
  info.flags = 0;
  for (int k = 0; k < 4; ++k) {
    int32_t* c = Component(info, k);
    if (k >= n) {  // also every component of a refused list
      *c = 255;
      continue;
    }
    if (numbers[k].type == JX_CSS_NUMTYPE_INT) {
      *c = numbers[k].value < 0 ? 0 : numbers[k].value;
    } else {
      *c = numbers[k].value;  // a real's bits; "normal" reads as 0.0
      info.flags |= kRealFlag[k];
    }
    if (numbers[k].unit == JX_CSS_UNIT_PERCENT) info.flags |= kPercentFlag[k];
  }

  const int nameLength = open < 3 ? open : 3;
  const bool alphaForm = len > 3 && (t[3] == u'a' || t[3] == u'A');
  if (PrefixIs(t, nameLength, JX_CSSKW_RGB_U) || PrefixIs(t, nameLength, JX_CSSKW_RGB)) {
    info.flags |= JX_CSS_COLOR_RGB | (alphaForm ? uint32_t{JX_CSS_COLOR_HAS_ALPHA} : 0u);
    return JX_CSS_PROP_SET;
  }
  if (PrefixIs(t, nameLength, JX_CSSKW_HSL_U) || PrefixIs(t, nameLength, JX_CSSKW_HSL)) {
    info.flags |= JX_CSS_COLOR_HSL | (alphaForm ? uint32_t{JX_CSS_COLOR_HAS_ALPHA} : 0u);
    if (info.flags & JX_CSS_COLOR_C1_REAL) {
      info.c1 = JxClampDoubleToInt32(JX_CSS_COLOR_INFO::Real(info.c1) + 0.5f);
      info.flags &= ~JX_CSS_COLOR_C1_REAL;
    }
    // Saturation and lightness are always floats; their flags keep telling
    // how they were written.
    if (!(info.flags & JX_CSS_COLOR_C2_REAL)) info.c2 = JX_CSS_COLOR_INFO::RealBits(static_cast<float>(info.c2));
    if (!(info.flags & JX_CSS_COLOR_C3_REAL)) info.c3 = JX_CSS_COLOR_INFO::RealBits(static_cast<float>(info.c3));
    return JX_CSS_PROP_SET;
  }
  return JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueColor(JX_CSS_COLOR_INFO& info, Jx_XString& out, void*, short, unsigned short, int) {
  out.Empty();
  const uint32_t f = info.flags;
  const bool hasAlpha = f & JX_CSS_COLOR_HAS_ALPHA;
  const int32_t c[4] = {info.c1, info.c2, info.c3, info.alpha};
  switch (f & JX_CSS_COLOR_FORM_MASK) {
    case JX_CSS_COLOR_RGB:
    case JX_CSS_COLOR_RGB | JX_CSS_COLOR_HAS_ALPHA:
      out.Append(hasAlpha ? u"rgba(" : u"rgb(");
      for (int k = 0; k < (hasAlpha ? 4 : 3); ++k)
        PrintComponent(out, c[k], f & kRealFlag[k], f & kPercentFlag[k], false, k == (hasAlpha ? 3 : 2));
      break;
    case JX_CSS_COLOR_HSL:
    case JX_CSS_COLOR_HSL | JX_CSS_COLOR_HAS_ALPHA:
      out.Append(hasAlpha ? u"hsla(" : u"hsl(");
      PrintComponent(out, c[0], f & kRealFlag[0], f & kPercentFlag[0], true, false);
      // Saturation and lightness always hold floats; without their real
      // flag they were written as integers and print as such.
      for (int k = 1; k < 3; ++k)
        PrintComponent(out, c[k], true, f & kPercentFlag[k], !(f & kRealFlag[k]), !hasAlpha && k == 2);
      if (hasAlpha) PrintComponent(out, c[3], f & kRealFlag[3], f & kPercentFlag[3], false, true);
      break;
    case JX_CSS_COLOR_NAMED:
      _StrSet(out, Jx_SystemUtil::GetNamedColorIndexString(info.c1));
      break;
    case JX_CSS_COLOR_HEX:
      JxCSSAppendFormat(out, "#%02x%02x%02x", static_cast<unsigned>(info.c1), static_cast<unsigned>(info.c2),
                        static_cast<unsigned>(info.c3));
      break;
    case JX_CSS_COLOR_HEX | JX_CSS_COLOR_HAS_ALPHA:
      JxCSSAppendFormat(out, "#%02x%02x%02x%02x", static_cast<unsigned>(info.c1), static_cast<unsigned>(info.c2),
                        static_cast<unsigned>(info.c3), static_cast<unsigned>(info.alpha));
      break;
    default:
      return JX_CSS_PROP_UNSET;
  }
  return out.IsEmpty() ? JX_CSS_PROP_UNSET : JX_CSS_PROP_SET;
}

float _HUE2RGB(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 1.0f / 2.0f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}
