// The background shorthand ("red url(a.png) no-repeat center top/50%
// padding-box") and the edge value (an image with its stretch point).
#ifndef JX_CSSBACKGROUND_H
#define JX_CSSBACKGROUND_H

#include <cstddef>
#include <cstdint>

#include "css/jx_cssbgpos.h"
#include "css/jx_cssbrush.h"
#include "css/jx_cssimage.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

class Jx_PlatformGlobal;

enum : uint32_t {
  JX_CSS_BACKGROUND_COLOR = 0x1,
  JX_CSS_BACKGROUND_GRADIENT = 0x2,
  JX_CSS_BACKGROUND_IMAGE = 0x8,
};

enum : int32_t {
  JX_CSS_REPEAT_NONE = 0,
  JX_CSS_REPEAT_X = 1,
  JX_CSS_REPEAT_Y = 2,
  JX_CSS_REPEAT_BOTH = 3,
  JX_CSS_REPEAT_NO = 4,
  JX_CSS_REPEAT_STRETCH = 0x3000,
};

enum : int32_t {
  JX_CSS_BOX_NONE = 0,
  JX_CSS_BOX_PADDING = 1,
  JX_CSS_BOX_BORDER = 2,
  JX_CSS_BOX_CONTENT = 3,
};

// 336 bytes.
struct JX_CSS_BACKGROUND_INFO {
  uint32_t flags;  // JX_CSS_BACKGROUND_*
  int32_t repeat;  // JX_CSS_REPEAT_*
  uint8_t reserved1[4];
  JX_CSS_BGPOS_INFO position;
  JX_CSS_POINT_INFO imagePoint;  // filled by other code; printed after the image
  JX_CSS_IMAGE_INFO image;
  JX_CSS_BRUSH_INFO brush;
  int32_t originBox;  // JX_CSS_BOX_*
  int32_t clipBox;
  uint8_t reserved2[8];
};
static_assert(sizeof(JX_CSS_BACKGROUND_INFO) == 336);
static_assert(offsetof(JX_CSS_BACKGROUND_INFO, position) == 12 &&
              offsetof(JX_CSS_BACKGROUND_INFO, imagePoint) == 52 && offsetof(JX_CSS_BACKGROUND_INFO, image) == 72 &&
              offsetof(JX_CSS_BACKGROUND_INFO, brush) == 88 && offsetof(JX_CSS_BACKGROUND_INFO, originBox) == 320);

enum : int32_t {
  JX_CSS_BGEDGE_IMAGE = 0x3000,
  JX_CSS_BGEDGE_NONE = 0x10000000,
};

// 48 bytes.
struct JX_CSS_BGEDGE_INFO {
  int32_t flags;  // JX_CSS_BGEDGE_*
  uint8_t reserved1[4];
  JX_CSS_IMAGE_INFO image;
  JX_CSS_POINT_INFO edgePoint;  // the stretch point, "x,y" with units
  uint8_t reserved2[4];
};
static_assert(sizeof(JX_CSS_BGEDGE_INFO) == 48 && offsetof(JX_CSS_BGEDGE_INFO, edgePoint) == 24);

// The record is cleared first. Result 0 unless a colour, a gradient, an
// image or a box keyword was found.
_enumCSSPropSet _ParseCSSValueBackground(JX_CSS_BACKGROUND_INFO& info, const Jx_XString& text, void* sheet,
                                         short sheetRef, unsigned short separator, int mode);
// "url(a.png) 5px,5px" or "none"; the record is cleared first. A stretch
// point without units is refused.
_enumCSSPropSet _ParseCSSValueBgEdge(JX_CSS_BGEDGE_INFO& info, const Jx_XString& text, void* sheet, short sheetRef,
                                     unsigned short separator, int mode);

// Appends brush, image, image point, repeat and position (the boxes are not
// printed), blank separated.
_enumCSSPropSet _ToStrCSSValueBackground(Jx_PlatformGlobal* host, JX_CSS_BACKGROUND_INFO& info, Jx_XString& out,
                                         void* sheet, short sheetRef, unsigned short separator, int mode);
// One named part: "background-color" appends the brush colour. Result 1 for
// any name once the record is set.
_enumCSSPropSet _ToStrCSSSubValueBackground(Jx_PlatformGlobal* host, JX_CSS_BACKGROUND_INFO& info,
                                            Jx_XString& subName, Jx_XString& out, void* sheet, short sheetRef,
                                            unsigned short separator, int mode);
// Replaces out with the repeat keyword; 0 for an unknown code.
_enumCSSPropSet _ToStrCSSValueBackgroundRepeatStyle(unsigned int repeat, Jx_XString& out);
// Appends image, "none" and the stretch point. Result 1 when out is not empty.
_enumCSSPropSet _ToStrCSSValueBgEdge(Jx_PlatformGlobal* host, JX_CSS_BGEDGE_INFO& info, Jx_XString& out,
                                     void* sheet, short sheetRef, unsigned short separator, int mode);

#endif  // JX_CSSBACKGROUND_H
