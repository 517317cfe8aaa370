/*
 * Turns alignment text into an 8-byte record and back. The parser clears the record, splits the
 * text into words and looks each one up in the rule table of the kind, which says which side to
 * change and how; then it stores the kind bit. The printer writes nothing unless that bit matches,
 * so a record must be printed with the kind it was parsed with. Thin wrappers fix the kind for
 * each property. Vertical alignment may hold a number instead, marked by a bit in the first word
 * that both directions handle before they fall back to keywords.
 */
#include "css/jx_cssalign.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"

namespace {

// Tells the parser which half of the record a word changed; kNoKeyword means that the word is
// skipped.
enum Side { kNoKeyword, kHorizontal, kVertical };

// What a keyword does: OR its bits into one side, or (icon kind) set it.
struct Rule {
  // Index into the shared keyword table, not the text itself.
  int keyword;
  Side side;
  // True replaces the side, false ORs into it. Replacing is needed where a side starts at -1: all
  // bits are set there, so an OR would leave it at -1.
  bool assign;
  int16_t bits;
};

// Left has no bits of its own, so "left center" stores 0x1 just as "center" does.
constexpr Rule kTextRules[] = {
    {JX_CSSKW_LEFT, kHorizontal, false, 0},
    {JX_CSSKW_CENTER, kHorizontal, false, JX_CSS_HALIGN_CENTER},
    {JX_CSSKW_RIGHT, kHorizontal, false, JX_CSS_HALIGN_RIGHT},
    {JX_CSSKW_ADJUST, kHorizontal, false, JX_CSS_HALIGN_ADJUST},
};
// The last three rules write the two-bit field 0x3000 rather than a bit each; the printer has to
// read them back as one value.
constexpr Rule kVertRules[] = {
    {JX_CSSKW_TOP, kVertical, false, 0},
    {JX_CSSKW_MIDDLE, kVertical, false, JX_CSS_VALIGN_MIDDLE},
    {JX_CSSKW_BOTTOM, kVertical, false, JX_CSS_VALIGN_BOTTOM},
    {JX_CSSKW_TEXTTOP, kVertical, false, JX_CSS_VALIGN_TEXTTOP},
    {JX_CSSKW_TEXTBOTTOM, kVertical, false, JX_CSS_VALIGN_TEXTBOTTOM},
    {JX_CSSKW_BASELINE, kVertical, false, JX_CSS_VALIGN_BASELINE},
    {JX_CSSKW_SUB, kVertical, false, JX_CSS_VALIGN_SUB},
    {JX_CSSKW_SUPER, kVertical, false, JX_CSS_VALIGN_SUPER},
};
// Every rule assigns, since both sides start at -1. "right" gives horizontal 0x2 and leaves
// vertical at -1, that is, not given.
constexpr Rule kIconRules[] = {
    {JX_CSSKW_LEFT, kHorizontal, true, 0},
    {JX_CSSKW_RIGHT, kHorizontal, true, JX_CSS_HALIGN_RIGHT},
    {JX_CSSKW_TOP, kVertical, true, 0},
    {JX_CSSKW_BOTTOM, kVertical, true, JX_CSS_VALIGN_BOTTOM},
};
// The title kind, and modes of no kind.
constexpr Rule kTitleRules[] = {
    {JX_CSSKW_LEFT, kHorizontal, false, 0},
    {JX_CSSKW_CENTER, kHorizontal, false, JX_CSS_HALIGN_CENTER},
    {JX_CSSKW_RIGHT, kHorizontal, false, JX_CSS_HALIGN_RIGHT},
    {JX_CSSKW_TOP, kVertical, false, 0},
    {JX_CSSKW_MIDDLE, kVertical, false, JX_CSS_VALIGN_MIDDLE},
    {JX_CSSKW_BOTTOM, kVertical, false, JX_CSS_VALIGN_BOTTOM},
};

// The table length N is deduced from the array, so a table can grow without a count to keep in
// step. The search ends at the first matching rule.
template <size_t N>
Side Apply(JX_CSS_ALIGN_INFO& info, const Rule (&rules)[N], const Jx_XString& word) {
  for (const Rule& rule : rules) {
    if (!_CSSKeywordIs(word.GetData(), word.GetLength(), rule.keyword)) continue;
    int16_t& side = rule.side == kHorizontal ? info.horizontal : info.vertical;
    // The OR is computed as int, so it is cast back to the 16-bit field.
    side = rule.assign ? rule.bits : static_cast<int16_t>(side | rule.bits);
    return rule.side;
  }
  return kNoKeyword;
}

// Applies one lower-cased word of the given kind to the record; which side
// it named, or kNoKeyword.
Side ApplyKeyword(JX_CSS_ALIGN_INFO& info, int kind, const Jx_XString& word) {
  switch (kind) {
    case JX_CSS_ALIGN_TEXT: return Apply(info, kTextRules, word);
    case JX_CSS_ALIGN_VERT: return Apply(info, kVertRules, word);
    case JX_CSS_ALIGN_ICON: return Apply(info, kIconRules, word);
    default: return Apply(info, kTitleRules, word);
  }
}

void AddWord(Jx_XString& out, int keyword) { _StrAdd(out, _CSSKeywords[keyword], u' '); }

// Words of the bits of `value` that are set, in table order.
void AddBits(Jx_XString& out, int value, std::initializer_list<std::pair<int, int>> bits) {
  // Suits only flags that each have a bit of their own; for 0x3 in the text kind it adds "center"
  // and then "right".
  for (auto [bit, keyword] : bits)
    if (value & bit) AddWord(out, keyword);
}

}  // namespace

