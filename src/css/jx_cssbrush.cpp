/*
 * Reads and prints brushes that hold a colour, a gradient or both, handing the text itself to the
 * colour and gradient readers and printers. A brush gathers its halves over successive calls, and
 * its flags tell which halves are filled. The fill style reader relies on this: it feeds one item
 * after another into the same brush.
 */
#include "css/jx_cssbrush.h"

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"

namespace {

constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

_enumCSSPropSet _ParseCSSValueBrush(JX_CSS_BRUSH_INFO& info, const Jx_XString& text, void*, short, unsigned short,
                                    int) {
  const char16_t* p = text.GetData();
  int length = text.GetLength();
  while (length > 0 && *p == u' ') ++p, --length;
  if (length <= 2) return JX_CSS_PROP_UNSET;
  // A gradient's name starts with a letter too, so "linear-gradient(...)" is tried as a colour
  // first, fails on "lin" and falls through. A second colour skips this branch and is refused
  // below.
  if (!(info.flags & JX_CSS_BRUSH_COLOR) && (*p == u'#' || IsAsciiLetter(*p))) {
    // The colour reader must not keep a failed attempt over an earlier value.
    JX_CSS_COLOR_INFO color{};
    if (_ParseCSSValueColor(color, Jx_XString(p, length), nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) ==
        JX_CSS_PROP_SET) {
      info.color = color;
      info.flags |= JX_CSS_BRUSH_COLOR;
      return JX_CSS_PROP_SET;
    }
  }
  if ((info.flags & JX_CSS_BRUSH_GRADIENT) || *p == u'U' || *p == u'u') return JX_CSS_PROP_UNSET;
  if (length < 7) return JX_CSS_PROP_UNSET;
  const int names[] = {JX_CSSKW_REPEATING_U, JX_CSSKW_LINEAR_GRADIENT_U, JX_CSSKW_RADIAL_GRADIENT_U};
  bool named = false;
  // Seven characters only pick out candidates; the gradient reader judges the rest.
  for (int kw : names) named |= jx_wcsnicmp(p, _CSSKeywords[kw], 7) == 0;
  if (!named) return JX_CSS_PROP_UNSET;
  if (_ParseCSSValueGradient(info.gradient, Jx_XString(p, length), nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) !=
      JX_CSS_PROP_SET)
    return JX_CSS_PROP_UNSET;
  info.flags |= JX_CSS_BRUSH_GRADIENT;
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBrush(JX_CSS_BRUSH_INFO& info, Jx_XString& out, void*, short, unsigned short, int) {
  out.Empty();
  if (info.flags & JX_CSS_BRUSH_GRADIENT)
    _ToStrCSSValueGradient(info.gradient, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  if (info.flags & JX_CSS_BRUSH_COLOR) {
    // The colour printer empties its output first, so printing straight into out would lose the
    // gradient.
    Jx_XString color;
    _ToStrCSSValueColor(info.color, color, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    _StrAdd(out, color.GetData(), u' ');
  }
  return out.IsEmpty() ? JX_CSS_PROP_UNSET : JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueFillStyle(JX_CSS_FILLSTYLE_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short, int) {
  // Flags left from an earlier value would make the brush reader refuse the new one.
  info = JX_CSS_FILLSTYLE_INFO{};
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  if (JxCSSSplitItems(text, u" ", true, items) <= 0) return JX_CSS_PROP_UNSET;
  int32_t recorded = 0;
  for (int i = 0; i < items.GetSize() && recorded != (JX_CSS_BRUSH_COLOR | JX_CSS_BRUSH_GRADIENT); ++i) {
    if (items[i].IsEmpty()) continue;
    int32_t added = 0;
    if (_ParseCSSValueBrush(info.brush, items[i], sheet, sheetRef, 0, 0) == JX_CSS_PROP_SET) {
      // The brush's flags accumulate, so recorded singles out the new half: for a colour, then a
      // gradient, they go 1, 3, and added is 1, then 2.
      if ((info.brush.flags & JX_CSS_BRUSH_COLOR) && !(recorded & JX_CSS_BRUSH_COLOR)) added = JX_CSS_BRUSH_COLOR;
      else if ((info.brush.flags & JX_CSS_BRUSH_GRADIENT) && !(recorded & JX_CSS_BRUSH_GRADIENT))
        added = JX_CSS_BRUSH_GRADIENT;
    }
    if (!added && recorded == 0) return JX_CSS_PROP_UNSET;
    recorded |= added;
  }
  info.flags = recorded;
  return JX_CSS_PROP_SET;
}
