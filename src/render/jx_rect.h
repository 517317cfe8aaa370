// Rectangles and points shared by the scene graph and the painting code.
// A rectangle is empty when right <= left or bottom <= top; containment is
// half-open (left <= x < right, top <= y < bottom).
#ifndef JX_RECT_H
#define JX_RECT_H

#include <cstdint>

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

#endif  // JX_RECT_H
