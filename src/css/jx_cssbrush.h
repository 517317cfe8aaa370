// Brushes and fill styles: a colour, a gradient, or one of each.
#ifndef JX_CSSBRUSH_H
#define JX_CSSBRUSH_H

#include <cstddef>
#include <cstdint>

#include "css/jx_csscolor.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssvalue.h"

enum : int32_t {
  JX_CSS_BRUSH_COLOR = 0x1,
  JX_CSS_BRUSH_GRADIENT = 0x2,
};

// 232 bytes.
struct JX_CSS_BRUSH_INFO {
  int32_t flags;  // JX_CSS_BRUSH_*
  JX_CSS_COLOR_INFO color;
  JX_CSS_GRADIENT_INFO gradient;
};
static_assert(sizeof(JX_CSS_BRUSH_INFO) == 232 && offsetof(JX_CSS_BRUSH_INFO, gradient) == 24);

// 248 bytes.
struct JX_CSS_FILLSTYLE_INFO {
  int32_t flags;  // JX_CSS_BRUSH_*: what the value brought
  JX_CSS_BRUSH_INFO brush;
  uint8_t reserved[8];
};
static_assert(sizeof(JX_CSS_FILLSTYLE_INFO) == 248 && offsetof(JX_CSS_FILLSTYLE_INFO, brush) == 8);

// Adds one colour (while the brush has none) or one gradient (while it has
// none) to the brush. url(...) and texts of two characters or fewer are
// refused.
_enumCSSPropSet _ParseCSSValueBrush(JX_CSS_BRUSH_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);
// Replaces out with the gradient, then appends the colour after a blank.
_enumCSSPropSet _ToStrCSSValueBrush(JX_CSS_BRUSH_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                    unsigned short separator, int mode);

// A colour, a gradient or both, in either order; the record is cleared
// first. Items before the first colour or gradient must be one; items after
// it that are neither are ignored.
_enumCSSPropSet _ParseCSSValueFillStyle(JX_CSS_FILLSTYLE_INFO& info, const Jx_XString& text, void* sheet,
                                        short sheetRef, unsigned short separator, int mode);

#endif  // JX_CSSBRUSH_H
