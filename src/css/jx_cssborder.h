// Border values: a line (width, style, colour), a border of one to four
// comma-separated lines, the corner radii, and the keyword printers of line
// styles and box types. None of them uses a sheet.
#ifndef JX_CSSBORDER_H
#define JX_CSSBORDER_H

#include <cstddef>
#include <cstdint>

#include "css/jx_csscolor.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

// Line style codes; 0 when none was given, or "hidden".
enum : int32_t {
  JX_CSS_LINE_SOLID = 0x0001,
  JX_CSS_LINE_DOUBLE = 0x0002,
  JX_CSS_LINE_DOTTED = 0x0004,
  JX_CSS_LINE_DASHED = 0x0020,
  JX_CSS_LINE_GROOVE = 0x0100,
  JX_CSS_LINE_RIDGE = 0x0200,
  JX_CSS_LINE_INSET = 0x0300,
  JX_CSS_LINE_OUTSET = 0x0400,
  JX_CSS_LINE_NONE = 0x1000,
};

// 32 bytes, stored by value in declarations and sheet images.
struct JX_CSS_LINE_INFO {
  int32_t style;
  JX_CSS_LENGTH_INFO width;
  JX_CSS_COLOR_INFO color;
};
static_assert(sizeof(JX_CSS_LINE_INFO) == 32 && offsetof(JX_CSS_LINE_INFO, color) == 12);

// How many values a border was written with.
enum : int32_t {
  JX_CSS_BORDER_ONE = 0x1000,
  JX_CSS_BORDER_TWO = 0x2000,
  JX_CSS_BORDER_THREE = 0x3000,
  JX_CSS_BORDER_FOUR = 0x4000,
};

// 132 bytes: the layout, then top, right, bottom, left.
struct JX_CSS_BORDER_INFO {
  int32_t layout;
  JX_CSS_LINE_INFO sides[4];
};
static_assert(sizeof(JX_CSS_BORDER_INFO) == 132);

// 68 bytes. flags & 0xF: horizontal values given (1-4); flags & 0xF0: 0x10
// times the vertical values given. All eight radii are filled, each group in
// the order top-left, top-right, bottom-right, bottom-left.
struct JX_CSS_BORDERROUND_INFO {
  int32_t flags;
  JX_CSS_NUMBER_INFO horizontal[4];
  JX_CSS_NUMBER_INFO vertical[4];
};
static_assert(sizeof(JX_CSS_BORDERROUND_INFO) == 68);

// Clears the record, then reads the blank-separated items, lower-cased: the
// width first (it must carry a unit), a style keyword, a colour. An item
// after the style that is no colour refuses the whole value. Result 1 when
// a width, a style or a colour was found.
_enumCSSPropSet _ParseCSSValueLine(JX_CSS_LINE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                   unsigned short separator, int mode);
// Clears the record, then reads one to four comma-separated lines (more are
// ignored) and spreads them over the sides as CSS does. Result 1 when every
// line read; the sides read before a failing one stay.
_enumCSSPropSet _ParseCSSValueBorder(JX_CSS_BORDER_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
// Clears the record, then reads "h1 [h2 [h3 [h4]]] [/ v1 [v2 [v3 [v4]]]]".
// Every radius needs a unit and may not be negative ("normal" is no
// radius); without "/" the vertical radii copy the horizontal ones.
_enumCSSPropSet _ParseCSSValueBorderRound(JX_CSS_BORDERROUND_INFO& info, const Jx_XString& text, void* sheet,
                                          short sheetRef, unsigned short separator, int mode);

// Append "width style colour", each part that prints after a blank.
_enumCSSPropSet _ToStrCSSValueLine(JX_CSS_LINE_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                   unsigned short separator, int mode);
// Appends the lines that the layout names, joined by ",". Result 1 when
// something was printed.
_enumCSSPropSet _ToStrCSSValueBorder(JX_CSS_BORDER_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
// Appends "h1 h2 ..[/v1 v2 ..]" with as many values as were given.
_enumCSSPropSet _ToStrCSSValueBorderRound(JX_CSS_BORDERROUND_INFO& info, Jx_XString& out, void* sheet,
                                          short sheetRef, unsigned short separator, int mode);

// Replace out with the keyword of one line style code, or of a box type
// (1 "padding-box", 2 "border-box", 3 "content-box"); 0 for any other code.
_enumCSSPropSet _ToStrCSSValueLineStyle(unsigned int style, Jx_XString& out);
_enumCSSPropSet _ToStrCSSValueBoxType(unsigned int box, Jx_XString& out);

#endif  // JX_CSSBORDER_H
