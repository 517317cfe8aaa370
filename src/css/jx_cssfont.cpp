#include "css/jx_cssfont.h"

#include <string>

#include "basic/jx_array.h"
#include "css/jx_cssdata.h"
#include "css/jx_csskeyword.h"
#include "css/jx_cssstore.h"

namespace {

bool StartsNumber(const Jx_XString& s) {
  if (s.IsEmpty()) return false;
  char16_t c = s.GetAt(0);
  return (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-';
}

bool Is(const Jx_XString& token, int keyword) {
  return _CSSKeywordIs(token.GetData(), token.GetLength(), keyword) != 0;
}

// "100" to "900": the weight's number 1 to 9, else 0.
int WeightNumber(const Jx_XString& token) {
  if (token.GetLength() != 3) return 0;
  for (int w = 1; w <= 9; ++w)
    if (Is(token, JX_CSSKW_W100 + w - 1)) return w;
  return 0;
}

// The weight word of weightFlags, or null.
const char16_t* WeightWord(uint32_t flags) {
  if ((flags & JX_CSS_FONTWEIGHT_NORMAL) == JX_CSS_FONTWEIGHT_NORMAL) return _CSSKeywords[JX_CSSKW_NORMAL];
  if ((flags & JX_CSS_FONTWEIGHT_BOLD) == JX_CSS_FONTWEIGHT_BOLD) return _CSSKeywords[JX_CSSKW_BOLD];
  for (int w = 0; w < 9; ++w)
    if (flags & (JX_CSS_FONTWEIGHT_100 << w)) return _CSSKeywords[JX_CSSKW_W100 + w];
  return nullptr;
}

const char16_t* FontStyleWord(uint32_t flags) {
  return _CSSKeywords[(flags & JX_CSS_FONTWEIGHT_ITALIC) ? JX_CSSKW_ITALIC : JX_CSSKW_NORMAL];
}

// Appends text, after one blank when out already holds text.
void AppendPart(Jx_XString& out, const char16_t* text) {
  if (!text || !*text) return;
  _StrAdd(out, text, u' ');
}

// The splitters keep only double-quoted runs together, and a family name
// is written in single quotes as often ('DejaVu Sans'). A single-quoted run
// that stands as a whole name (it begins a token or a list item and ends
// one) is made double-quoted; an apostrophe inside a name stays as it is.
Jx_XString DoubleQuoteNames(const Jx_XString& value) {
  std::u16string text(value.View());
  auto bounds = [&](size_t i) { return i >= text.size() || text[i] == u' ' || text[i] == u','; };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') {
      const size_t close = text.find(u'"', i + 1);
      if (close == std::u16string::npos) break;
      i = close;
      continue;
    }
    if (text[i] != u'\'' || (i > 0 && !bounds(i - 1))) continue;
    const size_t close = text.find(u'\'', i + 1);
    if (close == std::u16string::npos) break;
    if (!bounds(close + 1) || text.find(u'"', i + 1) < close) continue;
    text[i] = text[close] = u'"';
    i = close;
  }
  return Jx_XString(text.data(), static_cast<int>(text.size()));
}

// Stores the family token: the joined list in the sheet's pool or in the
// record, and its last name as the face name.
void StoreFamily(JX_CSS_FONT_INFO& info, const Jx_XString& token, Jx_CSSData* sheet, short sheetRef) {
  Jx_XStrArray names;
  names.Parse(token.GetData(), u",", u'\\', 0, 1, 1, 1, 0);
  Jx_XString joined;
  Jx_XString last;
  const bool quote = sheetRef == JX_CSS_SHEETREF_NONE;
  for (int i = 0; i < names.GetSize(); ++i) {
    if (names[i].IsEmpty()) continue;
    if (!joined.IsEmpty()) joined.Append(u",", 1);
    if (quote) joined.Append(u"\"", 1);
    joined.Append(names[i]);
    if (quote) joined.Append(u"\"", 1);
    last = names[i];
  }
  info.sheetRef = sheetRef;
  info.faceName = last;
  if (sheet)
    info.familyIndex = sheet->AddFontName(joined.GetData(), joined.GetLength());
  else
    info.familyList = joined;
}

}  // namespace

