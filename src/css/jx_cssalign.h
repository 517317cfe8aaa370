// Alignment values of text-align, vertical-align, icon-position and the
// title alignment of controls: one record, one parser and one printer,
// driven by the kind in the low four bits of the mode.
#ifndef JX_CSSALIGN_H
#define JX_CSSALIGN_H

#include <cstdint>

#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

// Modes (low four bits): the kind of alignment. Any other value reads the
// title keywords and sets no kind bit.
enum : int {
  JX_CSS_ALIGN_TEXT = 0x1,
  JX_CSS_ALIGN_VERT = 0x2,
  JX_CSS_ALIGN_ICON = 0x4,
  JX_CSS_ALIGN_TITLE = 0x8,
  // alignKinds of a title: which of the two keywords came first.
  JX_CSS_ALIGN_HORZ_FIRST = 0x100,
  JX_CSS_ALIGN_VERT_FIRST = 0x200,
};

// horizontal: 0 left; bits 0x1 center, 0x2 right, 0x10 adjust.
// vertical: 0 top; bits 0x100 middle, 0x200 bottom, 0x400 texttop,
// 0x800 textbottom; the field 0x3000 is 0x1000 baseline, 0x2000 sub,
// 0x3000 super. -1 in either means "not given" (icon kind).
enum : int16_t {
  JX_CSS_HALIGN_CENTER = 0x1,
  JX_CSS_HALIGN_RIGHT = 0x2,
  JX_CSS_HALIGN_ADJUST = 0x10,
  JX_CSS_VALIGN_MIDDLE = 0x100,
  JX_CSS_VALIGN_BOTTOM = 0x200,
  JX_CSS_VALIGN_TEXTTOP = 0x400,
  JX_CSS_VALIGN_TEXTBOTTOM = 0x800,
  JX_CSS_VALIGN_BASELINE = 0x1000,
  JX_CSS_VALIGN_SUB = 0x2000,
  JX_CSS_VALIGN_SUPER = 0x3000,
  JX_CSS_VALIGN_FIELD = 0x3000,
};

// 8 bytes, stored by value in declarations and sheet images.
struct JX_CSS_ALIGN_INFO {
  int32_t alignKinds;  // the kind's bit, plus the order bits of a title
  int16_t horizontal;
  int16_t vertical;
};
static_assert(sizeof(JX_CSS_ALIGN_INFO) == 8);

struct JX_CSS_TEXTALIGN_INFO {
  JX_CSS_ALIGN_INFO align;
};
struct JX_CSS_TITLALIGN_INFO {
  JX_CSS_ALIGN_INFO align;
};
struct JX_CSS_ICONALIGN_INFO {
  JX_CSS_ALIGN_INFO align;
};

// Marker in the first 32-bit word of a vertical alignment that holds a
// number; no keyword form sets it (alignKinds is 2 there).
constexpr uint32_t JX_CSS_VERTALIGN_NUMBER = 0x1000;

// A keyword alignment, or a number whose first word carries the marker.
struct JX_CSS_VERTALIGN_INFO {
  union {
    JX_CSS_ALIGN_INFO align;
    JX_CSS_NUMBER_INFO number;
  };
  bool IsNumber() const;
};
static_assert(sizeof(JX_CSS_VERTALIGN_INFO) == 8);

// Clears the record (the icon kind: alignKinds 0, both sides -1), then reads
// the blank-separated words, lower-cased; words that are not keywords of the
// kind are skipped. Result 1 when a keyword was found.
_enumCSSPropSet _ParseCSSValueAlign(JX_CSS_ALIGN_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueTextAlign(JX_CSS_TEXTALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueTitlAlign(JX_CSS_TITLALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueIconAlign(JX_CSS_ICONALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);
// A number (as a length, "normal" included) takes the numeric form;
// anything else is read as vertical keywords.
_enumCSSPropSet _ParseCSSValueVertAlign(JX_CSS_VERTALIGN_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);

// Append the keywords of the kind the mode selects: the horizontal word(s)
// first, or the vertical ones first for a title whose vertical keyword was
// written first. Result 1 when text was produced.
_enumCSSPropSet _ToStrCSSValueAlign(JX_CSS_ALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueTextAlign(JX_CSS_TEXTALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueTitlAlign(JX_CSS_TITLALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueIconAlign(JX_CSS_ICONALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);
// The numeric form replaces out through the number printer; the keyword
// form appends as _ToStrCSSValueAlign with mode 2.
_enumCSSPropSet _ToStrCSSValueVertAlign(JX_CSS_VERTALIGN_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);

// Packed alignment codes of text nodes: bits 2-3 give "left", "center",
// "right" or "left"; bits 0-1 give "top", "middle", "bottom" or "middle".
// Append the word; result 1.
_enumCSSPropSet _ToStrCSSValueTextAlignDefault(unsigned int code, Jx_XString& out, void* sheet, short sheetRef,
                                               unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueVertAlignDefault(unsigned int code, Jx_XString& out, void* sheet, short sheetRef,
                                               unsigned short separator, int mode);

#endif  // JX_CSSALIGN_H
