/*
 * Turns the text of a background shorthand and of a background edge value into records, and those
 * records back into text. The shorthand parser resets its record, splits the text at blanks and
 * offers each item to a fixed chain of readers: brush, image, repeat, origin box, clip box,
 * position, size. The first reader that takes an item ends the chain for it, and local booleans
 * record what has been found. Those booleans become the record's flags at the end, and the
 * background printers start from the flags.
 */
#include "css/jx_cssbackground.h"

#include "basic/jx_array.h"
#include "basic/jx_ascii.h"
#include "css/jx_csskeyword.h"

namespace {

// Callers pass non-empty items only, because the first character is read without a length check.
char16_t LowerFirst(const Jx_XString& item) { return JxToLowerAscii(item.GetAt(0)); }

// A box keyword, or JX_CSS_BOX_NONE.
int32_t BoxKeyword(const Jx_XString& item) {
  // One character rules out other items before the string comparisons are tried.
  const char16_t c = LowerFirst(item);
  if (c != u'b' && c != u'c' && c != u'p') return JX_CSS_BOX_NONE;
  if (JxCssKeywordNoCase(item, JX_CSSKW_BORDER_BOX)) return JX_CSS_BOX_BORDER;
  if (JxCssKeywordNoCase(item, JX_CSSKW_CONTENT_BOX)) return JX_CSS_BOX_CONTENT;
  if (JxCssKeywordNoCase(item, JX_CSSKW_PADDING_BOX)) return JX_CSS_BOX_PADDING;
  return JX_CSS_BOX_NONE;
}

// Gives JX_CSS_REPEAT_NONE for any other word, so the caller can store and test the result in one
// expression. The stretch code is not produced here, though the repeat printer knows it.
int32_t RepeatKeyword(const Jx_XString& item) {
  const char16_t c = LowerFirst(item);
  if (c == u'n' && JxCssKeywordNoCase(item, JX_CSSKW_NO_REPEAT)) return JX_CSS_REPEAT_NO;
  if (c != u'r') return JX_CSS_REPEAT_NONE;
  if (JxCssKeywordNoCase(item, JX_CSSKW_REPEAT)) return JX_CSS_REPEAT_BOTH;
  if (JxCssKeywordNoCase(item, JX_CSSKW_REPEAT_X)) return JX_CSS_REPEAT_X;
  if (JxCssKeywordNoCase(item, JX_CSSKW_REPEAT_Y)) return JX_CSS_REPEAT_Y;
  return JX_CSS_REPEAT_NONE;
}

// The index of the next non-empty item after i, or the item count.
int NextItem(const Jx_XStrArray& items, int i) {
  // The search starts at i + 1. When only empty items follow, the result equals the item count, so
  // it must be checked before it is used as an index.
  for (++i; i < items.GetSize(); ++i)
    if (!items[i].IsEmpty()) break;
  return i;
}

// A position item, with "/size" inside it. Returns -1 when the item is not
// taken, else whether a position was read; sizeFound is updated.
int ReadPositionItem(JX_CSS_BACKGROUND_INFO& info, const Jx_XStrArray& items, int i, void* sheet, short sheetRef,
                     bool& sizeFound) {
  const Jx_XString& item = items[i];
  Jx_XStrArray pieces;
  if (item.Find(u'/') >= 0) pieces.Parse(item.GetData(), u"/", u'\\', 0, 0, 1, 1, 0);
  else pieces.Add(item);
  // The size is read before the position, so it is stored even when nothing stands before the
  // slash and the function returns -1.
  if (pieces.GetSize() >= 2) {
    // The next item goes along as a possible height. In "top/50% padding-box" it is no length, so
    // the size reader keeps the width of 50% alone.
    const Jx_XString* second = i + 1 < items.GetSize() ? &items[i + 1] : nullptr;
    sizeFound = _ParseCSSValueBgSize(info.position.size, pieces[1], second, sheet, sheetRef, 0, 0) ==
                JX_CSS_PROP_SET;
  }
  if (pieces.GetSize() == 0 || pieces[0].IsEmpty()) return -1;
  return _ParseCSSValueBgPos(info.position, pieces[0], sheet, sheetRef, u' ', 0) == JX_CSS_PROP_SET ? 1 : 0;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueBackground(JX_CSS_BACKGROUND_INFO& info, const Jx_XString& text, void* sheet,
                                         short sheetRef, unsigned short, int) {
  // The position reader continues from the flags it finds, so a used record has to be reset before
  // the first item.
  info = JX_CSS_BACKGROUND_INFO{};
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  if (JxCSSSplitItems(text, u" ", true, items) <= 0) return JX_CSS_PROP_UNSET;

  bool color = false, gradient = false, image = false, repeat = false, origin = false, clip = false;
  bool position1 = false, position2 = false, size = false;
  for (int i = 0; i < items.GetSize(); ++i) {
    const Jx_XString& item = items[i];
    if (item.IsEmpty()) continue;
    // The brush reader is offered items until its record holds both a colour and a gradient. With
    // only one of the two bits set it still runs.
    if ((info.brush.flags & (JX_CSS_BRUSH_COLOR | JX_CSS_BRUSH_GRADIENT)) !=
            (JX_CSS_BRUSH_COLOR | JX_CSS_BRUSH_GRADIENT) &&
        _ParseCSSValueBrush(info.brush, item, sheet, sheetRef, 0, 0) == JX_CSS_PROP_SET) {
      if ((info.brush.flags & JX_CSS_BRUSH_COLOR) && !color) color = true;
      else if ((info.brush.flags & JX_CSS_BRUSH_GRADIENT) && !gradient) gradient = true;
      continue;
    }
    if (!image && _ParseCSSValueImage(info.image, item, sheet, sheetRef, 0, 0) == JX_CSS_PROP_SET) {
      image = true;
      continue;
    }
    // The assignment sits inside the test. A word that is no repeat keyword stores
    // JX_CSS_REPEAT_NONE, which changes nothing while repeat is false; once it is true, the short
    // circuit protects the stored value. The two box tests below work the same way.
    if (!repeat && (info.repeat = RepeatKeyword(item)) != JX_CSS_REPEAT_NONE) {
      repeat = true;
      continue;
    }
    if (!origin && (info.originBox = BoxKeyword(item)) != JX_CSS_BOX_NONE) {
      origin = true;
      continue;
    }
    // The first box keyword went to the origin, so a second one lands here: "padding-box
    // content-box" gives originBox 1 and clipBox 3.
    if (!clip && (info.clipBox = BoxKeyword(item)) != JX_CSS_BOX_NONE) {
      clip = true;
      continue;
    }
    if (!position1) {
      const int r = ReadPositionItem(info, items, i, sheet, sheetRef, size);
      // With r at 0 the item had text that was no position. It is dropped, but position1 stays
      // false, so a later item can still be the first position.
      if (r >= 0) {
        position1 = r == 1;
        continue;
      }
    }
    if (!position2) {
      const int r = ReadPositionItem(info, items, i, sheet, sheetRef, size);
      if (r >= 0) {
        position2 = r == 1;
        continue;
      }
    }
    // Takes a size that stands apart from the coordinates, as in "left top /50% 30%", the form the
    // position printer writes. GetMid(1) leaves "50%" as the width, and "30%" is passed as the
    // possible height.
    if (!size && (position1 || position2) && item.GetAt(0) == u'/') {
      if (item.GetLength() > 1) {
        const Jx_XString* second = i + 1 < items.GetSize() ? &items[i + 1] : nullptr;
        _ParseCSSValueBgSize(info.position.size, item.GetMid(1), second, sheet, sheetRef, 0, 0);
      } else {
        // A lone "/": the size is the next item (and the one after it).
        const int next = NextItem(items, i);
        if (next < items.GetSize()) {
          const Jx_XString* second = next + 1 < items.GetSize() ? &items[next + 1] : nullptr;
          _ParseCSSValueBgSize(info.position.size, items[next], second, sheet, sheetRef, 0, 0);
          // Moves the loop onto the size item just used, so the next turn starts behind it.
          i = next;
        }
      }
      size = true;
    }
  }
  // A repeat keyword or a position is not enough for a result, although both are in the record by
  // now.
  if (!color && !gradient && !image && !origin && !clip) return JX_CSS_PROP_UNSET;
  // A single box keyword serves for both boxes.
  if (origin && !clip) info.clipBox = info.originBox;
  if (clip && !origin) info.originBox = info.clipBox;
  // A lone vertical item leaves x unset, so x is centred: "red top" ends with x at 50% and y at
  // 0%.
  if (position1 && !position2 && (info.position.flags & (JX_CSS_BGPOS_X | JX_CSS_BGPOS_Y)) == JX_CSS_BGPOS_Y) {
    info.position.x = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PERCENT, 50};
    info.position.flags |= JX_CSS_BGPOS_X | JX_CSS_BGPOS_X_CENTER;
  }
  // An image read for a sheet needs a url index to get its flag. Without the flag the printer
  // leaves the image out.
  if (image && (info.image.urlIndex >= 0 || sheetRef == JX_CSS_SHEETREF_NONE)) info.flags |= JX_CSS_BACKGROUND_IMAGE;
  if (color) info.flags |= JX_CSS_BACKGROUND_COLOR;
  if (gradient) info.flags |= JX_CSS_BACKGROUND_GRADIENT;
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueBgEdge(JX_CSS_BGEDGE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short, int) {
  info = JX_CSS_BGEDGE_INFO{};
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  if (items.Parse(text.GetData(), u" ", u'\\', 0, 1, 0, 1, 1) <= 0) return JX_CSS_PROP_UNSET;
  bool image = false, point1 = false, point2 = false, none = false;
  for (int i = 0; i < items.GetSize(); ++i) {
    const Jx_XString& item = items[i];
    if (item.IsEmpty()) continue;
    if (!image && _ParseCSSValueImage(info.image, item, sheet, sheetRef, 0, 0) == JX_CSS_PROP_SET) {
      image = true;
      continue;
    }
    if (!point1 && _ParseCSSValuePoint(info.edgePoint, item, nullptr, 0, u',', 0) == JX_CSS_PROP_SET) {
      point1 = true;
      // The first point item is tested by its x unit and the second by its y unit, since both are
      // read into the same edgePoint.
      if (info.edgePoint.x.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
      continue;
    }
    if (!point2 && _ParseCSSValuePoint(info.edgePoint, item, nullptr, 0, u',', 0) == JX_CSS_PROP_SET) {
      point2 = true;
      if (info.edgePoint.y.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
      continue;
    }
    if (!none && JxCssKeywordNoCase(item, JX_CSSKW_NONE)) {
      none = true;
      info.flags = JX_CSS_BGEDGE_NONE;
      continue;
    }
    // An item that no reader took refuses the whole value, unless two point items were read before
    // it; then it is ignored.
    if (!point1 || !point2) return JX_CSS_PROP_UNSET;
  }
  if (image) {
    // With "none" present the flags stay exactly JX_CSS_BGEDGE_NONE, which the printer tests by
    // equality. The image itself remains in the record.
    if (!none) info.flags |= JX_CSS_BGEDGE_IMAGE;
    return JX_CSS_PROP_SET;
  }
  return none ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

// Code 0 has no keyword and leaves out as it was, so the background printer adds nothing when no
// repeat was given.
_enumCSSPropSet _ToStrCSSValueBackgroundRepeatStyle(unsigned int repeat, Jx_XString& out) {
  int keyword;
  switch (repeat) {
    case JX_CSS_REPEAT_X: keyword = JX_CSSKW_REPEAT_X; break;
    case JX_CSS_REPEAT_Y: keyword = JX_CSSKW_REPEAT_Y; break;
    case JX_CSS_REPEAT_BOTH: keyword = JX_CSSKW_REPEAT; break;
    case JX_CSS_REPEAT_NO: keyword = JX_CSSKW_NO_REPEAT; break;
    case JX_CSS_REPEAT_STRETCH: keyword = JX_CSSKW_STRETCH; break;
    default: return JX_CSS_PROP_UNSET;
  }
  out = _CSSKeywords[keyword];
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBackground(Jx_PlatformGlobal* host, JX_CSS_BACKGROUND_INFO& info, Jx_XString& out,
                                         void*, short, unsigned short, int) {
  // A parse can succeed and still leave no flags, for instance from a box keyword alone. Such a
  // record prints nothing.
  if (info.flags == 0) return JX_CSS_PROP_UNSET;
  Jx_XString part;
  // The mask covers the image bit as well, so the brush printer is also asked for a record that
  // has only an image, and its result decides whether text is added.
  if ((info.flags & 0xF) && _ToStrCSSValueBrush(info.brush, part, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0))
    _StrAdd(out, part.GetData(), u' ');
  if (info.flags & JX_CSS_BACKGROUND_IMAGE) {
    part.Empty();
    if (_ToStrCSSValueImage(host, info.image, part, nullptr, info.image.sheetRef, 0, 0))
      _StrAdd(out, part.GetData(), u' ');
    part.Empty();
    // The result is not used here; an empty part means there was no point, which is why part is
    // emptied first.
    _ToStrCSSValuePoint(info.imagePoint, part, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0);
    if (!part.IsEmpty()) _StrAdd(out, part.GetData(), u' ');
    part.Empty();
    if (_ToStrCSSValueBackgroundRepeatStyle(static_cast<unsigned>(info.repeat), part))
      _StrAdd(out, part.GetData(), u' ');
  }
  part.Empty();
  // The position is printed with or without an image, unlike the repeat keyword.
  if (_ToStrCSSValueBgPos(info.position, part, nullptr, JX_CSS_SHEETREF_NOSHEET, u' ', 0))
    _StrAdd(out, part.GetData(), u' ');
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSSubValueBackground(Jx_PlatformGlobal*, JX_CSS_BACKGROUND_INFO& info, Jx_XString& subName,
                                            Jx_XString& out, void*, short, unsigned short, int) {
  if (info.flags == 0) return JX_CSS_PROP_UNSET;
  // Any other name leaves out unchanged, so the result alone does not tell the caller whether text
  // was added.
  if (subName.CompareNoCase(u"background-color") == 0 && (info.flags & 0xF)) {
    Jx_XString color;
    _ToStrCSSValueColor(info.brush.color, color, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    _StrAdd(out, color.GetData(), u' ');
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBgEdge(Jx_PlatformGlobal* host, JX_CSS_BGEDGE_INFO& info, Jx_XString& out,
                                     void* sheet, short sheetRef, unsigned short, int) {
  Jx_XString image, point;
  _ToStrCSSValueImage(host, info.image, image, sheet, sheetRef, 0, 0);
  _ToStrCSSValuePoint(info.edgePoint, point, nullptr, JX_CSS_SHEETREF_NOSHEET, u',', 0);
  if (!image.IsEmpty()) _StrAdd(out, image.GetData(), u' ');
  if (info.flags == JX_CSS_BGEDGE_NONE) _StrAdd(out, _CSSKeywords[JX_CSSKW_NONE], u' ');
  if (!point.IsEmpty()) _StrAdd(out, point.GetData(), u' ');
  // The test covers all of out, so text that the caller already had in it counts too.
  return out.IsEmpty() ? JX_CSS_PROP_UNSET : JX_CSS_PROP_SET;
}
