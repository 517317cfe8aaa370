/*
 * Checks a gradient's colour stops, its start and end points, its middle colour, its
 * partial-opacity test and its copying. The tests fill a fresh gradient through its public fields
 * and peg calls, then compare results with values worked out by hand. The points are stored in the
 * gradient itself and are computed again when the box changes, so a field set between two
 * calculations may have no effect.
 */
#include "render/jx_gradient.h"

#include <gtest/gtest.h>

namespace {

TEST(Gradient, PegOrder) {
  Jx_Gradient g;
  EXPECT_EQ(g.AddPeg(0.5, 0xFF000001), 0);
  EXPECT_EQ(g.AddPeg(0.5, 0xFF000002), 1);
  // A lower position goes in front, while the second 0.5 above went behind the first, so equal
  // positions keep their order of insertion.
  EXPECT_EQ(g.AddPeg(0.2, 0xFF000003), 0);
  ASSERT_EQ(g.GetPegCount(), 3);
  const struct {
    double position;
    Jx_Colorref colour;
  } expected[] = {{0.2, 0xFF000003}, {0.5, 0xFF000001}, {0.5, 0xFF000002}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.GetPeg(i).position, expected[i].position);
    EXPECT_EQ(g.GetPeg(i).colour, expected[i].colour);
  }
  // Only the first peg at exactly the position goes.
  EXPECT_EQ(g.DelPeg(0.5), 1);
  EXPECT_EQ(g.GetPegCount(), 2);
  EXPECT_EQ(g.GetPeg(1).colour, 0xFF000002u);
  EXPECT_EQ(g.DelPeg(0.3), 0);
  EXPECT_EQ(g.DeleteAllPeg(), 2);
  EXPECT_EQ(g.GetPegCount(), 0);
}

TEST(Gradient, AngleAndPercentPositions) {
  // In percent mode a point is the box origin plus a share of its size: for the box 10..110 by
  // 20..70, 100 and 50 percent give x 10 + 100 = 110 and y 20 + 25 = 45. In angle mode 0, 90 and
  // 360 put both points at the centre.
  const struct {
    bool angleMode;
    uint32_t angle;
    double sx, sy, ex, ey;
    Jx_Rect box;
    Jx_Point start, end;
  } cases[] = {
      {true, 45, 0, 0, 0, 0, {0, 0, 200, 100}, {26, 125}, {174, -25}},
      {true, 135, 0, 0, 0, 0, {0, 0, 200, 100}, {25, -24}, {175, 124}},
      {true, 90, 0, 0, 0, 0, {0, 0, 200, 100}, {100, 50}, {100, 50}},
      {true, 0, 0, 0, 0, 0, {0, 0, 200, 100}, {100, 50}, {100, 50}},
      {true, 360, 0, 0, 0, 0, {0, 0, 200, 100}, {100, 50}, {100, 50}},
      {false, 0, 100, 50, 0, 50, {10, 20, 110, 70}, {110, 45}, {10, 45}},
      // The default end percentages are one percent, not a hundred.
      {false, 0, 0, 0, 1.0, 1.0, {0, 0, 200, 100}, {0, 0}, {2, 1}},
  };
  for (const auto& c : cases) {
    Jx_Gradient g;
    g.m_bAngleMode = c.angleMode ? 1 : 0;
    g.m_nAngle = c.angle;
    g.m_dStartXPercent = c.sx;
    g.m_dStartYPercent = c.sy;
    g.m_dEndXPercent = c.ex;
    g.m_dEndYPercent = c.ey;
    g.CalcGradientPosition(c.box);
    EXPECT_EQ(g.m_ptStart.x, c.start.x) << c.angle;
    EXPECT_EQ(g.m_ptStart.y, c.start.y) << c.angle;
    EXPECT_EQ(g.m_ptEnd.x, c.end.x) << c.angle;
    EXPECT_EQ(g.m_ptEnd.y, c.end.y) << c.angle;
  }
}

