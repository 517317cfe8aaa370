// Font values: the "font" shorthand "[style] [weight] size[/line-height]
// family[,family...]", its record and printers.
//
// The family list lives in the font-name pool of the sheet it was parsed
// with (the record keeps the pool index), or, parsed without a sheet under
// JX_CSS_SHEETREF_NONE, in the record itself with each name in double quotes.
#ifndef JX_CSSFONT_H
#define JX_CSSFONT_H

#include <cstddef>
#include <cstdint>

#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

class Jx_PlatformGlobal;

// styleMask: one bit per weight, and italic. The text engine takes it as the
// font's style.
enum : uint16_t {
  JX_CSS_FONTSTYLE_W100 = 0x0002,  // "100"; each next weight the next bit, to 0x0200 "900"
  JX_CSS_FONTSTYLE_NORMAL = 0x0010,
  JX_CSS_FONTSTYLE_BOLD = 0x0080,
  JX_CSS_FONTSTYLE_ITALIC = 0x0400,
};

// weightFlags: the weight as written.
enum : uint32_t {
  JX_CSS_FONTWEIGHT_100 = 0x001,  // each next weight the next bit, to 0x100 "900"
  JX_CSS_FONTWEIGHT_ITALIC = 0x200,
  JX_CSS_FONTWEIGHT_KEYWORD = 0x1000,
  JX_CSS_FONTWEIGHT_NORMAL = 0x1008,
  JX_CSS_FONTWEIGHT_BOLD = 0x1040,
};

// 48 bytes, stored by value in declarations and sheet images. The two
// strings belong to the record; inside a flat image they are empty and the
// family is read through familyIndex.
struct JX_CSS_FONT_INFO {
  uint16_t styleMask;
  int16_t sheetRef;        // where the family list was stored; -1 after a failed parse
  uint32_t reserved;
  Jx_XString faceName;     // the last family name
  Jx_XString familyList;   // the whole list, only when parsed without a sheet
  int32_t familyIndex;     // index in the sheet's font-name pool, -1 for none
  uint32_t weightFlags;
  JX_CSS_LENGTH_INFO size;
  JX_CSS_LENGTH_INFO lineHeight;  // type and unit 4: "normal"
};
static_assert(sizeof(JX_CSS_FONT_INFO) == 48);
static_assert(offsetof(JX_CSS_FONT_INFO, faceName) == 8 && offsetof(JX_CSS_FONT_INFO, familyList) == 16 &&
              offsetof(JX_CSS_FONT_INFO, familyIndex) == 24 && offsetof(JX_CSS_FONT_INFO, size) == 32 &&
              offsetof(JX_CSS_FONT_INFO, lineHeight) == 40);

// Reads the shorthand. `sheet` is the Jx_CSSData whose font-name pool takes
// the family list; without one only JX_CSS_SHEETREF_NONE is accepted.
// Result 1 when a size and a family were found. A failed parse may leave the
// style, weight and lengths partly set, with sheetRef and familyIndex -1.
_enumCSSPropSet _ParseCSSValueFont(JX_CSS_FONT_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                   unsigned short separator, int mode);
// Appends "style weight size/line-height "family"". The family comes from
// `sheet`'s pool, the record's own list, or the host's pools (the host of
// the current script context when `host` is null). Result 0, and nothing
// appended, when the family cannot be found.
_enumCSSPropSet _ToStrCSSValueFont(Jx_PlatformGlobal* host, JX_CSS_FONT_INFO& info, Jx_XString& out, void* sheet,
                                   short sheetRef, unsigned short separator, int mode);

// One part each, appended without separator: "italic" or "normal"; the
// weight word (or nothing); the line height ("normal" is appended, a number
// replaces out, with the number printer's result).
_enumCSSPropSet _ToStrCSSValueFontStyle(JX_CSS_FONT_INFO& info, Jx_XString& out);
_enumCSSPropSet _ToStrCSSValueFontWeight(JX_CSS_FONT_INFO& info, Jx_XString& out);
_enumCSSPropSet _ToStrCSSValueFontLineHeight(JX_CSS_FONT_INFO& info, Jx_XString& out);

#endif  // JX_CSSFONT_H
