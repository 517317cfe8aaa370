// Rectangles and points shared by the scene graph and the painting code.
// A rectangle is empty when right <= left or bottom <= top; containment is
// half-open (left <= x < right, top <= y < bottom).
#ifndef JX_RECT_H
#define JX_RECT_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "basic/jx_saturate.h"

// A 32-bit ARGB colour: alpha in the top byte, 0 fully transparent.
typedef uint32_t Jx_Colorref;

struct Jx_Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Jx_Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Jx_Rect&) const = default;
};

struct Jx_RectF {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  bool operator==(const Jx_RectF&) const = default;
};

// The whole pixels that cover the rectangle once it is scaled (from CSS to
// device pixels, or back with 1 / scale). Edges within a billionth of a
// pixel of a whole one count as whole: an edge that the scale puts on a
// whole pixel stays there despite rounding errors.
inline Jx_Rect JxScaleRectOut(const Jx_Rect& r, double scale) {
  const auto edge = [scale](int32_t v, bool up) {
    const double s = v * scale;
    const double e = up ? std::ceil(s - 1e-9) : std::floor(s + 1e-9);
    return JxClampDoubleToInt32(e);
  };
  return Jx_Rect{edge(r.left, false), edge(r.top, false), edge(r.right, true), edge(r.bottom, true)};
}

#endif  // JX_RECT_H
