// Shadow and box-shadow values: "[inset] x y [blur [spread]] [colour]", with
// "inset" anywhere, or "none".
#ifndef JX_CSSSHADOW_H
#define JX_CSSSHADOW_H

#include <cstddef>
#include <cstdint>

#include "css/jx_csscolor.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

// 64 bytes, little-endian, stored by value in declarations and sheet images.
struct JX_CSS_SHADOW_INFO {
  int32_t enabled;  // 1 when a shadow was given, 0 for "none" or an empty value
  JX_CSS_NUMBER_INFO blur;
  uint8_t inset;  // 1 for an inner shadow
  uint8_t reserved[3];
  JX_CSS_NUMBER_INFO spread;
  JX_CSS_POINT_INFO offset;
  JX_CSS_COLOR_INFO color;
};
static_assert(sizeof(JX_CSS_SHADOW_INFO) == 64);
static_assert(offsetof(JX_CSS_SHADOW_INFO, blur) == 4 && offsetof(JX_CSS_SHADOW_INFO, inset) == 12 &&
              offsetof(JX_CSS_SHADOW_INFO, spread) == 16 && offsetof(JX_CSS_SHADOW_INFO, offset) == 24 &&
              offsetof(JX_CSS_SHADOW_INFO, color) == 44);

struct JX_CSS_BOXSHADOW_INFO {
  JX_CSS_SHADOW_INFO shadow;
};
static_assert(sizeof(JX_CSS_BOXSHADOW_INFO) == 64);

// Clears the record, then reads the items (lower-cased): both offsets must
// carry a unit; up to two lengths follow; a colour ends the shadow, and a
// missing blur or spread then becomes 0px. A value that begins with its
// colour, or has two colours, is refused. "none" and texts of one or two
// characters give enabled 0 and result 1.
_enumCSSPropSet _ParseCSSValueShadow(JX_CSS_SHADOW_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
_enumCSSPropSet _ParseCSSValueBoxShadow(JX_CSS_BOXSHADOW_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);

// Append "inset", the offset, blur, spread and colour that are set, blank
// separated (after a blank when out already holds text). Result 1 when text
// was produced; "none" prints nothing.
_enumCSSPropSet _ToStrCSSValueShadow(JX_CSS_SHADOW_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);
_enumCSSPropSet _ToStrCSSValueBoxShadow(JX_CSS_BOXSHADOW_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                        unsigned short separator, int mode);

#endif  // JX_CSSSHADOW_H
