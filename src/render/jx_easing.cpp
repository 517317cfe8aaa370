/*
 * Turns an elapsed fraction into progress along one of a fixed set of curves. A caller looks up an
 * index by name and passes it with the fraction to the table, which holds a cubic Bézier or a
 * bounce or elastic formula there. A Bézier gives x and y through a parameter, so its evaluation
 * first solves x for the fraction and then reads y at that point.
 */
#include "render/jx_easing.h"

#include <cmath>
#include <memory>

#include "basic/jx_ascii.h"

namespace {

constexpr double kFlatSlope = 0.001;

struct CurveRow {
  const char* name;
  // kind 0: cubic Bézier with the four values; 1..6: formula curves.
  int kind;
  double x1, y1, x2, y2;
};

enum : int {
  kBezier = 0,
  kInElastic,
  kInBounce,
  kOutElastic,
  kOutBounce,
  kInOutElastic,
  kInOutBounce,
};

// A row's position is the index that IndexOfName hands out and Ease takes, so rows must keep their
// order, with the fallback at 19. The y values may leave 0 to 1, as 1.275 does, but the x values
// may not.
constexpr CurveRow kRows[EasingTable::kCount] = {
    {"linear", kBezier, 0.25, 0.25, 0.25, 0.25},
    {"easeinquad", kBezier, 0.55, 0.085, 0.68, 0.53},
    {"easeincubic", kBezier, 0.55, 0.085, 0.68, 0.53},
    {"easeinquart", kBezier, 0.895, 0.03, 0.685, 0.22},
    {"easeinquint", kBezier, 0.755, 0.05, 0.855, 0.06},
    {"easeinsine", kBezier, 0.47, 0, 0.745, 0.715},
    {"easeinexpo", kBezier, 0.95, 0.05, 0.795, 0.035},
    {"easeincirc", kBezier, 0.6, 0.04, 0.98, 0.335},
    {"easeinback", kBezier, 0.6, -0.28, 0.735, 0.045},
    {"easeinelastic", kInElastic, 0, 0, 0, 0},
    {"easeinbounce", kInBounce, 0, 0, 0, 0},
    {"easeoutquad", kBezier, 0.25, 0.46, 0.45, 0.94},
    {"easeoutcubic", kBezier, 0.215, 0.61, 0.355, 1},
    {"easeoutquart", kBezier, 0.165, 0.84, 0.44, 1},
    {"easeoutquint", kBezier, 0.23, 1, 0.32, 1},
    {"easeoutsine", kBezier, 0.39, 0.575, 0.565, 1},
    {"easeoutexpo", kBezier, 0.19, 1, 0.22, 1},
    {"easeoutcirc", kBezier, 0.075, 0.82, 0.165, 1},
    {"easeoutback", kBezier, 0.175, 0.885, 0.32, 1.275},
    {"easeoutelastic", kOutElastic, 0, 0, 0, 0},
    {"easeoutbounce", kOutBounce, 0, 0, 0, 0},
    {"easeinoutquad", kBezier, 0.455, 0.03, 0.515, 0.955},
    {"easeinoutcubic", kBezier, 0.645, 0.045, 0.355, 1},
    {"easeinoutquart", kBezier, 0.77, 0, 0.175, 1},
    {"easeinoutquint", kBezier, 0.86, 0, 0.07, 1},
    {"easeinoutsine", kBezier, 0.445, 0.05, 0.55, 0.95},
    {"easeinoutexpo", kBezier, 1, 0, 0, 1},
    {"easeinoutcirc", kBezier, 0.785, 0.135, 0.15, 0.86},
    {"easeinoutback", kBezier, 0.68, -0.55, 0.265, 1.55},
    {"easeinoutelastic", kInOutElastic, 0, 0, 0, 0},
    {"easeinoutbounce", kInOutBounce, 0, 0, 0, 0},
};

class FormulaEasing : public EasingCurve {
 public:
  explicit FormulaEasing(int kind) : m_nKind(kind) {}
  double Evaluate(double t) const override {
    // Running a shape backwards from 1 swaps its start and end. The in-out cases squeeze one
    // direction into each half: kInOutBounce at 0.25 is (1 - EasingBounce(0.5)) * 0.5, about
    // 0.117.
    switch (m_nKind) {
      case kInElastic: return EasingElastic(t);
      case kInBounce: return 1 - EasingBounce(1 - t);
      case kOutElastic: return 1 - EasingElastic(1 - t);
      case kOutBounce: return EasingBounce(t);
      case kInOutElastic: return t < 0.5 ? EasingElastic(2 * t) * 0.5 : 1 - EasingElastic(2 - 2 * t) * 0.5;
      case kInOutBounce:
        return t < 0.5 ? (1 - EasingBounce(1 - 2 * t)) * 0.5 : EasingBounce(2 * t - 1) * 0.5 + 0.5;
      default: return 0;
    }
  }

