// Linear and radial gradients with their colour stops:
// "[repeating-]linear-gradient(to right | 45deg, red, blue 80%)",
// "radial-gradient(circle closest-side at 30% 40%, red, blue)".
#ifndef JX_CSSGRADIENT_H
#define JX_CSSGRADIENT_H

#include <cstddef>
#include <cstdint>

#include "css/jx_cssbgpos.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssvalue.h"

enum : int32_t {
  JX_CSS_STOPPOS_NONE = 0,    // colour only
  JX_CSS_STOPPOS_NUMBER = 1,  // position.point.x
  JX_CSS_STOPPOS_POINT = 2,   // position.point
  JX_CSS_STOPPOS_ANGLE = 4,   // position.number
  JX_CSS_STOPPOS_BOX = 5,     // position.box
};

// One colour stop; 64 bytes.
struct JX_CSS_GRADIENTELEM_INFO {
  int32_t posKind;  // JX_CSS_STOPPOS_*
  union {
    JX_CSS_POINT_INFO point;    // flags 1 x, 2 y, 3 both
    JX_CSS_NUMBER_INFO number;
    JX_CSS_BGPOS_INFO box;
  } position;
  JX_CSS_COLOR_INFO color;
};
static_assert(sizeof(JX_CSS_GRADIENTELEM_INFO) == 64);
static_assert(offsetof(JX_CSS_GRADIENTELEM_INFO, color) == 44);

enum : int32_t {
  JX_CSS_GRADIENT_LINEAR = 0x0001,
  JX_CSS_GRADIENT_RADIAL = 0x0002,
  JX_CSS_GRADIENT_REPEATING = 0x0010,
  JX_CSS_GRADIENT_MIDDLE_ONE = 0x0040,
  JX_CSS_GRADIENT_MIDDLE_ARRAY = 0x0080,
  JX_CSS_GRADIENT_SHAPE = 0x1000,  // `extra.shape` holds the angle, centre and size
  // linear
  JX_CSS_GRADIENT_TOP = 0x0100,
  JX_CSS_GRADIENT_LEFT = 0x0200,
  JX_CSS_GRADIENT_BOTTOM = 0x0400,
  JX_CSS_GRADIENT_RIGHT = 0x0800,
  JX_CSS_GRADIENT_ANGLE = 0x2000,
  // radial
  JX_CSS_GRADIENT_SIDE = 0x0100,
  JX_CSS_GRADIENT_CORNER = 0x0200,
  JX_CSS_GRADIENT_CLOSEST = 0x0400,
  JX_CSS_GRADIENT_FARTHEST = 0x0800,
  JX_CSS_GRADIENT_CIRCLE = 0x4000,
  JX_CSS_GRADIENT_ELLIPSE = 0x8000,
  JX_CSS_GRADIENT_SHAPE_MASK = 0xC000,
  JX_CSS_GRADIENT_DIRECTION_MASK = 0x0F00,
};

// A radial centre or size: a box position without its size part.
struct JX_CSS_GRADIENTPOS_INFO {
  int32_t flags;  // JX_CSS_BGPOS_*; 0 when not given
  JX_CSS_NUMBER_INFO x;
  JX_CSS_NUMBER_INFO y;
};
static_assert(sizeof(JX_CSS_GRADIENTPOS_INFO) == 20);

// The angle, centre and size that the first item of a gradient gave.
struct JX_CSS_GRADIENTSHAPE_INFO {
  JX_CSS_NUMBER_INFO angle;         // linear, with JX_CSS_GRADIENT_ANGLE
  JX_CSS_GRADIENTPOS_INFO centre;   // radial "at" position
  JX_CSS_GRADIENTPOS_INFO size;     // radial explicit size
};
static_assert(sizeof(JX_CSS_GRADIENTSHAPE_INFO) == 48);

