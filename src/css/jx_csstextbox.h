// The small kinds that shape text and box spacing: text decoration, word
// wrap, word and letter spacing, line height, cursor, margin and padding.
#ifndef JX_CSSTEXTBOX_H
#define JX_CSSTEXTBOX_H

#include <cstdint>

#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

// All records are stored by value in declarations and sheet images; their
// layouts are fixed.

enum : uint32_t {
  JX_CSS_TEXTDECORATE_UNDERLINE = 0x1,
  JX_CSS_TEXTDECORATE_OVERLINE = 0x2,
  JX_CSS_TEXTDECORATE_LINETHROUGH = 0x4,
};
struct JX_CSS_TEXTDECORATE_INFO {
  uint32_t flags;
};
static_assert(sizeof(JX_CSS_TEXTDECORATE_INFO) == 4);

enum : int32_t {
  JX_CSS_WORDWRAP_NONE = 0,
  JX_CSS_WORDWRAP_CHAR = 0x2,  // also "wordbreak"
  JX_CSS_WORDWRAP_BOTH = 0x4,
  JX_CSS_WORDWRAP_ENGLISH = 0x8,
  JX_CSS_WORDWRAP_ELLIPSIS = 0x10,
};
struct JX_CSS_WORDWRAP_INFO {
  int32_t wrapFlags;
};
static_assert(sizeof(JX_CSS_WORDWRAP_INFO) == 4);

struct JX_CSS_WORDSPACE_INFO {
  uint32_t isNormal;  // 1 for "normal" (spacing then holds 0px)
  JX_CSS_NUMBER_INFO spacing;
};
static_assert(sizeof(JX_CSS_WORDSPACE_INFO) == 12);
using JX_CSS_LETTERSPACE_INFO = JX_CSS_WORDSPACE_INFO;

using JX_CSS_LINEHEIGHT_INFO = JX_CSS_NUMBER_INFO;

struct JX_CSS_CURSOR_INFO {
  uint32_t kind;        // 0: a named cursor
  int32_t cursorIndex;  // index in the named-cursor table, -1 for an unknown name
};
static_assert(sizeof(JX_CSS_CURSOR_INFO) == 8);

struct JX_CSS_MARGIN_INFO {
  uint32_t flags;  // how many values were given, 1 to 4
  JX_CSS_NUMBER_INFO top;
  JX_CSS_NUMBER_INFO right;
  JX_CSS_NUMBER_INFO bottom;
  JX_CSS_NUMBER_INFO left;
};
static_assert(sizeof(JX_CSS_MARGIN_INFO) == 36);
using JX_CSS_PADDING_INFO = JX_CSS_MARGIN_INFO;

// "underline", "overline", "line-through" in any case and order; "none"
// drops the words before it. Result 1 when a keyword was found.
_enumCSSPropSet _ParseCSSValueTextDecorate(JX_CSS_TEXTDECORATE_INFO& info, const Jx_XString& text, void* sheet,
                                           short sheetRef, unsigned short separator, int mode);
// With underline the output is replaced, otherwise appended to; the words
// end up blank-separated and the output trimmed.
_enumCSSPropSet _ToStrCSSValueTextDecorate(JX_CSS_TEXTDECORATE_INFO& info, Jx_XString& out, void* sheet,
                                           short sheetRef, unsigned short separator, int mode);

// Words compared on their first four letters: "both", "char", "engl(ish)",
// "elli(psis)", "none", "word(break)" (the same as "char").
_enumCSSPropSet _ParseCSSValueWordWrap(JX_CSS_WORDWRAP_INFO& info, const Jx_XString& text, void* sheet,
                                       short sheetRef, unsigned short separator, int mode);
// Replaces out with the keyword of a single value; a combination prints
// nothing (result 0).
_enumCSSPropSet _ToStrCSSValueWordWrap(JX_CSS_WORDWRAP_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                       unsigned short separator, int mode);

// "normal" (lower case) or a number with a unit.
_enumCSSPropSet _ParseCSSValueWordSpace(JX_CSS_WORDSPACE_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueLetterSpace(JX_CSS_LETTERSPACE_INFO& info, const Jx_XString& text, void* sheet,
                                          short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueWordSpace(JX_CSS_WORDSPACE_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueLetterSpace(JX_CSS_LETTERSPACE_INFO& info, Jx_XString& out, void* sheet,
                                          short sheetRef, unsigned short separator, int mode);

// A number as a length; "normal" is the number of type 4.
_enumCSSPropSet _ParseCSSValueLineHeight(JX_CSS_LINEHEIGHT_INFO& info, const Jx_XString& text, void* sheet,
                                         short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueLineHeight(JX_CSS_LINEHEIGHT_INFO& info, Jx_XString& out, void* sheet,
                                         short sheetRef, unsigned short separator, int mode);

// A cursor name in any case; an unknown name is kept as index -1 and still
// accepted.
_enumCSSPropSet _ParseCSSValueCursor(JX_CSS_CURSOR_INFO& info, const Jx_XString& text, void* sheet,
                                     short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueCursor(JX_CSS_CURSOR_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);

// One to four blank-separated numbers spread over the sides as in CSS.
// A text without numbers is accepted with flags 0. Padding refuses a number
// without a unit. Negative values are accepted.
_enumCSSPropSet _ParseCSSValueMargin(JX_CSS_MARGIN_INFO& info, const Jx_XString& text, void* sheet,
                                     short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValuePadding(JX_CSS_PADDING_INFO& info, const Jx_XString& text, void* sheet,
                                      short sheetRef, unsigned short separator, int mode);
// Append as many sides as were given (top, right, bottom, left).
_enumCSSPropSet _ToStrCSSValueMargin(JX_CSS_MARGIN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValuePadding(JX_CSS_PADDING_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                      unsigned short separator, int mode);

#endif  // JX_CSSTEXTBOX_H