 private:
  int m_nKind;
};

struct Table {
  std::unique_ptr<EasingCurve> curves[EasingTable::kCount];
  Table() {
    for (int i = 0; i < EasingTable::kCount; ++i) {
      const CurveRow& r = kRows[i];
      if (r.kind == kBezier) {
        curves[i] = std::make_unique<CubicBezierEasing>(r.x1, r.y1, r.x2, r.y2);
      } else {
        curves[i] = std::make_unique<FormulaEasing>(r.kind);
      }
    }
  }
};

}  // namespace

CubicBezierEasing::CubicBezierEasing(double x1, double y1, double x2, double y2)
    : m_X1(x1), m_Y1(y1), m_X2(x2), m_Y2(y2) {
  if (x1 < 0 || x1 > 1 || x2 < 0 || x2 > 1) return;
  m_bHasTable = true;
  // Evaluate returns t for such a curve before it reads the samples, so they can stay zero.
  if (x1 == y1 && x2 == y2) return;
  for (int i = 0; i <= 10; ++i) m_Samples[i] = static_cast<float>(X(i * 0.1));
}

double CubicBezierEasing::X(double h) const {
  return ((3 * m_X2 - 6 * m_X1 + (1 - 3 * m_X2 + 3 * m_X1) * h) * h + 3 * m_X1) * h;
}

double CubicBezierEasing::Y(double h) const {
  return ((3 * m_Y2 - 6 * m_Y1 + (1 - 3 * m_Y2 + 3 * m_Y1) * h) * h + 3 * m_Y1) * h;
}

double CubicBezierEasing::Slope(double h) const {
  const double a = 1 - 3 * m_X2 + 3 * m_X1;
  const double b = 3 * m_X2 - 6 * m_X1;
  const double c = 3 * m_X1;
  return 3 * a * h * h + 2 * b * h + c;
}

double CubicBezierEasing::Evaluate(double t) const {
  if (m_X1 == m_Y1 && m_X2 == m_Y2) return t;
  if (t == 0) return 0;
  if (t == 1) return 1;
  // A curve whose x values leave [0, 1] is not a function of t; it has no
  // samples, and the plain parameter stands in for the solved one.
  if (!m_bHasTable) return Y(t);

  int i = 1;
  double start = 0;
  // Finds the tenth of h whose x span holds t; stopping at 10 leaves the last span to t values
  // from the ninth sample up.
  while (i < 10 && t >= m_Samples[i]) {
    ++i;
    start += 0.1;
  }
  const double lo = m_Samples[i - 1];
  const double hi = m_Samples[i];
  double h = hi != lo ? (t - lo) / (hi - lo) * 0.1 + start : start;

  const double slope = Slope(h);
  // Newton's method divides by the slope, so it runs only where the guess is not nearly flat. At a
  // slope of exactly 0 neither branch runs and the guess stands: easeinoutexpo at t = 0.5 guesses
  // h = 0.5 and returns 0.5.
  if (slope >= kFlatSlope) {
    for (int step = 0; step < 4; ++step) {
      const double s = Slope(h);
      if (s == 0) break;
      h -= (X(h) - t) / s;
    }
  } else if (slope != 0) {
    double a = start;
    double b = start + 0.1;
    // X does not fall while both x values lie in 0 to 1, so halving closes in on t; ten rounds cut
    // the 0.1 span to about 0.0001.
    for (int n = 0; n < 10; ++n) {
      h = (a + b) / 2;
      if (X(h) - t > 0) {
        b = h;
      } else {
        a = h;
      }
      if (!(std::fabs(h) > 0.0000001)) break;
    }
  }
  return Y(h);
}

// Four parabolas that meet at 1, with low points of 0, 0.75, 0.9375 and 0.984375; x = 0.5 falls in
// the second and gives about 0.766.
double EasingBounce(double x) {
  if (x < 0.3636363744735718) return 7.5625 * x * x;
  if (x < 0.7272727489471436) {
    const double d = x - 0.5454545617103577;
    return 7.5625 * d * d + 0.75;
  }
  if (x < 0.9090909090909091) {
    const double d = x - 0.8181818127632141;
    return 7.5625 * d * d + 0.9375;
  }
  const double d = x - 0.9545454382896423;
  return 7.5625 * d * d + 0.984375;
}

double EasingElastic(double x) {
  // The formula gives about 0.001 at 0, so the end points are returned exactly.
  if (x == 0 || x == 1) return x;
  const double period = 500;
  // The asin term comes to 125, a quarter of the period, which holds the sine near -1 for x in 0
  // to 1; the leading minus makes the result positive, about 0.031 at 0.5.
  return -(std::pow(2.0, 10 * (x - 1)) * std::sin(((x - 1) - std::asin(1.0) * 79.57753876221913) * 6.28318 / period));
}

int EasingTable::IndexOfName(std::string_view name) {
  for (int i = 0; i < kCount; ++i) {
    if (JxEqualsNoCaseAscii(name, kRows[i].name)) return i;
  }
  return 19;
}

double EasingTable::Ease(int index, double t) {
  // Built once on first use; a function-local static is thread-safe to
  // construct and lives until the library unloads.
  static const Table table;
  if (index < 0 || index >= kCount || !table.curves[index]) return 0;
  return table.curves[index]->Evaluate(t);
}
