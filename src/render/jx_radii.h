// Corner radii of a box in pixels: the x radii of the top-left, top-right,
// bottom-right and bottom-left corners, then the y radii in the same order.
#ifndef JX_RADII_H
#define JX_RADII_H

#include <cstdint>

struct Jx_Radii {
  int32_t m_Radii[8] = {};

  int32_t X(int corner) const { return m_Radii[corner]; }
  int32_t Y(int corner) const { return m_Radii[4 + corner]; }
};

#endif  // JX_RADII_H