bool JX_CSS_VERTALIGN_INFO::IsNumber() const {
  uint32_t first;
  // Copies the first four bytes instead of reading a union member, because which member is in use
  // is just what is being asked. A parsed keyword record holds 0 or 2 there, so the marker bit is
  // clear.
  std::memcpy(&first, this, sizeof(first));
  return (first & JX_CSS_VERTALIGN_NUMBER) != 0;
}

_enumCSSPropSet _ParseCSSValueAlign(JX_CSS_ALIGN_INFO& info, const Jx_XString& text, void*, short, unsigned short,
                                    int mode) {
  if (mode == JX_CSS_ALIGN_ICON)
    info = {0, -1, -1};
  else
    info = {0, 0, 0};
  Jx_XStrArray words;
  // The record has been cleared by now, so empty text leaves no kind bit and such a record prints
  // nothing.
  if (JxCSSSplitWords(text, words, false) <= 0) return JX_CSS_PROP_UNSET;

  const int kind = mode & 0xF;
  bool found = false;
  // For a title: which keyword came first.
  bool horizontalFirst = false, verticalFirst = false;
  for (int i = 0; i < words.GetSize(); ++i) {
    Side side = ApplyKeyword(info, kind, words[i]);
    if (side == kNoKeyword) continue;
    found = true;
    // Each flag is set only while the other is clear, so the first side named wins and at most one
    // is true. For "top left", top sets verticalFirst and left then computes horizontalFirst as
    // false.
    if (side == kHorizontal)
      horizontalFirst = !verticalFirst;
    else
      verticalFirst = !horizontalFirst;
  }
  if (!found) return JX_CSS_PROP_UNSET;
  // A kind outside the four leaves alignKinds at 0, though its words were read with the title
  // rules.
  if (kind == JX_CSS_ALIGN_TEXT || kind == JX_CSS_ALIGN_VERT || kind == JX_CSS_ALIGN_ICON) info.alignKinds |= kind;
  if (kind == JX_CSS_ALIGN_TITLE) {
    info.alignKinds |= kind;
    if (horizontalFirst) info.alignKinds |= JX_CSS_ALIGN_HORZ_FIRST;
    if (verticalFirst) info.alignKinds |= JX_CSS_ALIGN_VERT_FIRST;
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueTextAlign(JX_CSS_TEXTALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int) {
  // The caller's mode is ignored and the kind fixed here; the sibling wrappers do the same.
  return _ParseCSSValueAlign(info.align, text, sheet, sheetRef, separator, JX_CSS_ALIGN_TEXT);
}

_enumCSSPropSet _ParseCSSValueTitlAlign(JX_CSS_TITLALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int) {
  return _ParseCSSValueAlign(info.align, text, sheet, sheetRef, separator, JX_CSS_ALIGN_TITLE);
}

_enumCSSPropSet _ParseCSSValueIconAlign(JX_CSS_ICONALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int) {
  return _ParseCSSValueAlign(info.align, text, sheet, sheetRef, separator, JX_CSS_ALIGN_ICON);
}

_enumCSSPropSet _ParseCSSValueVertAlign(JX_CSS_VERTALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int) {
  // The test writes to a local record, so text that is no number leaves `info` for the keyword
  // parser to fill.
  JX_CSS_NUMBER_INFO number{};
  if (_ParseCSSValueNumber(number, text, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET) {
    _ParseCSSValueLength(info.number, text, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
    // Set after the length is stored, so that storing it cannot wipe the marker out.
    info.number.type |= JX_CSS_VERTALIGN_NUMBER;
    return JX_CSS_PROP_SET;
  }
  return _ParseCSSValueAlign(info.align, text, sheet, sheetRef, separator, JX_CSS_ALIGN_VERT);
}

_enumCSSPropSet _ToStrCSSValueAlign(JX_CSS_ALIGN_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                    int mode) {
  // Mode 0 selects no kind; `out` is left as it is.
  if (mode == 0) return JX_CSS_PROP_UNSET;
  const int kind = mode & 0xF;
  const int h = info.horizontal;
  const int v = info.vertical;
  Jx_XString horizontal, vertical;
  // Guards against the wrong kind: a cleared record or one of another kind would otherwise read
  // its zeros as "left" or "top".
  if (!(info.alignKinds & kind)) {
    // A record of another kind prints nothing.
  } else if (kind == JX_CSS_ALIGN_TEXT) {
    if (h == 0)
      AddWord(horizontal, JX_CSSKW_LEFT);
    else
      AddBits(horizontal, h,
              {{JX_CSS_HALIGN_CENTER, JX_CSSKW_CENTER}, {JX_CSS_HALIGN_RIGHT, JX_CSSKW_RIGHT},
               {JX_CSS_HALIGN_ADJUST, JX_CSSKW_ADJUST}});
  } else if (kind == JX_CSS_ALIGN_VERT) {
    if (v == 0) {
      AddWord(vertical, JX_CSSKW_TOP);
    } else {
      AddBits(vertical, v,
              {{JX_CSS_VALIGN_MIDDLE, JX_CSSKW_MIDDLE}, {JX_CSS_VALIGN_BOTTOM, JX_CSSKW_BOTTOM},
               {JX_CSS_VALIGN_TEXTTOP, JX_CSSKW_TEXTTOP}, {JX_CSS_VALIGN_TEXTBOTTOM, JX_CSSKW_TEXTBOTTOM}});
      // Compared as a whole field because super (0x3000) contains the bits of both baseline and
      // sub; bit tests would print those two words instead.
      switch (v & JX_CSS_VALIGN_FIELD) {
        case JX_CSS_VALIGN_BASELINE: AddWord(vertical, JX_CSSKW_BASELINE); break;
        case JX_CSS_VALIGN_SUB: AddWord(vertical, JX_CSSKW_SUB); break;
        case JX_CSS_VALIGN_SUPER: AddWord(vertical, JX_CSSKW_SUPER); break;
        default: break;
      }
    }
  } else if (kind == JX_CSS_ALIGN_ICON) {
    // Compared for equality, not by bits: -1 has every bit set and would match "right", though the
    // side was not given.
    if (h == 0) AddWord(horizontal, JX_CSSKW_LEFT);
    if (h == JX_CSS_HALIGN_RIGHT) AddWord(horizontal, JX_CSSKW_RIGHT);
    if (v == 0) AddWord(vertical, JX_CSSKW_TOP);
    if (v == JX_CSS_VALIGN_BOTTOM) AddWord(vertical, JX_CSSKW_BOTTOM);
  } else if (kind == JX_CSS_ALIGN_TITLE) {
    // A side the title text did not name is 0 too and prints its default word: "right" comes back
    // as "right top", and "top" as "top left".
    if (h == 0)
      AddWord(horizontal, JX_CSSKW_LEFT);
    else
      AddBits(horizontal, h, {{JX_CSS_HALIGN_CENTER, JX_CSSKW_CENTER}, {JX_CSS_HALIGN_RIGHT, JX_CSSKW_RIGHT}});
    if (v == 0)
      AddWord(vertical, JX_CSSKW_TOP);
    else
      AddBits(vertical, v, {{JX_CSS_VALIGN_MIDDLE, JX_CSSKW_MIDDLE}, {JX_CSS_VALIGN_BOTTOM, JX_CSSKW_BOTTOM}});
  }

  // Only this order bit is read; without it the horizontal words come first, which also suits the
  // kinds that fill one side only.
  const bool verticalFirst = info.alignKinds & JX_CSS_ALIGN_VERT_FIRST;
  const Jx_XString& first = verticalFirst ? vertical : horizontal;
  const Jx_XString& second = verticalFirst ? horizontal : vertical;
  // `out` may already hold text, so success is judged by growth and not by whether it is empty.
  const int before = out.GetLength();
  out.Append(first);
  if (!second.IsEmpty()) _StrAdd(out, second.GetData(), u' ');
  return out.GetLength() > before ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueTextAlign(JX_CSS_TEXTALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int) {
  return _ToStrCSSValueAlign(info.align, out, sheet, sheetRef, separator, JX_CSS_ALIGN_TEXT);
}

_enumCSSPropSet _ToStrCSSValueTitlAlign(JX_CSS_TITLALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int) {
  return _ToStrCSSValueAlign(info.align, out, sheet, sheetRef, separator, JX_CSS_ALIGN_TITLE);
}

_enumCSSPropSet _ToStrCSSValueIconAlign(JX_CSS_ICONALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int) {
  return _ToStrCSSValueAlign(info.align, out, sheet, sheetRef, separator, JX_CSS_ALIGN_ICON);
}

_enumCSSPropSet _ToStrCSSValueVertAlign(JX_CSS_VERTALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int) {
  if (info.IsNumber()) {
    // The marker is cleared in a copy: the number printer must see the plain type, while the
    // stored record has to keep its marker for the next IsNumber.
    JX_CSS_NUMBER_INFO number = info.number;
    number.type &= static_cast<uint16_t>(~JX_CSS_VERTALIGN_NUMBER);
    return _ToStrCSSValueNumber(number, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  }
  return _ToStrCSSValueAlign(info.align, out, sheet, sheetRef, separator, JX_CSS_ALIGN_VERT);
}

_enumCSSPropSet _ToStrCSSValueTextAlignDefault(unsigned int code, Jx_XString& out, void*, short, unsigned short,
                                               int) {
  static constexpr int kWords[4] = {JX_CSSKW_LEFT, JX_CSSKW_CENTER, JX_CSSKW_RIGHT, JX_CSSKW_LEFT};
  // The mask keeps the index within the four entries whatever the higher bits hold. Code 6 (binary
  // 0110) has 1 in bits 2-3 and gives "center".
  out.Append(_CSSKeywords[kWords[(code >> 2) & 3]]);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueVertAlignDefault(unsigned int code, Jx_XString& out, void*, short, unsigned short,
                                               int) {
  static constexpr int kWords[4] = {JX_CSSKW_TOP, JX_CSSKW_MIDDLE, JX_CSSKW_BOTTOM, JX_CSSKW_MIDDLE};
  // Uses the two lowest bits of the same packed code: 6 has 2 there and gives "bottom". Value 3
  // repeats "middle", so every code yields a word.
  out.Append(_CSSKeywords[kWords[code & 3]]);
  return JX_CSS_PROP_SET;
}
