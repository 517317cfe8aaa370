/*
 * Turns shadow and box-shadow text into a JX_CSS_SHADOW_INFO record and prints such a record back
 * as text. The parser splits the text into words and offers each one in a fixed order to "inset",
 * the offsets, blur, spread and colour, with local flags marking the slots already taken. The
 * box-shadow functions pass their inner record to the shadow ones, so both kinds follow the same
 * rules.
 */
#include "css/jx_cssshadow.h"

#include <cstring>

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"

_enumCSSPropSet _ParseCSSValueShadow(JX_CSS_SHADOW_INFO& info, const Jx_XString& text, void*, short,
                                     unsigned short, int) {
  std::memset(&info, 0, sizeof(info));
  if (!text.HasBlock()) return JX_CSS_PROP_UNSET;
  Jx_XString value(text);
  value.Trim();
  if (value.IsEmpty()) return JX_CSS_PROP_UNSET;
  if (value.GetLength() <= 2 || value == _CSSKeywords[JX_CSSKW_NONE]) return JX_CSS_PROP_SET;  // enabled 0

  Jx_XStrArray items;
  if (JxCSSSplitWords(value, items, true) <= 0) return JX_CSS_PROP_UNSET;
  // Set before the items are read, and a later refusal does not undo it: the record then keeps
  // enabled 1 and the parts read so far, so callers must go by the result.
  info.enabled = 1;

  bool inset = false, offset1 = false, offset2 = false, blur = false, spread = false, color = false;
  for (int i = 0; i < items.GetSize(); ++i) {
    const Jx_XString& item = items[i];
    // Tested ahead of the offsets so that a leading "inset" is not taken for x. A second "inset"
    // gets no special treatment and goes on to the parsers below.
    if (!inset && item == _CSSKeywords[JX_CSSKW_INSET]) {
      inset = true;
      info.inset = 1;
      continue;
    }
    // The offsets: the point parser fills x, then y; both need a unit.
    if (!offset1) {
      offset1 = _ParseCSSValuePoint(info.offset, item, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0) == JX_CSS_PROP_SET;
      if (info.offset.x.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
      if (offset1) continue;
    }
    if (!offset2) {
      offset2 = _ParseCSSValuePoint(info.offset, item, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0) == JX_CSS_PROP_SET;
      if (info.offset.x.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
      if (offset2) continue;
    }
    // An item that is no length falls through to the colour: in "2px 3px 4px red", 4px becomes the
    // blur, while red fails as spread and is then tried as a colour.
    if (!blur && _ParseCSSValueLength(info.blur, item, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET) {
      blur = true;
      continue;
    }
    if (!spread &&
        _ParseCSSValueLength(info.spread, item, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET) {
      spread = true;
      continue;
    }
    // Anything else is the colour, which closes the lengths.
    if (color) return JX_CSS_PROP_UNSET;
    _enumCSSPropSet r = _ParseCSSValueColor(info.color, item, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    // Reached only with a colour item: "2px 3px red" gets 0px for both lengths, while "2px 3px"
    // leaves them as cleared.
    if (!blur) info.blur = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 0};
    if (!spread) info.spread = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 0};
    if (r != JX_CSS_PROP_SET) return JX_CSS_PROP_UNSET;
    color = true;
  }
  return inset || offset1 || offset2 || blur || spread || color ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ParseCSSValueBoxShadow(JX_CSS_BOXSHADOW_INFO& info, const Jx_XString& text, void*, short,
                                        unsigned short separator, int mode) {
  return _ParseCSSValueShadow(info.shadow, text, nullptr, JX_CSS_SHEETREF_NOSHEET, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueShadow(JX_CSS_SHADOW_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                     int) {
  // Each part gets its own string, so an unset one can be left out without a stray blank.
  Jx_XString offset, blur, spread, color;
  _ToStrCSSValuePoint(info.offset, offset, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0);
  _ToStrCSSValueNumber(info.blur, blur, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  _ToStrCSSValueNumber(info.spread, spread, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  _ToStrCSSValueColor(info.color, color, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  // The result depends on growth, because out may already hold other text.
  const int before = out.GetLength();
  if (info.inset) _StrAdd(out, _CSSKeywords[JX_CSSKW_INSET], u' ');
  for (const Jx_XString* part : {&offset, &blur, &spread, &color})
    if (!part->IsEmpty()) _StrAdd(out, part->GetData(), u' ');
  // `enabled` is not consulted: "none" leaves every part unset.
  return out.GetLength() > before ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueBoxShadow(JX_CSS_BOXSHADOW_INFO& info, Jx_XString& out, void*, short,
                                        unsigned short separator, int mode) {
  return _ToStrCSSValueShadow(info.shadow, out, nullptr, JX_CSS_SHEETREF_NOSHEET, separator, mode);
}