// A gradient; 208 bytes, stored by value (flat sheet images included). The
// position slots of `start` and `end` carry the gradient line's presets
// until a stop's parse overwrites them. The angle, centre and size as
// written are kept apart, in `shape`, which no stop parse touches, and
// JX_CSS_GRADIENT_SHAPE says so; the parser then keeps every middle stop,
// even a single one, in `middle`. JX_CSS_GRADIENT_MIDDLE_ONE (a record
// made elsewhere) means the same bytes hold that stop instead.
// Owns `middle` (BMemLib): copies are deep.
struct JX_CSS_GRADIENT_INFO {
  int32_t flags = 0;  // JX_CSS_GRADIENT_*
  JX_CSS_GRADIENTELEM_INFO start{};
  JX_CSS_GRADIENTELEM_INFO end{};
  int32_t middleCount = 0;
  JX_CSS_GRADIENTELEM_INFO* middle = nullptr;  // middleCount stops with JX_CSS_GRADIENT_MIDDLE_ARRAY
  union {
    JX_CSS_GRADIENTELEM_INFO middleOne;  // with JX_CSS_GRADIENT_MIDDLE_ONE
    JX_CSS_GRADIENTSHAPE_INFO shape;     // with JX_CSS_GRADIENT_SHAPE
  } extra{};

  JX_CSS_GRADIENT_INFO() = default;
  JX_CSS_GRADIENT_INFO(const JX_CSS_GRADIENT_INFO& other);
  JX_CSS_GRADIENT_INFO& operator=(const JX_CSS_GRADIENT_INFO& other);
  ~JX_CSS_GRADIENT_INFO();
  // Frees the middle stops and zeroes every field.
  void Clear();
  // The shape, or null when the record keeps none.
  const JX_CSS_GRADIENTSHAPE_INFO* GetShape() const { return flags & 0x1000 ? &extra.shape : nullptr; }
};
static_assert(sizeof(JX_CSS_GRADIENT_INFO) == 208);
static_assert(offsetof(JX_CSS_GRADIENT_INFO, end) == 68 && offsetof(JX_CSS_GRADIENT_INFO, middleCount) == 132 &&
              offsetof(JX_CSS_GRADIENT_INFO, middle) == 136 && offsetof(JX_CSS_GRADIENT_INFO, extra) == 144);

// A stop: "colour" or "colour position". `mode` carries the gradient's
// flags, which map a one-number position onto the gradient line. Result 1
// when the colour was read.
_enumCSSPropSet _ParseCSSValueGradientElem(JX_CSS_GRADIENTELEM_INFO& info, const Jx_XString& text, void* sheet,
                                           short sheetRef, unsigned short separator, int mode);
// A gradient; the record is cleared first. A failed parse keeps the presets
// it reached with the kind bits cleared.
_enumCSSPropSet _ParseCSSValueGradient(JX_CSS_GRADIENT_INFO& info, const Jx_XString& text, void* sheet,
                                       short sheetRef, unsigned short separator, int mode);

// Replaces out with the whole gradient, stops joined by "," without blanks.
_enumCSSPropSet _ToStrCSSValueGradient(JX_CSS_GRADIENT_INFO& info, Jx_XString& out, void* sheet, short sheetRef,
                                       unsigned short separator, int mode);
// The direction or angle (linear), or size, shape and "at" centre (radial).
// Always 1.
_enumCSSPropSet _ToStrCSSValueGradientAngle(JX_CSS_GRADIENT_INFO& info, Jx_XString& out, int linear);
// Replaces out with "colour" or "colour position".
_enumCSSPropSet _ToStrCSSValueGradientElem(JX_CSS_GRADIENTELEM_INFO& info, Jx_XString& out, void* sheet,
                                           short sheetRef, unsigned short separator, int mode);
// Replaces out with a stop's position along the line given by `mode` (the
// gradient's flags). 0 for a colour-only stop.
_enumCSSPropSet _ToStrCSSValueGradientElemPos(JX_CSS_GRADIENTELEM_INFO& info, Jx_XString& out, int mode);

#endif  // JX_CSSGRADIENT_H
