// Borders, corner radii and box shadows: radius fitting, then a few pixels
// of small surfaces per line style and corner case.
#include <gtest/gtest.h>

#include <climits>

#include "render/jx_pen.h"
#include "render/jx_radii.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "render_test_util.h"

namespace {

// Alpha sits in the top byte, so this is fully opaque red. The probe tables hold either this value
// or 0, the value of a pixel no border reached.
constexpr uint32_t kRed = 0xFFFF0000u;

// Sets all eight values alike: indices 0 to 3 and 4 to 7 hold two values per corner, so corner k
// is the pair k and k + 4.
Jx_Radii Uniform(int r) {
  Jx_Radii radii;
  for (int32_t& v : radii.m_Radii) v = r;
  return radii;
}

Jx_Pen Pen(int style, int width) {
  Jx_Pen pen;
  pen.m_nStyle = style;
  pen.m_nWidth = width;
  pen.m_clrColor = kRed;
  return pen;
}

// One expected pixel. A table row with fewer than four probes still compiles, and the rest become
// {0, 0, 0}, which demands an empty pixel at the origin.
struct Probe {
  int x, y;
  uint32_t pixel;
};

// A 100 x 100 image with a canvas drawing into it. Members are built in the order they are
// declared, so surface has to stay above canvas, which is constructed from it.
struct Surface {
  Surface() : surface(Jx_RenderSurface::MakeImage(100, 100)), canvas(surface) {}
  void Expect(const Probe (&probes)[4]) {
    for (const Probe& p : probes) EXPECT_PIXEL(surface, p.x, p.y, p.pixel);
  }
  Jx_RenderSurface surface;
  Jx_RenderCanvas canvas;
};

// Radii shrink together when two on one side add up to more than that side. For 30s on a width of
// 40 the sum is 60, so every radius is multiplied by 40/60 and becomes 20, even though the height
// of 100 had room.
TEST(BorderPaintingTest, RadiiFitTheBox) {
  const struct {
    const char* name;
    Jx_Radii radii;
    int width, height;
    int32_t expected[8];
  } cases[] = {
      {"30s on 40 x 100 scale by 2/3", Uniform(30), 40, 100, {20, 20, 20, 20, 20, 20, 20, 20}},
      {"sums equal to the box stay", Uniform(20), 40, 40, {20, 20, 20, 20, 20, 20, 20, 20}},
      {"fitting ones stay", Uniform(5), 40, 40, {5, 5, 5, 5, 5, 5, 5, 5}},
      {"a box of 0 takes them all", Uniform(5), 0, 40, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"sums of 0 on a small box", Jx_Radii(), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FitToSize changes the radii in place, and the case table is const, so each case works on a
    // copy.
    Jx_Radii r = c.radii;
    r.FitToSize(c.width, c.height);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.m_Radii[i], c.expected[i]) << i;
  }
  // One differing value out of eight is enough to end uniformity, and the maximum has to be found
  // past the leading 3s.
  Jx_Radii mixed = Uniform(3);
  mixed.m_Radii[6] = 9;
  EXPECT_EQ(mixed.IsUniform(), 0);
  EXPECT_EQ(mixed.MaxRadius(), 9);
  EXPECT_EQ(Uniform(4).IsUniform(), 1);
}

// In the dotted case two end dots leave 40 - 2 * 4 = 32, filled by four dots and five gaps of 3.2.
// The first dot ends at 4 and the second starts at 7.2, so pixel 6 is empty, while 37 lies in the
// last dot, 36 to 40.
TEST(BorderPaintingTest, EdgeLinesPlaceWholeDotsAndDashes) {
  enum Kind { kTopDots, kTopDashes, kBottomSolid, kRightSolid, kLeftDashDot };
  const struct {
    const char* name;
    Kind kind;
    Probe probes[4];
  } cases[] = {
      // width 4 over 0..40: A = 32, n = 4, g = 3.2: centres 2, 9.2 ... 38
      {"dotted top", kTopDots, {{2, 2, kRed}, {6, 2, 0}, {37, 2, kRed}, {2, 6, 0}}},
      // width 2 over 0..12: only the end dashes, 0..4 and 8..12
      {"dashed top, no room between", kTopDashes, {{1, 1, kRed}, {5, 1, 0}, {9, 0, kRed}, {12, 0, 0}}},
      {"bottom grows upwards", kBottomSolid, {{5, 17, kRed}, {5, 19, kRed}, {5, 20, 0}, {5, 16, 0}}},
      {"right grows leftwards", kRightSolid, {{47, 5, kRed}, {49, 5, kRed}, {50, 5, 0}, {46, 5, 0}}},
      // any other style: a line along the middle of the edge
      {"dash-dot left", kLeftDashDot, {{1, 1, kRed}, {1, 3, kRed}, {1, 5, 0}, {5, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new surface per case, since paint left by an earlier one would break the probes that
    // expect 0.
    Surface s;
    switch (c.kind) {
      case kTopDots: Jx_SkCanvasUtil::DrawTopBorderLine(s.canvas, Pen(JX_PS_DOT, 4), 0, 0, 40, 255); break;
      case kTopDashes: Jx_SkCanvasUtil::DrawTopBorderLine(s.canvas, Pen(JX_PS_DASH, 2), 0, 0, 12, 255); break;
      // The edge position comes before the start and end of the line. Width 3 at y = 20 covers
      // rows 17 to 19, so row 20 itself stays empty.
      case kBottomSolid: Jx_SkCanvasUtil::DrawBottomBorderLine(s.canvas, Pen(JX_PS_SOLID, 3), 20, 0, 50, 255); break;
      case kRightSolid: Jx_SkCanvasUtil::DrawRightBorderLine(s.canvas, Pen(JX_PS_SOLID, 3), 50, 0, 50, 255); break;
      case kLeftDashDot:
        Jx_SkCanvasUtil::DrawLeftBorderLine(s.canvas, Pen(JX_PS_DASHDOT, 2), 0, 0, 50, 255);
        break;
    }
    s.Expect(c.probes);
  }
}

// The probes pair painted pixels with gaps or the interior, so a filled box fails as surely as a
// missing border. For the dash-dot rectangle the pattern starts at x = 1: on to 5, off to 7, on to
// 9, which puts pixel 6 in a gap and pixel 8 in the short dash.
TEST(BorderPaintingTest, RectangularAndRoundBorders) {
  enum Kind { kDashDotRect, kDottedRect, kDashedRect, kRoundSolidWide, kRoundSolidThin, kRoundDashedThin,
              kRoundDottedWide, kPerCornerSolid, kWiderThanBox };
  const struct {
    const char* name;
    Kind kind;
    Probe probes[4];
  } cases[] = {
      // inset by 1, pattern 4 on, 2 off, 2 on, 2 off from the top-left
      {"dash-dot rectangle", kDashDotRect, {{2, 0, kRed}, {6, 0, 0}, {8, 1, kRed}, {20, 20, 0}}},
      {"dotted rectangle keeps its corner dots", kDottedRect, {{1, 1, kRed}, {38, 38, kRed}, {38, 1, kRed}, {20, 20, 0}}},
      {"dashed rectangle corners are L shapes", kDashedRect, {{3, 0, kRed}, {0, 3, kRed}, {3, 3, 0}, {39, 39, kRed}}},
      // width 6 over radius 4: square inner edge
      {"round solid, width past the radius", kRoundSolidWide, {{0, 0, 0}, {5, 5, kRed}, {6, 6, 0}, {20, 2, kRed}}},
      {"round solid, thin", kRoundSolidThin, {{0, 0, 0}, {0, 20, kRed}, {20, 1, kRed}, {20, 20, 0}}},
      {"round dashed, thin", kRoundDashedThin, {{0, 0, 0}, {11, 0, kRed}, {15, 1, 0}, {20, 20, 0}}},
      {"round dotted, past the radius", kRoundDottedWide, {{0, 0, 0}, {2, 2, kRed}, {20, 20, 0}, {37, 37, kRed}}},
      {"per-corner solid", kPerCornerSolid, {{0, 0, 0}, {39, 0, kRed}, {1, 20, kRed}, {20, 20, 0}}},
      {"border wider than the box fills it", kWiderThanBox, {{11, 11, kRed}, {14, 14, kRed}, {16, 16, 0}, {9, 9, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    const Jx_Rect box{0, 0, 40, 40};
    Jx_Radii radii;
    switch (c.kind) {
      case kDashDotRect: Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_DASHDOT, 2), box, 255); break;
      case kDottedRect: Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_DOT, 3), box, 255); break;
      case kDashedRect: Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_DASH, 2), box, 255); break;
      case kRoundSolidWide:
        radii = Uniform(4);
        Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_SOLID, 6), box, radii, 0, 0, 255);
        break;
      case kRoundSolidThin:
        radii = Uniform(10);
        Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_SOLID, 2), box, radii, 0, 0, 255);
        break;
      case kRoundDashedThin:
        radii = Uniform(10);
        Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_DASH, 2), box, radii, 0, 0, 255);
        break;
      case kRoundDottedWide:
        // With width 6 the corner dot has radius 3 around (3, 3). The centre of pixel (0, 0) is
        // about 3.5 away and stays empty, while (2, 2) is well inside.
        radii = Uniform(3);
        Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_DOT, 6), box, radii, 0, 0, 255);
        break;
      case kPerCornerSolid:
        radii = Uniform(8);
        radii.m_Radii[1] = radii.m_Radii[5] = 0;  // square top-right
        Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_SOLID, 2), box, radii, 0, 0, 255);
        break;
      case kWiderThanBox:
        // A pen of 12 is twice the box's side of 6, yet paint must stay within 10 to 16: (9, 9)
        // and (16, 16) lie just outside.
        Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_DASHDOT, 12), {10, 10, 16, 16}, 255);
        break;
    }
    s.Expect(c.probes);
  }
}

