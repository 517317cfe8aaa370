#include "render/jx_easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Row {
  int index;
  bool bezier;
  double x1, y1, x2, y2;
};

// The whole table: index, then the four control values of a Bézier entry.
const Row kTable[] = {
    {0, true, 0.25, 0.25, 0.25, 0.25},    {1, true, 0.55, 0.085, 0.68, 0.53},
    {2, true, 0.55, 0.085, 0.68, 0.53},   {3, true, 0.895, 0.03, 0.685, 0.22},
    {4, true, 0.755, 0.05, 0.855, 0.06},  {5, true, 0.47, 0, 0.745, 0.715},
    {6, true, 0.95, 0.05, 0.795, 0.035},  {7, true, 0.6, 0.04, 0.98, 0.335},
    {8, true, 0.6, -0.28, 0.735, 0.045},  {9, false, 0, 0, 0, 0},
    {10, false, 0, 0, 0, 0},              {11, true, 0.25, 0.46, 0.45, 0.94},
    {12, true, 0.215, 0.61, 0.355, 1},    {13, true, 0.165, 0.84, 0.44, 1},
    {14, true, 0.23, 1, 0.32, 1},         {15, true, 0.39, 0.575, 0.565, 1},
    {16, true, 0.19, 1, 0.22, 1},         {17, true, 0.075, 0.82, 0.165, 1},
    {18, true, 0.175, 0.885, 0.32, 1.275}, {19, false, 0, 0, 0, 0},
    {20, false, 0, 0, 0, 0},              {21, true, 0.455, 0.03, 0.515, 0.955},
    {22, true, 0.645, 0.045, 0.355, 1},   {23, true, 0.77, 0, 0.175, 1},
    {24, true, 0.86, 0, 0.07, 1},         {25, true, 0.445, 0.05, 0.55, 0.95},
    {26, true, 1, 0, 0, 1},               {27, true, 0.785, 0.135, 0.15, 0.86},
    {28, true, 0.68, -0.55, 0.265, 1.55}, {29, false, 0, 0, 0, 0},
    {30, false, 0, 0, 0, 0},
};

// Y at the parameter where X(h) = t, found by plain bisection to 1e-9
// (X rises monotonically when x1 and x2 lie in [0, 1]).
double ReferenceBezier(const Row& r, double t) {
  CubicBezierEasing c(r.x1, r.y1, r.x2, r.y2);
  double a = 0;
  double b = 1;
  while (b - a > 1e-9) {
    const double m = (a + b) / 2;
    (c.X(m) < t ? a : b) = m;
  }
  return c.Y((a + b) / 2);
}

TEST(Easing, EveryEntryEndsExactlyAndBeziersMatchASolvedReference) {
  static_assert(sizeof(kTable) / sizeof(kTable[0]) == EasingTable::kCount);
  for (const Row& r : kTable) {
    // The bounce arcs use single-precision offsets, so their far ends
    // miss 0 and 1 by a few 1e-8; every other curve meets them exactly.
    const bool bounce = r.index == 10 || r.index == 20 || r.index == 30;
    const double slack = bounce ? 1e-7 : 0;
    EXPECT_NEAR(EasingTable::Ease(r.index, 0), 0.0, slack) << r.index;
    EXPECT_NEAR(EasingTable::Ease(r.index, 1), 1.0, slack) << r.index;
    if (!r.bezier) continue;
    for (double t = 0.05; t < 1; t += 0.05) {
      // Newton from the sampled guess is exact to far below this; the
      // bisection branch on flat slopes stops after ten halvings.
      EXPECT_NEAR(EasingTable::Ease(r.index, t), ReferenceBezier(r, t), 2e-4) << r.index << " at " << t;
    }
  }
}

TEST(Easing, LinearAliasesOvershootAndFormulaPoints) {
  EXPECT_EQ(EasingTable::Ease(0, 0.3), 0.3);
  EXPECT_EQ(EasingTable::Ease(1, 0.3), EasingTable::Ease(2, 0.3));
  bool overshoots = false;
  for (double t = 0.5; t < 1; t += 0.05) overshoots |= EasingTable::Ease(18, t) > 1;
  EXPECT_TRUE(overshoots);

  const struct {
    int index;
    double t, expected;
  } points[] = {
      {20, 0.2, 7.5625 * 0.04},  // first bounce arc
      {20, 0.5, 7.5625 * (0.5 - 0.5454545617103577) * (0.5 - 0.5454545617103577) + 0.75},
      {20, 0.95, 7.5625 * (0.95 - 0.9545454382896423) * (0.95 - 0.9545454382896423) + 0.984375},
      {10, 0.8, 1 - 7.5625 * 0.04},
      {10, 1, 1},
      {30, 0.25, (1 - (7.5625 * (0.5 - 0.5454545617103577) * (0.5 - 0.5454545617103577) + 0.75)) * 0.5},
      {30, 0.6, 7.5625 * 0.04 * 0.5 + 0.5},
  };
  for (const auto& p : points) EXPECT_NEAR(EasingTable::Ease(p.index, p.t), p.expected, 1e-12) << p.index;

  // Elastic follows 2^(10 (x - 1)) closely: the sine stays near -1.
  for (double x : {0.2, 0.5, 0.9}) {
    EXPECT_NEAR(EasingTable::Ease(9, x), std::pow(2.0, 10 * (x - 1)), 0.02 * std::pow(2.0, 10 * (x - 1)));
    EXPECT_NEAR(EasingTable::Ease(19, x), 1 - EasingElastic(1 - x), 1e-15);
  }
  EXPECT_NEAR(EasingTable::Ease(29, 0.25), EasingElastic(0.5) * 0.5, 1e-15);
  EXPECT_NEAR(EasingTable::Ease(29, 0.75), 1 - EasingElastic(0.5) * 0.5, 1e-15);
}

TEST(Easing, NamesAndIndicesOutsideTheTable) {
  const struct {
    const char* name;
    int index;
  } names[] = {
      {"EaseOutBounce", 20}, {"LINEAR", 0},  {"easeinoutbounce", 30}, {"easeInQuad", 1},
      {"", 19},              {"bogus", 19}, {"linear ", 19},          {"easeoutbouncex", 19},
  };
  for (const auto& n : names) EXPECT_EQ(EasingTable::IndexOfName(n.name), n.index) << n.name;
  for (int index : {-1, 31, 1 << 30}) EXPECT_EQ(EasingTable::Ease(index, 0.5), 0.0);
}

// A curve whose x values leave [0, 1] has no samples and must not read them.
TEST(Easing, BezierWithoutSamplesStaysDefined) {
  CubicBezierEasing c(-0.5, 0.2, 1.5, 0.8);
  EXPECT_EQ(c.Evaluate(0), 0.0);
  EXPECT_EQ(c.Evaluate(1), 1.0);
  EXPECT_TRUE(std::isfinite(c.Evaluate(0.5)));
}

}  // namespace
