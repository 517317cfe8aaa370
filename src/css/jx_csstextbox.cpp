/*
 * Turns the text of small CSS properties into fixed-size records and prints such records back as
 * text. A parser fills the caller's record and tells by its result whether the text was accepted;
 * a refused text may leave the record partly written, so callers go by the result. Decoration and
 * word wrap split the text into words and collect bits, while the spacing, line height, margin and
 * padding kinds rest on the common number routines. Letter spacing and padding use the record
 * types of word spacing and margin, so each pair shares one printer.
 */
#include "css/jx_csstextbox.h"

#include <cstring>

#include "basic/jx_array.h"
#include "css/jx_csskeyword.h"
#include "sysutil/jx_namedcursor.h"

namespace {

// Whether a word begins with the first four letters of a keyword.
bool SameFirstFour(const Jx_XString& word, int keyword) {
  // The length check keeps the compare inside the word, so a shorter word such as "bot" matches
  // nothing. The compare is by code unit, so case counts.
  if (word.GetLength() < 4) return false;
  return std::memcmp(word.GetData(), _CSSKeywords[keyword], 4 * sizeof(char16_t)) == 0;
}

bool IsKeyword(const Jx_XString& word, int keyword) {
  return _CSSKeywordIs(word.GetData(), word.GetLength(), keyword) != 0;
}

_enumCSSPropSet ParseSides(JX_CSS_MARGIN_INFO& info, const Jx_XString& text, bool needUnit) {
  // Cleared before any return, so a refused or numberless text leaves flags and all four sides at
  // zero.
  std::memset(&info, 0, sizeof(info));
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;
  JX_CSS_NUMBER_INFO n[4] = {};
  int count = _StrToNumberInfo(text.GetData(), text.GetLength(), n, 4, u' ');
  // One number without a unit refuses the whole text: "4px 3" as padding sets no side at all.
  if (needUnit)
    for (int i = 0; i < count; ++i)
      if (n[i].unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
  // Which number each side takes, by count, as CSS spreads them.
  static constexpr int kSpread[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  if (count < 1 || count > 4) return JX_CSS_PROP_SET;  // no numbers: accepted, nothing set
  // The order must match the columns of kSpread. "1px 2px 3px" has count 3 and takes row {0, 1, 2,
  // 1}: top 1px, right 2px, bottom 3px, and left repeats the 2px of the right side.
  JX_CSS_NUMBER_INFO* sides[4] = {&info.top, &info.right, &info.bottom, &info.left};
  for (int s = 0; s < 4; ++s) {
    const JX_CSS_NUMBER_INFO& src = n[kSpread[count - 1][s]];
    // "normal" becomes the integer 0 with its unit 4.
    sides[s]->type = src.type == JX_CSS_NUMTYPE_REAL ? JX_CSS_NUMTYPE_REAL : JX_CSS_NUMTYPE_INT;
    sides[s]->unit = src.unit;
    sides[s]->value = src.type == JX_CSS_NUMTYPE_NORMAL ? 0 : src.value;
  }
  // The count lets the printer give the short form back. In each row of kSpread the first `count`
  // entries are 0, 1, 2 and so on, so the first `count` sides are the numbers as they were
  // written.
  info.flags = static_cast<uint32_t>(count);
  return JX_CSS_PROP_SET;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueTextDecorate(JX_CSS_TEXTDECORATE_INFO& info, const Jx_XString& text, void*, short,
                                           unsigned short, int) {
  info.flags = 0;
  Jx_XStrArray words;
  if (JxCSSSplitWords(text, words, false) <= 0) return JX_CSS_PROP_UNSET;
  bool found = false;
  // An unknown word is skipped without counting as found, so it neither refuses the text nor makes
  // it accepted. "none" does count and clears the bits gathered so far: "underline none overline"
  // ends with the overline bit alone.
  for (int i = 0; i < words.GetSize(); ++i) {
    const Jx_XString& word = words[i];
    if (IsKeyword(word, JX_CSSKW_UNDERLINE))
      info.flags |= JX_CSS_TEXTDECORATE_UNDERLINE;
    else if (IsKeyword(word, JX_CSSKW_OVERLINE))
      info.flags |= JX_CSS_TEXTDECORATE_OVERLINE;
    else if (IsKeyword(word, JX_CSSKW_LINE_THROUGH))
      info.flags |= JX_CSS_TEXTDECORATE_LINETHROUGH;
    else if (IsKeyword(word, JX_CSSKW_NONE))
      info.flags = 0;
    else
      continue;
    found = true;
  }
  return found ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueTextDecorate(JX_CSS_TEXTDECORATE_INFO& info, Jx_XString& out, void*, short,
                                           unsigned short, int) {
  constexpr uint32_t kAll =
      JX_CSS_TEXTDECORATE_UNDERLINE | JX_CSS_TEXTDECORATE_OVERLINE | JX_CSS_TEXTDECORATE_LINETHROUGH;
  // A parsed "none" has no bits and so prints nothing; out is left as it was.
  if (!(info.flags & kAll)) return JX_CSS_PROP_UNSET;
  if (info.flags & JX_CSS_TEXTDECORATE_UNDERLINE) {
    out.Empty();
    out.Append(_CSSKeywords[JX_CSSKW_UNDERLINE]);
    out.Append(u" ", 1);
  }
  if (info.flags & JX_CSS_TEXTDECORATE_OVERLINE) {
    out.Append(_CSSKeywords[JX_CSSKW_OVERLINE]);
    out.Append(u" ", 1);
  }
  if (info.flags & JX_CSS_TEXTDECORATE_LINETHROUGH) out.Append(_CSSKeywords[JX_CSSKW_LINE_THROUGH]);
  // Removes the blank left behind when no line-through follows, as in "underline overline ".
  out.Trim();
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueWordWrap(JX_CSS_WORDWRAP_INFO& info, const Jx_XString& text, void*, short,
                                       unsigned short, int) {
  info.wrapFlags = 0;
  Jx_XStrArray words;
  if (JxCSSSplitWords(text, words, false) <= 0) return JX_CSS_PROP_UNSET;
  bool found = false;
  // A `continue` inside the switch moves on to the next word and skips `found = true`, so a text
  // made up of unknown words is refused, while one known word among them is enough.
  for (int i = 0; i < words.GetSize(); ++i) {
    const Jx_XString& word = words[i];
    // Four letters decide, so "charming" reads as "char".
    switch (word.GetAt(0)) {
      case u'b':
        if (!SameFirstFour(word, JX_CSSKW_BOTH)) continue;
        info.wrapFlags |= JX_CSS_WORDWRAP_BOTH;
        break;
      case u'c':
        if (!SameFirstFour(word, JX_CSSKW_CHAR)) continue;
        info.wrapFlags |= JX_CSS_WORDWRAP_CHAR;
        break;
      case u'e':
        // Two keywords begin with this letter, so both are tried before the word is given up.
        if (SameFirstFour(word, JX_CSSKW_ENGLISH))
          info.wrapFlags |= JX_CSS_WORDWRAP_ENGLISH;
        else if (SameFirstFour(word, JX_CSSKW_ELLIPSIS))
          info.wrapFlags |= JX_CSS_WORDWRAP_ELLIPSIS;
        else
          continue;
        break;
      case u'n':
        // Adds no bit and clears none, unlike "none" in a text decoration: "char none" keeps 0x2,
        // and "none" alone is accepted with 0.
        if (!SameFirstFour(word, JX_CSSKW_NONE_WRAP)) continue;
        break;
      case u'w':
        if (!SameFirstFour(word, JX_CSSKW_WORDBREAK)) continue;
        // The bit is shared with "char", so the printer gives this word back as "char".
        info.wrapFlags |= JX_CSS_WORDWRAP_CHAR;
        break;
      default:
        continue;
    }
    found = true;
  }
  return found ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValueWordWrap(JX_CSS_WORDWRAP_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                       int) {
  int keyword;
  // The whole value is compared, not single bits: "char both" parses to 0x2 | 0x4 = 0x6 and ends
  // in the default. out is emptied only after the switch, so it keeps its text in that case.
  switch (info.wrapFlags) {
    case JX_CSS_WORDWRAP_NONE: keyword = JX_CSSKW_NONE_WRAP; break;
    case JX_CSS_WORDWRAP_CHAR: keyword = JX_CSSKW_CHAR; break;
    case JX_CSS_WORDWRAP_BOTH: keyword = JX_CSSKW_BOTH; break;
    case JX_CSS_WORDWRAP_ENGLISH: keyword = JX_CSSKW_ENGLISH; break;
    case JX_CSS_WORDWRAP_ELLIPSIS: keyword = JX_CSSKW_ELLIPSIS; break;
    default: return JX_CSS_PROP_UNSET;  // a combination has no single keyword
  }
  out.Empty();
  out.Append(_CSSKeywords[keyword]);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueWordSpace(JX_CSS_WORDSPACE_INFO& info, const Jx_XString& text, void*, short,
                                        unsigned short, int) {
  if (IsKeyword(text, JX_CSSKW_NORMAL)) {
    info.isNormal = 1;
    // Parsing "0px" gives the spacing its number, type and unit just as a written length would, so
    // it can be read without looking at isNormal.
    return _ParseCSSValueLength(info.spacing, Jx_XString(u"0px"), nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  }
  info.isNormal = 0;
  _enumCSSPropSet r = _ParseCSSValueLength(info.spacing, text, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  // The length parser can accept a bare number, which this kind refuses. The spacing has been
  // written by then, so it means nothing after this result.
  if (r == JX_CSS_PROP_SET && info.spacing.unit == JX_CSS_UNIT_NONE) return JX_CSS_PROP_UNSET;
  return r;
}

_enumCSSPropSet _ParseCSSValueLetterSpace(JX_CSS_LETTERSPACE_INFO& info, const Jx_XString& text, void* sheet,
                                          short sheetRef, unsigned short separator, int mode) {
  return _ParseCSSValueWordSpace(info, text, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueWordSpace(JX_CSS_WORDSPACE_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                        int) {
  if (info.isNormal) {
    out.Empty();
    out.Append(_CSSKeywords[JX_CSSKW_NORMAL]);
    return JX_CSS_PROP_SET;
  }
  return _ToStrCSSValueNumber(info.spacing, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
}

_enumCSSPropSet _ToStrCSSValueLetterSpace(JX_CSS_LETTERSPACE_INFO& info, Jx_XString& out, void* sheet,
                                          short sheetRef, unsigned short separator, int mode) {
  return _ToStrCSSValueWordSpace(info, out, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ParseCSSValueLineHeight(JX_CSS_LINEHEIGHT_INFO& info, const Jx_XString& text, void* sheet,
                                         short sheetRef, unsigned short separator, int mode) {
  // No unit check is made here, so a bare number such as "1.5" is left to the length parser,
  // unlike in word spacing.
  return _ParseCSSValueLength(info, text, sheet, sheetRef, separator, mode);
}

_enumCSSPropSet _ToStrCSSValueLineHeight(JX_CSS_LINEHEIGHT_INFO& info, Jx_XString& out, void*, short,
                                         unsigned short separator, int mode) {
  return _ToStrCSSValueNumber(info, out, nullptr, JX_CSS_SHEETREF_NOSHEET, separator, mode);
}

_enumCSSPropSet _ParseCSSValueCursor(JX_CSS_CURSOR_INFO& info, const Jx_XString& text, void*, short,
                                     unsigned short, int) {
  // Both early returns come before the record is touched, so a blank text leaves the caller's old
  // cursor in place.
  if (!text.HasBlock()) return JX_CSS_PROP_UNSET;
  Jx_XString name(text);
  name.Trim();
  if (name.IsEmpty()) return JX_CSS_PROP_UNSET;
  name.MakeLower();
  info.kind = 0;
  // The name is the whole text: one with a zero unit inside is unknown.
  const bool whole = jx_wcslen(name.GetData()) == static_cast<size_t>(name.GetLength());
  // The lookup gets only a pointer and would stop at the first zero unit: "hand", a zero and "x"
  // have length 6 but jx_wcslen gives 4, so the index is -1 instead of that of "hand".
  info.cursorIndex = whole ? Jx_SystemUtil::GetNamedCursorIndex(name.GetData()) : -1;
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueCursor(JX_CSS_CURSOR_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                     int) {
  if (info.kind != 0) return JX_CSS_PROP_UNSET;
  out.Empty();
  // out was emptied first, so an index that yields no name shows as an empty string and is
  // reported as unset.
  _StrSet(out, Jx_SystemUtil::GetNamedCursorIndexString(info.cursorIndex));
  return out.IsEmpty() ? JX_CSS_PROP_UNSET : JX_CSS_PROP_SET;
}

_enumCSSPropSet _ParseCSSValueMargin(JX_CSS_MARGIN_INFO& info, const Jx_XString& text, void*, short,
                                     unsigned short, int) {
  return ParseSides(info, text, false);
}

_enumCSSPropSet _ParseCSSValuePadding(JX_CSS_PADDING_INFO& info, const Jx_XString& text, void*, short,
                                      unsigned short, int) {
  return ParseSides(info, text, true);
}

_enumCSSPropSet _ToStrCSSValueMargin(JX_CSS_MARGIN_INFO& info, Jx_XString& out, void*, short, unsigned short,
                                     int) {
  // A record parsed from a text without numbers has flags 0 and prints nothing. The upper limit
  // also keeps the loop inside sides[].
  if (info.flags < 1 || info.flags > 4) return JX_CSS_PROP_UNSET;
  JX_CSS_NUMBER_INFO* sides[4] = {&info.top, &info.right, &info.bottom, &info.left};
  bool printed = false;
  for (uint32_t s = 0; s < info.flags; ++s) {
    Jx_XString side;
    if (!_ToStrCSSValueNumber(*sides[s], side, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0)) continue;
    // The blank goes only between sides that were printed, so a side the number printer refuses
    // leaves no double blank. Text already in out gets no blank after it.
    if (printed) out.Append(u" ", 1);
    out.Append(side);
    printed = true;
  }
  return printed ? JX_CSS_PROP_SET : JX_CSS_PROP_UNSET;
}

_enumCSSPropSet _ToStrCSSValuePadding(JX_CSS_PADDING_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                      unsigned short separator, int mode) {
  return _ToStrCSSValueMargin(info, out, sheet, sheetRef, separator, mode);
}