// Three calls that must leave no trace share one surface: a box of zero width, a negative pen
// width and a colour with alpha 0. Their probes run before the huge lines are drawn, because those
// do paint.
TEST(BorderPaintingTest, BadInputDrawsNothingAndEnds) {
  Surface s;
  Jx_Radii radii = Uniform(5);
  Jx_SkCanvasUtil::DrawRoundBorder(s.canvas, Pen(JX_PS_SOLID, 2), {10, 10, 10, 40}, radii, 0, 0, 255);
  Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_SOLID, -3), {0, 0, 40, 40}, 255);
  Jx_Pen clear = Pen(JX_PS_SOLID, 3);
  clear.m_clrColor = 0x00FF0000u;
  Jx_SkCanvasUtil::DrawRectBorder(s.canvas, clear, {0, 0, 40, 40}, 255);
  s.Expect({{10, 20, 0}, {0, 0, 0}, {1, 1, 0}, {39, 39, 0}});
  // A thin pen over the whole integer range visits only what the surface shows.
  Jx_SkCanvasUtil::DrawTopBorderLine(s.canvas, Pen(JX_PS_DOT, 1), 50, INT_MIN, INT_MAX, 255);
  // The length from INT_MIN to INT_MAX does not fit in an int, so this also exercises the length
  // arithmetic, not just the clipping to the surface.
  Jx_SkCanvasUtil::DrawLeftBorderLine(s.canvas, Pen(JX_PS_DASH, 1), 50, INT_MIN, INT_MAX, 255);
  // Each side is INT_MAX / 2 - INT_MIN / 2 = INT_MAX long, the largest length an int can hold. All
  // four edges lie far off the surface.
  Jx_SkCanvasUtil::DrawRectBorder(s.canvas, Pen(JX_PS_DOT, 1), {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}, 255);
  // Row 50 and column 50 cross here, so paint from either line satisfies the check.
  EXPECT_NE(s.surface.PixelAt(50, 50), 0u);
}