_enumCSSPropSet _ParseCSSValueFont(JX_CSS_FONT_INFO& info, const Jx_XString& text, void* sheetArg, short sheetRef,
                                   unsigned short, int) {
  Jx_CSSData* sheet = static_cast<Jx_CSSData*>(sheetArg);
  info.sheetRef = 0;
  info.familyIndex = -1;
  if ((!sheet && sheetRef != JX_CSS_SHEETREF_NONE) || sheetRef < JX_CSS_SHEETREF_INLINE0) return JX_CSS_PROP_UNSET;
  if (text.IsEmpty()) return JX_CSS_PROP_UNSET;

  // Blanks around "," and "/" go, so that a list or a size/line-height pair
  // is one token.
  Jx_XString value(text);
  for (const auto& [from, to] : {std::pair{u"  ", u" "}, {u", ", u","}, {u" ,", u","}, {u" /", u"/"},
                                 {u"/ ", u"/"}})
    value.Replace(from, to);
  value = DoubleQuoteNames(value);
  Jx_XStrArray tokens;
  // Quotes stay on the tokens: the family list loses them name by name when
  // it is split at its commas ("A B","C D" would otherwise lose the outer
  // pair only).
  tokens.Parse(value.GetData(), u" ", u'\\', 0, 1, 1, 0, 0);
  if (tokens.GetSize() <= 0) return JX_CSS_PROP_UNSET;

  info.styleMask = 0;
  info.weightFlags = 0;
  info.size.type = JX_CSS_NUMTYPE_NONE;
  info.lineHeight.type = JX_CSS_NUMTYPE_NORMAL;
  info.lineHeight.unit = JX_CSS_UNIT_NORMAL;
  bool styleOpen = true, weightOpen = true, sizePending = true, familyPending = true;

  for (int i = 0; i < tokens.GetSize(); ++i) {
    const Jx_XString& token = tokens[i];
    if (token.IsEmpty()) continue;
    if (styleOpen) {
      if (!sizePending) {
        // Until a style keyword is seen, each token after the size may be
        // the family again (the last one wins).
        familyPending = true;
      } else if (token.GetLength() == 6) {
        if (Is(token, JX_CSSKW_NORMAL)) {
          styleOpen = false;
          continue;
        }
        if (_CSSKeywordIsPair(token.GetData(), 6, JX_CSSKW_ITALIC)) {
          info.weightFlags |= JX_CSS_FONTWEIGHT_ITALIC;
          info.styleMask |= JX_CSS_FONTSTYLE_ITALIC;
          styleOpen = false;
          continue;
        }
      }
    }
    if (weightOpen) {
      int w = 0;
      if (token.GetLength() == 6 && Is(token, JX_CSSKW_NORMAL)) {
        info.weightFlags |= JX_CSS_FONTWEIGHT_NORMAL;
        info.styleMask |= JX_CSS_FONTSTYLE_NORMAL;
        weightOpen = false;
        continue;
      }
      if (_CSSKeywordIsPair(token.GetData(), token.GetLength(), JX_CSSKW_BOLD)) {
        info.weightFlags |= JX_CSS_FONTWEIGHT_BOLD;
        info.styleMask |= JX_CSS_FONTSTYLE_BOLD;
        weightOpen = false;
        continue;
      }
      if ((w = WeightNumber(token)) != 0) {
        info.weightFlags |= JX_CSS_FONTWEIGHT_100 << (w - 1);
        info.styleMask |= static_cast<uint16_t>(JX_CSS_FONTSTYLE_W100 << (w - 1));
        weightOpen = false;
        continue;
      }
    }
    if (sizePending && familyPending) {
      Jx_XString first = token;
      if (token.Find(u'/') >= 0) {
        Jx_XStrArray pieces;
        pieces.Parse(token.GetData(), u"/", u'\\', 0, 0, 1, 1, 0);
        first = pieces.GetSize() > 0 ? pieces[0] : Jx_XString();
        if (pieces.GetSize() > 1 && StartsNumber(pieces[1]))
          _ParseCSSValueLength(info.lineHeight, pieces[1], sheet, sheetRef, 0, 0);
      }
      if (StartsNumber(first)) {
        _ParseCSSValueLength(info.size, first, sheet, sheetRef, 0, 0);
        sizePending = false;
        continue;
      }
    }
    if (familyPending) {
      StoreFamily(info, token, sheet, sheetRef);
      familyPending = false;
    }
  }

  if (sizePending || familyPending) {
    info.sheetRef = -1;
    info.familyIndex = -1;
    return JX_CSS_PROP_UNSET;
  }
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueFont(Jx_PlatformGlobal* host, JX_CSS_FONT_INFO& info, Jx_XString& out,
                                   void* sheetArg, short sheetRef, unsigned short, int) {
  Jx_CSSData* sheet = static_cast<Jx_CSSData*>(sheetArg);
  if (sheetRef == JX_CSS_SHEETREF_NOSHEET) sheetRef = info.sheetRef;

  // The family first: without it nothing is printed.
  Jx_XString family;
  if (sheet) {
    const char16_t* name = sheet->GetFontName(info.familyIndex);
    if (!name) return JX_CSS_PROP_UNSET;
    family = name;
  } else if (info.familyList.HasBlock()) {
    family = info.familyList;
  } else {
    Jx_CSSStore* store = Jx_CSSStore::Of(host);
    if (!store) return JX_CSS_PROP_UNSET;
    int index = info.familyIndex;
    family = store->GetCSSFontName(index, sheetRef, 0);
    if (!family.HasBlock()) return JX_CSS_PROP_UNSET;
  }

  // The list of a record without a sheet keeps its names in quotes; the
  // output quotes the whole list once.
  family.Replace(u"\"", u"");

  AppendPart(out, FontStyleWord(info.weightFlags));
  AppendPart(out, WeightWord(info.weightFlags));
  Jx_XString number;
  if (_ToStrCSSValueNumber(info.size, number, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET)
    AppendPart(out, number.GetData());
  Jx_XString lineHeight;
  if (info.lineHeight.type == JX_CSS_NUMTYPE_NORMAL)
    lineHeight = _CSSKeywords[JX_CSSKW_NORMAL];
  else
    _ToStrCSSValueNumber(info.lineHeight, lineHeight, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  if (!lineHeight.IsEmpty()) _StrAdd(out, lineHeight.GetData(), u'/');
  if (!out.IsEmpty()) out.Append(u" ", 1);
  out.Append(u"\"", 1);
  out.Append(family);
  out.Append(u"\"", 1);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueFontStyle(JX_CSS_FONT_INFO& info, Jx_XString& out) {
  out.Append(FontStyleWord(info.weightFlags));
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueFontWeight(JX_CSS_FONT_INFO& info, Jx_XString& out) {
  if (const char16_t* word = WeightWord(info.weightFlags)) out.Append(word);
  return JX_CSS_PROP_SET;
}

_enumCSSPropSet _ToStrCSSValueFontLineHeight(JX_CSS_FONT_INFO& info, Jx_XString& out) {
  if (info.lineHeight.type == JX_CSS_NUMTYPE_NORMAL) {
    out.Append(_CSSKeywords[JX_CSSKW_NORMAL]);
    return JX_CSS_PROP_SET;
  }
  return _ToStrCSSValueNumber(info.lineHeight, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
}
