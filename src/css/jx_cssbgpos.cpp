/*
 * Reads and prints the position and size of a background image. The position parser can be called
 * once per item on the same record: the X and Y bits in its flags tell the next call which
 * coordinate is still open, so a fresh parse must start from cleared flags. The size parser works
 * on its own part of the record and sums up the units it found in one kind code. The printers go
 * the other way, preferring keywords to numbers, and the combined printer joins the three texts
 * made by the one that keeps them apart.
 */
#include "css/jx_cssbgpos.h"

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"

namespace {

// One item into the coordinate of its slot (numbers) or of its keyword.
// Returns true when the item was a number or a keyword.
bool ReadItem(JX_CSS_BGPOS_INFO& info, const Jx_XString& item, bool intoY) {
  JX_CSS_NUMBER_INFO number{};
  if (_ParseCSSValueNumber(number, item, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET) {
    JX_CSS_NUMBER_INFO& c = intoY ? info.y : info.x;
    // Only percent and px survive as units; any other is stored as none. The value is kept for
    // integers and reals, and other number types get 0.
    c.type = number.type;
    c.unit = number.unit == JX_CSS_UNIT_PERCENT || number.unit == JX_CSS_UNIT_PX ? number.unit
                                                                                  : uint16_t{JX_CSS_UNIT_NONE};
    c.value = number.type == JX_CSS_NUMTYPE_INT || number.type == JX_CSS_NUMTYPE_REAL ? number.value : 0;
    info.flags |= intoY ? JX_CSS_BGPOS_Y : JX_CSS_BGPOS_X;
    return true;
  }
  const bool left = JxCssKeywordNoCase(item, JX_CSSKW_LEFT), right = !left && JxCssKeywordNoCase(item, JX_CSSKW_RIGHT);
  if (left || right) {
    // A number read before the horizontal keyword was the vertical one.
    if (info.flags == JX_CSS_BGPOS_X) {
      info.y = info.x;
      info.flags = JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y;
    }
    info.flags |= JX_CSS_BGPOS_X | (left ? JX_CSS_BGPOS_LEFT : JX_CSS_BGPOS_RIGHT);
    info.x = JxCssPercent(left ? 0 : 100);
    return true;
  }
  // A vertical keyword sets y whatever its place in the text, so intoY plays no part here.
  if (JxCssKeywordNoCase(item, JX_CSSKW_TOP) || JxCssKeywordNoCase(item, JX_CSSKW_BOTTOM)) {
    const bool top = JxCssKeywordNoCase(item, JX_CSSKW_TOP);
    info.flags |= JX_CSS_BGPOS_Y | (top ? JX_CSS_BGPOS_TOP : JX_CSS_BGPOS_BOTTOM);
    info.y = JxCssPercent(top ? 0 : 100);
    return true;
  }
  if (JxCssKeywordNoCase(item, JX_CSSKW_CENTER)) {
    // "center" takes x while x is open and y otherwise. Thus "top center" and "center top" both
    // end with x at 50%, y at 0% and flags 0x113.
    if (!(info.flags & JX_CSS_BGPOS_X)) {
      info.flags |= JX_CSS_BGPOS_X | JX_CSS_BGPOS_X_CENTER;
      info.x = JxCssPercent(50);
    } else {
      info.flags |= JX_CSS_BGPOS_Y | JX_CSS_BGPOS_Y_CENTER;
      info.y = JxCssPercent(50);
    }
    return true;
  }
  return false;
}

bool BeginsWithMinus(const Jx_XString& text) { return text.GetLength() > 0 && text.GetAt(0) == u'-'; }

}  // namespace

_enumCSSPropSet _ParseCSSValueBgPos(JX_CSS_BGPOS_INFO& info, const Jx_XString& text, void*, short,
                                    unsigned short separator, int) {
  // An empty text leaves the record untouched, while a text of separators alone resets it further
  // down.
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  // The splitter takes a string of separators, so the single character needs a terminating zero.
  const char16_t seps[2] = {JxCSSPrintSeparator(separator), 0};
  Jx_XStrArray split;
  split.Parse(text.GetData(), seps, u'\\', 0, 0, 1, 1, 0);
  // Runs of separators leave empty pieces, which are no items.
  Jx_XStrArray items;
  for (int i = 0; i < split.GetSize(); ++i)
    if (!split[i].IsEmpty()) items.Add(split[i]);
  if (items.GetSize() == 0) {
    info.flags = 0;
    info.x.type = JX_CSS_NUMTYPE_NONE;
    info.y.type = JX_CSS_NUMTYPE_NONE;
    info.size.kind = JX_CSS_BGSIZE_NONE;
    return JX_CSS_PROP_UNSET;
  }
  const int have = info.flags & (JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y);
  // With both coordinates present the text is not looked at, so this result does not prove that it
  // was a valid position.
  if (have == (JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y)) return JX_CSS_PROP_SET;
  bool read = false;
  // One coordinate is open, so only the first item is read and further ones are ignored. A number
  // goes to the open coordinate: after "top", "10px" becomes x.
  if (have == JX_CSS_BGPOS_X) {
    read = ReadItem(info, items[0], true);
  } else if (have == JX_CSS_BGPOS_Y) {
    read = ReadItem(info, items[0], false);
  } else {
    // The |= keeps an earlier success, so one readable item out of two is enough. Items after the
    // second are ignored.
    for (int i = 0; i < items.GetSize() && i < 2; ++i) read |= ReadItem(info, items[i], i == 1);
  }
  return read ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ParseCSSValueBgSize(JX_CSS_BGSIZE_INFO& info, const Jx_XString& text, const Jx_XString* second,
                                     void*, short, unsigned short, int) {
  // The kind is cleared first because several paths below return success without setting one; the
  // size printer then writes nothing.
  info.kind = JX_CSS_BGSIZE_NONE;
  if (JxCssKeywordNoCase(text, JX_CSSKW_AUTO)) info.kind = JX_CSS_BGSIZE_AUTO;
  if (JxCssKeywordNoCase(text, JX_CSSKW_COVER)) info.kind = JX_CSS_BGSIZE_COVER;
  if (JxCssKeywordNoCase(text, JX_CSSKW_CONTAIN)) info.kind = JX_CSS_BGSIZE_CONTAIN;
  if (info.kind != JX_CSS_BGSIZE_NONE) return JX_CSS_PROP_SET;
  if (text.IsEmpty() || BeginsWithMinus(text)) return JX_CSS_PROP_SET;
  // An unreadable width refuses the size before the second text is considered.
  if (_ParseCSSValueLength(info.width, text, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) != JX_CSS_PROP_SET)
    return JX_CSS_PROP_UNSET;
  const uint16_t w = info.width.unit;
  // A second text that is no length is not an error: the size falls back to the width alone.
  // Callers can therefore pass whatever item comes next, or null.
  if (second && second->HasBlock() &&
      _ParseCSSValueLength(info.height, *second, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET) {
    const uint16_t h = info.height.unit;
    // A negative height drops the whole size, not just the height, and still counts as read.
    if (BeginsWithMinus(*second)) {
      info.kind = JX_CSS_BGSIZE_NONE;
    } else if (h == JX_CSS_UNIT_PX && (w == JX_CSS_UNIT_PX || w == JX_CSS_UNIT_PERCENT)) {
      info.kind = w == JX_CSS_UNIT_PX ? JX_CSS_BGSIZE_PX_PX : JX_CSS_BGSIZE_PCT_PX;
    } else if (h == JX_CSS_UNIT_PERCENT && (w == JX_CSS_UNIT_PX || w == JX_CSS_UNIT_PERCENT)) {
      info.kind = w == JX_CSS_UNIT_PX ? JX_CSS_BGSIZE_PX_PCT : JX_CSS_BGSIZE_PCT_PCT;
    }
    return JX_CSS_PROP_SET;
  }
  // A width alone must be in px or percent. Unlike the case with two lengths, another unit here
  // gives a failure.
  if (w == JX_CSS_UNIT_PX) info.kind = JX_CSS_BGSIZE_W_PX;
  else if (w == JX_CSS_UNIT_PERCENT) info.kind = JX_CSS_BGSIZE_W_PCT;
  else return JX_CSS_PROP_UNSET;
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBgPosEx(JX_CSS_BGPOS_INFO& info, Jx_XString& xText, Jx_XString& yText,
                                      Jx_XString& sizeText, void*, short, unsigned short, int) {
  const int have = info.flags & (JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y);
  if (have == 0) return JX_CSS_PROP_UNSET;
  // A lone coordinate goes into the first text, whichever axis it belongs to.
  if (have == JX_CSS_BGPOS_X) {
    _ToStrCSSValueNumber(info.x, xText, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  } else if (have == JX_CSS_BGPOS_Y) {
    // A lone vertical keyword prints alone: its number in the first text
    // would read back as a horizontal coordinate.
    if (!(info.flags & (JX_CSS_BGPOS_TOP | JX_CSS_BGPOS_BOTTOM | JX_CSS_BGPOS_Y_CENTER)))
      _ToStrCSSValueNumber(info.y, xText, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  } else {
    _ToStrCSSValueNumber(info.x, xText, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    _ToStrCSSValueNumber(info.y, yText, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  }
  // Keywords replace the numbers written above, so a record with the left bit prints "left" rather
  // than "0%". If several bits of one axis are set, the last assignment wins, which puts "center"
  // ahead of the others.
  if (info.flags & JX_CSS_BGPOS_LEFT) xText = _CSSKeywords[JX_CSSKW_LEFT];
  if (info.flags & JX_CSS_BGPOS_TOP) yText = _CSSKeywords[JX_CSSKW_TOP];
  if (info.flags & JX_CSS_BGPOS_RIGHT) xText = _CSSKeywords[JX_CSSKW_RIGHT];
  if (info.flags & JX_CSS_BGPOS_BOTTOM) yText = _CSSKeywords[JX_CSSKW_BOTTOM];
  if (info.flags & JX_CSS_BGPOS_X_CENTER) xText = _CSSKeywords[JX_CSSKW_CENTER];
  if (info.flags & JX_CSS_BGPOS_Y_CENTER) yText = _CSSKeywords[JX_CSSKW_CENTER];
  // The width and height are joined by a blank here whatever separator the caller asked for. Kind
  // 0 leaves sizeText as it was.
  _ToStrCSSValueBackgroundSize(info.size, sizeText, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBgPos(JX_CSS_BGPOS_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode) {
  Jx_XString x, y, size;
  if (_ToStrCSSValueBgPosEx(info, x, y, size, sheet, sheetRef, separator, mode) != JX_CSS_PROP_SET)
    return JX_CSS_PROP_UNSET;
  const char16_t sep = JxCSSPrintSeparator(separator);
  // The old length is remembered so that text already in out does not count as a coordinate when
  // the separator before the size is decided.
  const int before = out.GetLength();
  out.Append(x);
  // x is empty for a lone vertical keyword, and then no separator is written before y.
  if (!y.IsEmpty()) {
    if (!x.IsEmpty()) out.Append(&sep, 1);
    out.Append(y);
  }
  // The slash belongs to the size and follows the separator: "left", "top" and "50% 30%" become
  // "left top /50% 30%".
  if (!size.IsEmpty()) {
    if (out.GetLength() > before) out.Append(&sep, 1);
    out.Append(u"/");
    out.Append(size);
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBackgroundSize(JX_CSS_BGSIZE_INFO& info, Jx_XString& out, void*, short,
                                             unsigned short separator, int) {
  switch (info.kind) {
    case JX_CSS_BGSIZE_AUTO: out = _CSSKeywords[JX_CSSKW_AUTO]; return JX_CSS_PROP_SET;
    case JX_CSS_BGSIZE_COVER: out = _CSSKeywords[JX_CSSKW_COVER]; return JX_CSS_PROP_SET;
    case JX_CSS_BGSIZE_CONTAIN: out = _CSSKeywords[JX_CSSKW_CONTAIN]; return JX_CSS_PROP_SET;
    default: break;
  }
  // Relies on the order of the kind codes: 4 to 9 hold lengths, and from 6 on there are two of
  // them. New kinds must keep this order. A kind outside the range leaves out untouched.
  if (info.kind < JX_CSS_BGSIZE_W_PX || info.kind > JX_CSS_BGSIZE_PCT_PCT) return JX_CSS_PROP_UNSET;
  out.Empty();
  _ToStrCSSValueNumber(info.width, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  if (info.kind >= JX_CSS_BGSIZE_PX_PX) {
    Jx_XString height;
    _ToStrCSSValueNumber(info.height, height, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    const char16_t sep = JxCSSPrintSeparator(separator);
    out.Append(&sep, 1);
    out.Append(height);
  }
  return JX_CSS_PROP_SET;
}