TEST(BorderPaintingTest, BoxShadowsFallOutsideTheBoxOnly) {
  Surface s;
  Jx_SkCanvasUtil::DrawBoxShadow(s.canvas, {20, 20, 60, 60}, 4, 4, 8, 0x80000000u);
  EXPECT_EQ(s.surface.PixelAt(40, 40), 0u);  // under the box: nothing
  EXPECT_EQ(s.surface.PixelAt(59, 59), 0u);
  // The shift leaves only alpha. The shadow spans 24 to 64 after the offset, so x = 62 is inside
  // its blurred right edge: visibly dark, but below the colour's full alpha of 0x80.
  const uint32_t beside = s.surface.PixelAt(62, 40) >> 24;
  EXPECT_GT(beside, 0x20u);
  EXPECT_LT(beside, 0x80u);
  EXPECT_LT(s.surface.PixelAt(95, 5) >> 24, 2u);

  Surface round;
  Jx_SkCanvasUtil::DrawRoundBoxShadow(round.canvas, {20, 20, 60, 60}, Uniform(10), 0, 0, 4, 0xFF000000u);
  EXPECT_EQ(round.surface.PixelAt(40, 40), 0u);
  // The corner arc is centred on (30, 30) with radius 10, and this pixel's centre is about 10.6
  // away, so it is just outside the shape although inside the box.
  EXPECT_GT(round.surface.PixelAt(22, 22) >> 24, 0x20u);  // the rounded-off corner shows shadow
  EXPECT_GT(round.surface.PixelAt(40, 18) >> 24, 0x20u);

  Surface none;  // offset 0, blur 0: nothing visible
  Jx_SkCanvasUtil::DrawBoxShadow(none.canvas, {20, 20, 60, 60}, 0, 0, 0, 0xFF000000u);
  none.Expect({{19, 40, 0}, {40, 19, 0}, {60, 40, 0}, {40, 40, 0}});
}

