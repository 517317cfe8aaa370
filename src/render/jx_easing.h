// Easing curves: the 31 named curves that map the elapsed fraction of a
// transition to its drawn progress. 25 are cubic Béziers from (0, 0) to
// (1, 1); the other six are bounce and elastic formulas.
#ifndef JX_EASING_H
#define JX_EASING_H

#include <string_view>

class EasingCurve {
 public:
  virtual ~EasingCurve() = default;
  virtual double Evaluate(double t) const = 0;
};

class CubicBezierEasing : public EasingCurve {
 public:
  CubicBezierEasing(double x1, double y1, double x2, double y2);
  double Evaluate(double t) const override;

  // X(h) of the curve's polynomial, public so tests can solve it themselves.
  double X(double h) const;
  double Y(double h) const;

 private:
  double Slope(double h) const;

  double m_X1, m_Y1, m_X2, m_Y2;
  bool m_bHasTable = false;
  float m_Samples[11] = {};
};

// Bounce B(x) and elastic E(x), the two shapes the other six curves build on.
double EasingBounce(double x);
double EasingElastic(double x);

class EasingTable {
 public:
  static constexpr int kCount = 31;
  // The curve for a name, case-insensitively; 19 (ease-out elastic) for
  // an unknown or empty name.
  static int IndexOfName(std::string_view name);
  // Evaluate(t) of entry index; 0 outside 0..30. The table is built once,
  // on the first call from any thread.
  static double Ease(int index, double t);
};

#endif  // JX_EASING_H