TEST(Gradient, SameBoxComputesOnce) {
  Jx_Gradient g;
  g.m_bAngleMode = 1;
  g.m_nAngle = 45;
  g.CalcGradientPosition({0, 0, 200, 100});
  g.m_nAngle = 135;
  g.CalcGradientPosition({0, 0, 200, 100});
  // 26 still belongs to 45 degrees: the box was unchanged, so the new angle was not used. One more
  // pixel of height brings it in.
  EXPECT_EQ(g.m_ptStart.x, 26);
  g.CalcGradientPosition({0, 0, 200, 101});
  EXPECT_EQ(g.m_ptStart.x, 25);
}

TEST(Gradient, MidColour) {
  Jx_Gradient g;
  g.m_clrStart = 0xFF000000;
  g.m_clrEnd = 0xFFFFFFFF;
  // Halfway between 00 and FF is 127.5, cut down to 7F.
  EXPECT_EQ(g.GetMidColor(), 0xFF7F7F7Fu);
  g.AddPeg(0.5, 0xFF123456);
  EXPECT_EQ(g.GetMidColor(), 0xFF123456u);
  g.DeleteAllPeg();
  // Between a peg at 0.25 and the end at 1: a third of the way.
  g.AddPeg(0.25, 0xFF000000);
  g.m_clrEnd = 0xFF000096;
  // (0.5 - 0.25) / (1 - 0.25) is a third, and a third of 0x96 (150) is 50, or 0x32.
  EXPECT_EQ(g.GetMidColor(), 0xFF000032u);
  // A peg below 0.5 is the lower stop; one at 0.75 the upper.
  g.AddPeg(0.75, 0xFF000064);
  EXPECT_EQ(g.GetMidColor(), 0xFF000032u);
}

TEST(Gradient, ColourOpacity) {
  const struct {
    uint32_t alpha;
    bool partial;
  } cases[] = {{0, false}, {1, true}, {50, true}, {99, true}, {100, false}, {255, false}};
  for (const auto& c : cases) {
    Jx_Gradient g;
    g.AddPeg(0.5, (c.alpha << 24) | 0x123456);
    EXPECT_EQ(g.IsColorOpacity(), c.partial) << c.alpha;
    // Without pegs the end colour decides; the start colour keeps its default.
    Jx_Gradient ends;
    ends.m_clrEnd = c.alpha << 24;
    EXPECT_EQ(ends.IsColorOpacity(), c.partial) << c.alpha;
  }
}

TEST(Gradient, CopyKeepsAngleModeAndPegs) {
  Jx_Gradient source;
  source.m_bAngleMode = 1;
  source.m_nAngle = 135;
  source.m_nKind = Jx_Gradient::kRadial;
  source.m_Transform[2] = 7;
  for (int i = 0; i < 6; ++i) source.AddPeg(i / 10.0, 0xFF000000u + i);

  Jx_Gradient copy;
  // This peg has to vanish in the copy, or the count below would be 7.
  copy.AddPeg(0.9, 1);
  copy.Copy(&source);
  EXPECT_EQ(copy.m_bAngleMode, 1);
  EXPECT_EQ(copy.m_nAngle, 135u);
  EXPECT_EQ(copy.m_nKind, Jx_Gradient::kRadial);
  EXPECT_EQ(copy.m_Transform[2], 7);
  ASSERT_EQ(copy.GetPegCount(), 6);
  EXPECT_EQ(copy.GetPeg(5).colour, 0xFF000005u);

  // Shrinks to a shorter source, and empties for one without pegs.
  Jx_Gradient two;
  two.AddPeg(0.1, 1);
  two.AddPeg(0.2, 2);
  copy.Copy(&two);
  EXPECT_EQ(copy.GetPegCount(), 2);
  // A null source leaves the pegs as they are, unlike a source that has none.
  copy.Copy(nullptr);
  EXPECT_EQ(copy.GetPegCount(), 2);
  Jx_Gradient none;
  copy.Copy(&none);
  EXPECT_EQ(copy.GetPegCount(), 0);
}

}  // namespace