// Box shadows of shapes seen before come from kept masks: the pixels must
// be those of the shadow drawn under a clip that leaves the box out, at
// any whole or sub-pixel position (on Cairo's 1/256 pixel grid or off it),
// under a clip that cuts the shadow, and the first time as well as from the
// kept mask.
TEST(BorderPaintingTest, KeptShadowMasksDrawWhatTheClippedShadowDraws) {
  struct Case {
    int radius, dx, dy, blur;
    double shift;      // the canvas moved by this much
    bool cut;          // a clip through the shadow
  } cases[] = {
      {0, 4, 4, 8, 0, false}, {10, 0, 0, 4, 0, false}, {4, -3, 2, 6, 0.5, false},
      {0, 2, 2, 4, 0.25, true}, {6, 5, -1, 1, 0, true},  {3, 2, 2, 0, 0, false},
      {5, 3, 1, 6, 0.3, false}, {0, -2, 3, 5, 0.7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " blur " << c.blur << " shift " << c.shift);
    const Jx_Rect box{20, 20, 60, 50};
    Jx_RenderRRect rr;
    rr.rect = {20, 20, 60, 50};
    for (int k = 0; k < 4; ++k) rr.rx[k] = rr.ry[k] = c.radius;
    // Reference and tested canvas go through the same steps in the same order, so a difference can
    // only come from how the shadow is drawn. The clip's right side at 52 runs through the box,
    // which ends at 60.
    auto prepare = [&c](Jx_RenderCanvas& canvas) {
      canvas.Translate(c.shift, c.shift);
      if (c.cut) canvas.ClipRect({10, 10, 52, 90}, false);
    };
    // The reference: the shadow drawn under a clip that leaves the box out.
    Surface reference;
    prepare(reference.canvas);
    {
      Jx_RenderPaint paint;
      Jx_SkCanvasUtil::SetDropShadow(reference.canvas, c.dx, c.dy, c.blur, 0xC0102030u, paint);
      Jx_RenderPath outside;
      // With the even-odd rule a point inside both the large rectangle and the box counts as
      // outside. That leaves everything around the box open to paint and cuts the box out.
      outside.SetEvenOdd(true);
      outside.AddRect({-1000, -1000, 1000, 1000});
      outside.AddRRect(rr);
      reference.canvas.ClipPath(outside, false);
      Jx_RenderPath shape;
      shape.AddRRect(rr);
      reference.canvas.DrawPath(shape, paint);
    }
    // The second pass repeats the same shape, so its mask can come from the kept ones. Each pass
    // needs its own surface because the translucent colour would add up if drawn twice.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      Surface s;
      prepare(s.canvas);
      if (c.radius)
        Jx_SkCanvasUtil::DrawRoundBoxShadow(s.canvas, box, Uniform(c.radius), c.dx, c.dy, c.blur, 0xC0102030u);
      else
        Jx_SkCanvasUtil::DrawBoxShadow(s.canvas, box, c.dx, c.dy, c.blur, 0xC0102030u);
      // Counts every differing pixel but reports the first three only: the increment runs just for
      // a mismatch and yields the old count. Fifty mismatches give three positions, then one
      // failure showing 50. The comparison is exact, with no tolerance for rounding.
      int differ = 0;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
          if (s.surface.PixelAt(x, y) != reference.surface.PixelAt(x, y) && differ++ < 3)
            ADD_FAILURE() << "at (" << x << ", " << y << ")";
      EXPECT_EQ(differ, 0);
    }
  }
}

}  // namespace
