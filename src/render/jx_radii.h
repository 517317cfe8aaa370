// Corner radii of a box in pixels: the x radii of the top-left, top-right,
// bottom-right and bottom-left corners, then the y radii in the same order.
#ifndef JX_RADII_H
#define JX_RADII_H

#include <cstdint>

struct Jx_Radii {
  int32_t m_Radii[8] = {};

  // All zero.
  static const Jx_Radii _JxEmptyRadii;

  int32_t X(int corner) const { return m_Radii[corner]; }
  int32_t Y(int corner) const { return m_Radii[4 + corner]; }

  // Scales every radius by one factor so that the radii along each side
  // fit strictly inside a box of width x height; unchanged when they do
  // already, all 0 when a side's sum is 0 or less.
  void FitToSize(int width, int height) {
    const int64_t sumX = Max(int64_t{X(0)} + X(1), int64_t{X(2)} + X(3));
    const int64_t sumY = Max(int64_t{Y(1)} + Y(2), int64_t{Y(0)} + Y(3));
    if (sumX < width && sumY < height) return;
    if (sumX <= 0 || sumY <= 0) {
      *this = Jx_Radii();
      return;
    }
    const float fx = static_cast<float>(width) / static_cast<float>(sumX);
    const float fy = static_cast<float>(height) / static_cast<float>(sumY);
    ScaleBy(fx < fy ? fx : fy);
  }
  // Every radius becomes (int)(radius x factor).
  void ScaleBy(float factor) {
    for (int32_t& r : m_Radii) r = static_cast<int32_t>(static_cast<float>(r) * factor);
  }
  int IsUniform() const {
    for (int32_t r : m_Radii)
      if (r != m_Radii[0]) return 0;
    return 1;
  }
  int32_t MaxRadius() const {
    int32_t m = m_Radii[0];
    for (int32_t r : m_Radii) m = r > m ? r : m;
    return m;
  }

 private:
  static int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }
};

inline const Jx_Radii Jx_Radii::_JxEmptyRadii{};

#endif  // JX_RADII_H
