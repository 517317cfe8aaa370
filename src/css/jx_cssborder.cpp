/*
 * Reads and prints border lines, whole borders and corner radii. A border is split at commas into
 * one to four lines, each read by the line parser, and the missing sides are copied from the given
 * ones; radii are split at a slash and spread over the four corners in the same spirit. Each
 * record also keeps how many values were written, in its layout or flags, and the printers use
 * that to give back the short form instead of all four values. The parsers clear their record
 * first, so nothing from an earlier parse remains.
 */
#include "css/jx_cssborder.h"

#include <cstring>

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"

namespace {

// Used in both directions: the line parser looks a row up by keyword, the style printer by code. A
// code of 0 marks a word that is accepted but stores nothing.
struct StyleWord {
  int keyword;
  int32_t code;
};

// Line style keywords, with the code each one sets ("hidden" sets none).
constexpr StyleWord kStyles[] = {
    {JX_CSSKW_SOLID, JX_CSS_LINE_SOLID},   {JX_CSSKW_DOUBLE, JX_CSS_LINE_DOUBLE}, {JX_CSSKW_DOTTED, JX_CSS_LINE_DOTTED},
    {JX_CSSKW_DASHED, JX_CSS_LINE_DASHED}, {JX_CSSKW_GROOVE, JX_CSS_LINE_GROOVE}, {JX_CSSKW_HIDDEN, 0},
    {JX_CSSKW_INSET, JX_CSS_LINE_INSET},   {JX_CSSKW_NONE, JX_CSS_LINE_NONE},     {JX_CSSKW_OUTSET, JX_CSS_LINE_OUTSET},
    {JX_CSSKW_RIDGE, JX_CSS_LINE_RIDGE},
};

// The result points into the constant table, so it stays valid and must not be freed. It is null
// for an unknown word.
const StyleWord* FindStyle(const Jx_XString& item) {
  for (const StyleWord& s : kStyles)
    if (_CSSKeywordIs(item.GetData(), item.GetLength(), s.keyword)) return &s;
  return nullptr;
}

// Splits with the plain splitter: no trimming, empty pieces kept.
int SplitPlain(const Jx_XString& text, const char16_t* separators, Jx_XStrArray& items, int quotes) {
  return items.Parse(text.GetData(), separators, u'\\', 0, 0, quotes, 1, quotes ? 0 : 1);
}

// Fills four radii from one to four numbers, as CSS spreads them. Returns
// the count stored (0 for none), or -1 when a number is refused.
int ReadRadii(const Jx_XString& item, JX_CSS_NUMBER_INFO* radii) {
  JX_CSS_NUMBER_INFO n[4] = {};
  int count = _StrToNumberInfo(item.GetData(), item.GetLength(), n, 4, u' ');
  if (count < 0) return -1;
  for (int i = 0; i < count; ++i) {
    // "normal" has no value to test or keep: it is no radius.
    if (n[i].type == JX_CSS_NUMTYPE_NORMAL || n[i].unit == JX_CSS_UNIT_NONE) return -1;
    // A real has to be tested through GetReal; the plain value is compared only for the other
    // types.
    if (n[i].type == JX_CSS_NUMTYPE_REAL ? n[i].GetReal() < 0 : n[i].value < 0) return -1;
  }
  // Must come before the table lookup, which uses count - 1 as its row. The radii are left as the
  // caller had them.
  if (count == 0) return 0;
  // Row count - 1 names the source number for each corner. Two numbers "5px 10px" use row {0, 1,
  // 0, 1} and give 5, 10, 5, 10; three numbers reuse the second one for the last corner.
  static constexpr int kSpread[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  for (int corner = 0; corner < 4; ++corner) {
    const JX_CSS_NUMBER_INFO& src = n[kSpread[count - 1][corner]];
    // Any type that is not real is stored as an integer, so the record holds just these two types.
    radii[corner].type = src.type == JX_CSS_NUMTYPE_REAL ? JX_CSS_NUMTYPE_REAL : JX_CSS_NUMTYPE_INT;
    radii[corner].unit = src.unit;
    radii[corner].value = src.value;
  }
  return count;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueLine(JX_CSS_LINE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                   unsigned short, int) {
  std::memset(&info, 0, sizeof(info));
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  if (SplitPlain(text, u" ", items, 0) <= 0) return JX_CSS_PROP_UNSET;
  bool width = false, style = false, color = false;
  for (int i = 0; i < items.GetSize(); ++i) {
    // A copy is taken because it is changed to lower case before the readers see it.
    Jx_XString item = items[i];
    if (item.IsEmpty()) continue;
    item.MakeLower();
    if (!width) {
      // The width comes first and carries its unit.
      _enumCSSPropSet r = _ParseCSSValueLength(info.width, item, sheet, sheetRef, 0, 0);
      // The unit is tested before the result, so an item that leaves the width without a unit
      // refuses the whole line, whatever the length parser returned.
      if (info.width.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
      if (r == JX_CSS_PROP_SET) {
        width = true;
        continue;
      }
    }
    if (!style) {
      if (const StyleWord* s = FindStyle(item)) {
        // The style counts as found even when the code is 0, so "hidden" is used up here and is
        // not passed on to the colour reader.
        info.style |= s->code;
        style = true;
        continue;
      }
    }
    if (!color) {
      // The colour is the last reader, so a word that nothing else took refuses the line here.
      // Once width, style and colour are all found, further items are ignored.
      if (_ParseCSSValueColor(info.color, item, sheet, sheetRef, 0, 0) != JX_CSS_PROP_SET) return JX_CSS_PROP_UNSET;
      color = true;
    }
  }
  return width || style || color ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ParseCSSValueBorder(JX_CSS_BORDER_INFO& info, const Jx_XString& text, void*, short,
                                     unsigned short, int) {
  std::memset(&info, 0, sizeof(info));
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  int count = SplitPlain(text, u",", items, 0);
  if (count <= 0) return JX_CSS_PROP_UNSET;
  // The order of the sides in the record, which the printer's indexes rely on as well.
  enum { kTop, kRight, kBottom, kLeft };
  auto line = [&](int side, const Jx_XString& t) {
    return _ParseCSSValueLine(info.sides[side], t, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET;
  };
  // The layout is set only when each line needed was read, and it doubles as the success flag at
  // the end. On failure some sides may already be filled.
  if (count == 1) {
    if (line(kTop, text)) info.layout = JX_CSS_BORDER_ONE;
  } else if (count == 2) {
    // The second value is read into the left side and then copied to the right: "1px solid red,2px
    // solid blue" gives red for top and bottom, blue for left and right.
    if (line(kTop, items[0]) && line(kLeft, items[1])) {
      info.layout = JX_CSS_BORDER_TWO;
      info.sides[kBottom] = info.sides[kTop];
      info.sides[kRight] = info.sides[kLeft];
    }
  } else if (count == 3) {
    if (line(kTop, items[0]) && line(kRight, items[1]) && line(kBottom, items[2])) {
      info.layout = JX_CSS_BORDER_THREE;
      info.sides[kLeft] = info.sides[kRight];
    }
  } else {
    // Also taken for more than four pieces; those after the fourth are ignored.
    if (line(kTop, items[0]) && line(kRight, items[1]) && line(kBottom, items[2]) && line(kLeft, items[3]))
      info.layout = JX_CSS_BORDER_FOUR;
  }
  return info.layout ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ParseCSSValueBorderRound(JX_CSS_BORDERROUND_INFO& info, const Jx_XString& text, void*, short,
                                          unsigned short, int) {
  std::memset(&info, 0, sizeof(info));
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  Jx_XStrArray items;
  if (SplitPlain(text, u"/", items, 1) <= 0) return JX_CSS_PROP_UNSET;
  int h = ReadRadii(items[0], info.horizontal);
  if (h < 0) return JX_CSS_PROP_UNSET;
  // The low four bits hold the number of horizontal radii and the next four the vertical ones:
  // "5px 10px/3px" gives 2 and 1, so flags 0x12.
  info.flags = h;
  if (items.GetSize() < 2) {
    // Without a slash the vertical radii equal the horizontal ones, but their count stays 0, so
    // the printer adds no second part.
    std::memcpy(info.vertical, info.horizontal, sizeof(info.vertical));
    return JX_CSS_PROP_SET;
  }
  int v = ReadRadii(items[1], info.vertical);
  if (v < 0) return JX_CSS_PROP_UNSET;
  info.flags |= v << 4;
  return JX_CSS_PROP_SET;
}

// Parts that print nothing are skipped, and the result is success even if all three are empty. The
// width goes first because the line parser expects it there.
_enumCSSPropSet _ToStrCSSValueLine(JX_CSS_LINE_INFO& info, Jx_XString& out, void*, short, unsigned short, int) {
  Jx_XString width, style, color;
  _ToStrCSSValueNumber(info.width, width, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  _ToStrCSSValueLineStyle(static_cast<unsigned>(info.style), style);
  _ToStrCSSValueColor(info.color, color, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  for (const Jx_XString* part : {&width, &style, &color})
    if (!part->IsEmpty()) _StrAdd(out, part->GetData(), u' ');
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBorder(JX_CSS_BORDER_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                     int) {
  static constexpr int kOrder[] = {0, 3, 1, 2};  // which side each written value is, for two values
  int count = 0;
  switch (info.layout) {
    case JX_CSS_BORDER_ONE: count = 1; break;
    case JX_CSS_BORDER_TWO: count = 2; break;
    case JX_CSS_BORDER_THREE: count = 3; break;
    case JX_CSS_BORDER_FOUR: count = 4; break;
    default: return JX_CSS_PROP_UNSET;
  }
  for (int i = 0; i < count; ++i) {
    // For two values the second written one is the left side, index 3, matching where the parser
    // read it. The other layouts take the sides in record order.
    const int side = count == 2 ? kOrder[i] : i;
    Jx_XString line;
    _ToStrCSSValueLine(info.sides[side], line, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    // The comma is the character the border parser splits at. Nothing is put between the first
    // line and text already in out.
    if (i > 0) out.Append(u",", 1);
    out.Append(line);
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueBorderRound(JX_CSS_BORDERROUND_INFO& info, Jx_XString& out, void*, short,
                                          unsigned short, int) {
  if (info.flags == 0) return JX_CSS_PROP_UNSET;
  auto print = [](const JX_CSS_NUMBER_INFO* radii, int count, Jx_XString& text) {
    // Four flag bits can hold up to 15, but there are only four radii.
    if (count > 4) count = 4;
    for (int i = 0; i < count; ++i) {
      Jx_XString one;
      _ToStrCSSValueNumber(const_cast<JX_CSS_NUMBER_INFO&>(radii[i]), one, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
      _StrAdd(text, one.GetData(), u' ');
    }
  };
  Jx_XString horizontal, vertical;
  // Printing the first count corners gives back the written numbers, because each spread row
  // starts with its sources in order. With flags 0x12 this prints two horizontal radii and one
  // vertical.
  print(info.horizontal, info.flags & 0xF, horizontal);
  print(info.vertical, (info.flags & 0xF0) >> 4, vertical);
  out.Append(horizontal);
  if (!vertical.IsEmpty()) {
    if (!out.IsEmpty()) out.Append(u"/", 1);
    out.Append(vertical);
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueLineStyle(unsigned int style, Jx_XString& out) {
  for (const StyleWord& s : kStyles) {
    // Code 0 is skipped so that a line without a style does not print as "hidden". The match must
    // be exact; otherwise out is left unchanged.
    if (s.code != 0 && static_cast<unsigned>(s.code) == style) {
      out = _CSSKeywords[s.keyword];
      return JX_CSS_PROP_SET;
    }
  }
  return JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueBoxType(unsigned int box, Jx_XString& out) {
  // The order follows the JX_CSS_BOX_ codes: padding 1, border 2, content 3. Code 0, no box, is
  // refused by the range test.
  static constexpr int kBoxes[] = {JX_CSSKW_PADDING_BOX, JX_CSSKW_BORDER_BOX, JX_CSSKW_CONTENT_BOX};
  if (box < 1 || box > 3) return JX_CSS_PROP_UNSET;
  out = _CSSKeywords[kBoxes[box - 1]];
  return JX_CSS_PROP_SET;
}
