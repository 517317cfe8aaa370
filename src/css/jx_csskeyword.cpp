/*
 * Holds the table of CSS keywords and compares text with its entries by position. The strictest
 * test wants the exact spelling, the pair test also takes the entry's neighbour in the other case,
 * and the last ignores case altogether.
 */
#include "css/jx_csskeyword.h"

#include "basic/jx_xstring.h"

// Indexed by the JX_CSSKW_ constants, so both must keep the same order. Case twins must stay
// adjacent for _CSSKeywordIsPair.
const char16_t* const _CSSKeywords[JX_CSSKW_COUNT] = {
    u"RGB", u"rgb", u"HSL", u"hsl",
    u"URL", u"url", u"IMAGE", u"image", u"GRADIENT", u"gradient", u"THEME://", u"theme://",
    u"italic", u"ITALIC", u"oblique", u"OBLIQUE", u"bold", u"BOLD",
    u"100", u"200", u"300", u"400", u"500", u"600", u"700", u"800", u"900",
    u"linear-gradient", u"LINEAR-GRADIENT", u"radial-gradient", u"RADIAL-GRADIENT", u"repeating-", u"REPEATING-",
    u"to",
    u"top", u"TOP", u"left", u"LEFT", u"right", u"RIGHT", u"bottom", u"BOTTOM", u"center", u"CENTER",
    u"middle", u"MIDDLE", u"adjust", u"sub", u"super", u"baseline", u"texttop", u"textbottom",
    u"circle", u"CIRCLE", u"ellipse", u"ELLIPSE", u"at", u"closest", u"farthest", u"side", u"corner",
    u"no-repeat", u"repeat", u"repeat-x", u"repeat-y", u"auto", u"cover", u"contain", u"stretch",
    u"clientonly", u"border-box", u"padding-box", u"content-box",
    u"none", u"solid", u"dotted", u"dashed", u"hidden", u"double", u"groove", u"ridge", u"inset", u"outset",
    u"none", u"linebreak", u"wordbreak", u"char", u"both", u"english", u"ellipsis",
    u"underline", u"overline", u"line-through",
    u"normal", u"NORMAL",
    u"%", u"px", u"PX", u"pt", u"PT", u"deg", u"DEG", u"rad", u"RAD",
};

int _CSSKeywordIs(const char16_t* text, int length, int keyword) {
  if (!text || length < 0 || keyword < 0 || keyword >= JX_CSSKW_COUNT) return 0;
  const char16_t* kw = _CSSKeywords[keyword];
  int i = 0;
  for (; i < length; ++i)
    if (kw[i] == 0 || kw[i] != text[i]) return 0;
  // The keyword must end here too: "ur" is no match for "url".
  return kw[i] == 0 ? 1 : 0;
}

int _CSSKeywordIsPair(const char16_t* text, int length, int keyword) {
  if (keyword < 0 || keyword >= JX_CSSKW_COUNT) return 0;
  if (_CSSKeywordIs(text, length, keyword)) return 1;
  // The twin stands right before or after the entry and differs only in case.
  for (int twin : {keyword - 1, keyword + 1}) {
    // The first and last entries have a neighbour on one side only.
    if (twin < 0 || twin >= JX_CSSKW_COUNT) continue;
    // Mixed case such as "Url" equals neither twin and is refused.
    if (jx_strcmpX(_CSSKeywords[twin], _CSSKeywords[keyword]) != 0 &&
        jx_stricmpX(_CSSKeywords[twin], _CSSKeywords[keyword]) == 0)
      return _CSSKeywordIs(text, length, twin);
  }
  return 0;
}

// Takes mixed case as well; the keyword is not range-checked here, so it must be a valid table
// position.
bool JxCssKeywordNoCase(const Jx_XString& text, int keyword) {
  return jx_stricmpX(text.GetData(), _CSSKeywords[keyword]) == 0;
}
