#include "render/jx_skcanvasutil.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/jx_brush.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_pen.h"
#include "render/jx_radii.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_rendersurface.h"
#include "render_test_util.h"

namespace {

struct Fixture {
  explicit Fixture(int w = 40, int h = 40) : surface(Jx_RenderSurface::MakeImage(w, h)), canvas(surface) {}
  Jx_RenderSurface surface;
  Jx_RenderCanvas canvas;
};

Jx_Brush Solid(Jx_Colorref colour) {
  Jx_Brush brush;
  brush.m_nStyle = Jx_Brush::kSolid;
  brush.m_clrColor = colour;
  return brush;
}

Jx_Pen MakePen(int style, int width, Jx_Colorref colour = 0xFF000000) {
  Jx_Pen pen;
  pen.m_nStyle = style;
  pen.m_nWidth = width;
  pen.m_clrColor = colour;
  return pen;
}

TEST(SkCanvasUtil, AlphaScaling) {
  const struct {
    Jx_Colorref colour;
    uint8_t alpha;
    Jx_Colorref expected;
  } cases[] = {{0xFF112233, 255, 0xFF112233}, {0xFF112233, 128, 0x80112233}, {0x01112233, 128, 0x01112233},
               {0x80112233, 0, 0x00112233},   {0x00112233, 200, 0x00112233}, {0x7F000000, 127, 0x3F000000}};
  for (const auto& c : cases)
    EXPECT_EQ(Jx_SkCanvasUtil::ScaleAlpha(c.colour, c.alpha), c.expected) << Hex(c.colour) << " " << int(c.alpha);
}

TEST(SkCanvasUtil, SolidFillsAndEarlyOuts) {
  Fixture f;
  Jx_SkCanvasUtil::FillRect(f.canvas, Solid(0xFF0000FF), {5, 5, 15, 15}, 255);
  EXPECT_PIXEL(f.surface, 10, 10, 0xFF0000FF);
  EXPECT_PIXEL(f.surface, 4, 4, 0);
  // Alpha byte 128 on an opaque colour: half coverage, premultiplied.
  Jx_SkCanvasUtil::FillRectXYWH(f.canvas, Solid(0xFFFF0000), 20, 20, 5, 5, 128);
  EXPECT_PIXEL(f.surface, 22, 22, 0x80800000);
  // A transparent solid colour and style 0 draw nothing.
  Jx_SkCanvasUtil::FillRect(f.canvas, Solid(0x00FF0000), {0, 0, 40, 40}, 255);
  Jx_Brush none = Solid(0xFF00FF00);
  none.m_nStyle = Jx_Brush::kNone;
  Jx_SkCanvasUtil::FillRect(f.canvas, none, {0, 0, 40, 40}, 255);
  EXPECT_PIXEL(f.surface, 0, 0, 0);
  // FillRectF: the plain colour.
  Jx_SkCanvasUtil::FillRectF(f.canvas, 0xFF00FF00, {30.0, 0.0, 40.0, 5.0});
  EXPECT_PIXEL(f.surface, 35, 2, 0xFF00FF00);
}

TEST(SkCanvasUtil, ClearAndClipFallback) {
  Fixture f;
  Jx_SkCanvasUtil::Clear(f.canvas, 0);
  EXPECT_PIXEL(f.surface, 3, 3, 0xFFFFFFFF);
  // Straight colours in, premultiplied pixels out.
  Jx_SkCanvasUtil::ClearColor(f.canvas, 0x80800000);
  EXPECT_PIXEL(f.surface, 3, 3, 0x80400000);
  Jx_SkCanvasUtil::Clear(f.canvas, 1);
  EXPECT_PIXEL(f.surface, 3, 3, 0);

  // Clipped to a part: the fill covers the clip only.
  Jx_SkCanvasUtil::Save(f.canvas);
  Jx_SkCanvasUtil::ClipRect(f.canvas, {10, 10, 20, 20});
  EXPECT_EQ(Jx_SkCanvasUtil::FillClipWithBrush(f.canvas, Solid(0xFF0000FF), {0, 0, 5, 5}, 255), 0);
  Jx_SkCanvasUtil::Restore(f.canvas);
  EXPECT_PIXEL(f.surface, 15, 15, 0xFF0000FF);
  EXPECT_PIXEL(f.surface, 25, 25, 0);
}

TEST(SkCanvasUtil, LinearGradientAndReversedPegs) {
  Fixture f(100, 10);
  Jx_Brush brush;
  brush.m_nStyle = Jx_Brush::kGradient;
  brush.m_clrColor = 0;  // transparent: a gradient draws all the same
  brush.m_pGradient = new Jx_Gradient;
  brush.m_pGradient->m_clrStart = 0xFF000000;
  brush.m_pGradient->m_clrEnd = 0xFF0000FF;
  brush.m_pGradient->m_ptStart = {0, 0};
  brush.m_pGradient->m_ptEnd = {100, 0};
  Jx_SkCanvasUtil::FillRect(f.canvas, brush, {0, 0, 100, 10}, 255);
  EXPECT_PIXEL(f.surface, 0, 5, 0xFF000001);
  EXPECT_TRUE(Near(f.surface.PixelAt(50, 5), 0xFF000080, 2));
  EXPECT_PIXEL(f.surface, 99, 5, 0xFF0000FE);

  // Right to left, pegs at 0.25 (red) and 0.75 (green) are placed at 0.75
  // and 0.25 along the line from the start point on the right.
  Jx_Gradient& g = *brush.m_pGradient;
  g.m_ptStart = {100, 0};
  g.m_ptEnd = {0, 0};
  g.m_clrStart = g.m_clrEnd = 0xFF000000;
  g.AddPeg(0.25, 0xFFFF0000);
  g.AddPeg(0.75, 0xFF00FF00);
  Jx_SkCanvasUtil::FillRect(f.canvas, brush, {0, 0, 100, 10}, 255);
  // (Pixel centres lie half a pixel off the stops: a few steps of slack.)
  EXPECT_TRUE(Near(f.surface.PixelAt(25, 5), 0xFFFF0000, 8)) << Hex(f.surface.PixelAt(25, 5));
  EXPECT_TRUE(Near(f.surface.PixelAt(75, 5), 0xFF00FF00, 8)) << Hex(f.surface.PixelAt(75, 5));

  // Kind 3 makes no shader: the paint stays opaque black.
  g.m_nKind = 3;
  Jx_SkCanvasUtil::FillRect(f.canvas, brush, {0, 0, 100, 10}, 255);
  EXPECT_PIXEL(f.surface, 25, 5, 0xFF000000);
}

TEST(SkCanvasUtil, RadialGradientRadiusFromOrigin) {
  // Start point (30, 40): radius 50, the distance from the origin.
  Fixture f(100, 100);
  Jx_Brush brush;
  brush.m_nStyle = Jx_Brush::kGradient;
  brush.m_pGradient = new Jx_Gradient;
  brush.m_pGradient->m_nKind = Jx_Gradient::kRadial;
  brush.m_pGradient->m_ptStart = {30, 40};
  brush.m_pGradient->m_clrStart = 0xFFFFFFFF;
  brush.m_pGradient->m_clrEnd = 0xFF000000;
  Jx_SkCanvasUtil::FillRect(f.canvas, brush, {0, 0, 100, 100}, 255);
  EXPECT_TRUE(Near(f.surface.PixelAt(30, 40), 0xFFFFFFFF, 6));
  EXPECT_TRUE(Near(f.surface.PixelAt(55, 40), 0xFF7F7F7F, 4)) << Hex(f.surface.PixelAt(55, 40));
  EXPECT_PIXEL(f.surface, 85, 40, 0xFF000000);
}

// A pattern brush over a 2 x 2 image: red, green / blue, white, with an
// alpha channel that must not count.
struct PatternBrush {
  PatternBrush(int repeat) {
    frame = new Jx_RawImage;
    EXPECT_TRUE(frame->Create(2, 2, 4, 0));
    const uint32_t px[4] = {0x00FF0000, 0x1000FF00, 0x800000FF, 0xFFFFFFFF};
    std::memcpy(frame->GetPixels(), px, sizeof px);
    list.AddImageLoadInfo(frame);
    brush.m_nStyle = Jx_Brush::kPattern;
    brush.m_pPattern = new Jx_HatchPattern;
    brush.m_pPattern->m_nRepeat = repeat;
    brush.m_pPattern->m_pImageList = &list;
  }
  ~PatternBrush() { delete frame; }
  Jx_RawImage* frame;
  Jx_ImageLoadInfoList list;
  Jx_Brush brush;
};

TEST(SkCanvasUtil, ImagePatternTiling) {
  const struct {
    int repeat;
    bool right, below;
  } cases[] = {{Jx_HatchPattern::kRepeat, true, true},
               {Jx_HatchPattern::kRepeatX, true, false},
               {Jx_HatchPattern::kRepeatY, false, true},
               {Jx_HatchPattern::kNoRepeat, false, false}};
  for (const auto& c : cases) {
    Fixture f(10, 10);
    PatternBrush p(c.repeat);
    Jx_SkCanvasUtil::FillRect(f.canvas, p.brush, {0, 0, 10, 10}, 255);
    EXPECT_PIXEL(f.surface, 0, 0, 0xFFFF0000);
    EXPECT_PIXEL(f.surface, 1, 1, 0xFFFFFFFF);
    EXPECT_PIXEL(f.surface, 7, 0, c.right ? 0xFF00FF00 : 0);
    EXPECT_PIXEL(f.surface, 0, 7, c.below ? 0xFF0000FF : 0);
    EXPECT_PIXEL(f.surface, 7, 7, c.right && c.below ? 0xFFFFFFFF : 0);
  }
}

TEST(SkCanvasUtil, ImagePatternAtHalfOpacity) {
  Fixture f(4, 4);
  PatternBrush p(Jx_HatchPattern::kRepeat);
  p.brush.m_clrColor = 0xFF00FF00;  // not used for a pattern
  Jx_SkCanvasUtil::FillRect(f.canvas, p.brush, {0, 0, 4, 4}, 128);
  EXPECT_PIXEL(f.surface, 0, 0, 0x80800000);
  EXPECT_PIXEL(f.surface, 3, 3, 0x80808080);
}

TEST(SkCanvasUtil, PenPaintsByStyle) {
  Fixture f;
  const struct {
    int style;
    int count;
    double dashes[6];
    double stamp;
  } cases[] = {{JX_PS_DASH, 2, {6, 3}, 0},
               {JX_PS_DASHDOT, 4, {6, 3, 3, 3}, 0},
               {JX_PS_DASHDOTDOT, 6, {6, 3, 3, 3, 3, 3}, 0},
               {JX_PS_DOT, 0, {}, 3},
               {JX_PS_SOLID, 0, {}, 0},
               {2, 0, {}, 0}};
  for (const auto& c : cases) {
    Jx_RenderPaint paint;
    Jx_SkCanvasUtil::MakePenPaint(f.canvas, MakePen(c.style, 3), paint, 255);
    EXPECT_EQ(paint.style, Jx_RenderPaint::kStroke);
    EXPECT_EQ(paint.strokeWidth, 3);
    ASSERT_EQ(paint.dashCount, c.count) << c.style;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(paint.dashes[i], c.dashes[i]);
    EXPECT_EQ(paint.stampDiameter, c.stamp);
    EXPECT_EQ(paint.stampAdvance, 2 * c.stamp);
  }
  Jx_Pen pen = MakePen(JX_PS_SOLID, 2);
  pen.m_nJoin = 1;
  pen.m_nCap = 2;
  pen.m_nMiterLimit = 7;
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::MakePenPaint(f.canvas, pen, paint, 255);
  EXPECT_EQ(paint.join, Jx_RenderPaint::kRoundJoin);
  EXPECT_EQ(paint.cap, Jx_RenderPaint::kRoundCap);
  EXPECT_EQ(paint.miterLimit, 7);
}

TEST(SkCanvasUtil, DashedAndDottedLines) {
  // Dashed width 3: 6 on, 3 off along y = 1.5.
  Fixture f(40, 10);
  Jx_Pen pen = MakePen(JX_PS_DASH, 3);
  Jx_SkCanvasUtil::DrawLine(f.canvas, pen, 0, 1, 40, 1, 255);
  // The line at y = 1 covers rows 0 and 1 fully and row 2 half.
  EXPECT_PIXEL(f.surface, 2, 0, 0xFF000000);
  EXPECT_PIXEL(f.surface, 5, 1, 0xFF000000);
  EXPECT_PIXEL(f.surface, 7, 0, 0);
  EXPECT_PIXEL(f.surface, 10, 0, 0xFF000000);

  // Dotted width 4: circles of diameter 4 every 8 pixels, each with the
  // top-left of its square on the line.
  Fixture d(40, 10);
  pen = MakePen(JX_PS_DOT, 4);
  pen.m_bAntiAlias = 1;
  Jx_SkCanvasUtil::DrawLine(d.canvas, pen, 0, 2, 40, 2, 255);
  EXPECT_PIXEL(d.surface, 2, 4, 0xFF000000);   // centre of the first dot (2, 4)
  EXPECT_PIXEL(d.surface, 10, 4, 0xFF000000);  // the second at (10, 4)
  EXPECT_PIXEL(d.surface, 6, 4, 0);            // the gap
  EXPECT_PIXEL(d.surface, 2, 0, 0);            // above the dot

  // Nothing for a pen of style 0, width 0 or a transparent colour.
  Fixture n(10, 10);
  Jx_SkCanvasUtil::DrawLine(n.canvas, MakePen(JX_PS_NONE, 3), 0, 5, 10, 5, 255);
  Jx_SkCanvasUtil::DrawLine(n.canvas, MakePen(JX_PS_SOLID, 0), 0, 5, 10, 5, 255);
  Jx_SkCanvasUtil::DrawLine(n.canvas, MakePen(JX_PS_SOLID, 3, 0x00FF0000), 0, 5, 10, 5, 255);
  EXPECT_PIXEL(n.surface, 5, 5, 0);
}

TEST(SkCanvasUtil, StrokeRectMiterLimitFromWidth) {
  // A miter limit of 0 would bevel every corner; the stroke width (4) as
  // limit keeps the square corners of a rectangle.
  Fixture f(30, 30);
  Jx_Pen pen = MakePen(JX_PS_SOLID, 4, 0xFF0000FF);
  Jx_SkCanvasUtil::StrokeRectXYWH(f.canvas, pen, 5, 5, 20, 20, 255);
  EXPECT_PIXEL(f.surface, 3, 3, 0xFF0000FF);  // the outer corner
  EXPECT_PIXEL(f.surface, 15, 15, 0);
  EXPECT_PIXEL(f.surface, 15, 4, 0xFF0000FF);
}

TEST(SkCanvasUtil, GridPoints) {
  Fixture f(20, 20);
  Jx_Pen pen = MakePen(JX_PS_SOLID, 1);
  Jx_SkCanvasUtil::DrawGridPoints(f.canvas, pen, {0, 0, 20, 20}, 5, 5, 255);
  // Points at 5, 10, 15 on both axes; a 1-pixel square around (5, 5) covers
  // four pixels by a quarter each.
  EXPECT_PIXEL(f.surface, 0, 0, 0);
  auto inked = [&f](int x, int y) {
    return (f.surface.PixelAt(x - 1, y - 1) | f.surface.PixelAt(x, y - 1) | f.surface.PixelAt(x - 1, y) |
            f.surface.PixelAt(x, y)) >> 24;
  };
  EXPECT_GT(inked(5, 5), 0u);
  EXPECT_GT(inked(15, 10), 0u);
  EXPECT_EQ(inked(20, 20), 0u);
  EXPECT_PIXEL(f.surface, 7, 7, 0);
  // No spacing, no points (and no endless loop).
  Jx_SkCanvasUtil::DrawGridPoints(f.canvas, pen, {0, 0, 20, 20}, 0, 5, 255);
}

TEST(SkCanvasUtil, RoundRectRadiiScaleDown) {
  Jx_Radii radii;
  for (int i = 0; i < 8; ++i) radii.m_Radii[i] = 30;
  Jx_RenderRRect rr;
  Jx_SkCanvasUtil::MakeRRect({0, 0, 40, 20}, radii, rr);
  // Height 20 holds two radii of 10: every radius is halved... and more.
  EXPECT_DOUBLE_EQ(rr.ry[0], 10);
  EXPECT_DOUBLE_EQ(rr.rx[0], 10);

  Fixture f(20, 20);
  Jx_Radii r5;
  for (int i = 0; i < 8; ++i) r5.m_Radii[i] = 8;
  Jx_SkCanvasUtil::ClipRoundRect(f.canvas, {0, 0, 20, 20}, r5);
  Jx_SkCanvasUtil::Clear(f.canvas, 0);
  EXPECT_PIXEL(f.surface, 0, 0, 0);
  EXPECT_PIXEL(f.surface, 10, 10, 0xFFFFFFFF);
  EXPECT_PIXEL(f.surface, 10, 0, 0xFFFFFFFF);
}

TEST(SkCanvasUtil, DropShadow) {
  Fixture f(60, 60);
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::MakeBrushPaint(f.canvas, Solid(0xFF0000FF), paint, 255);
  Jx_SkCanvasUtil::SetDropShadow(f.canvas, 10, 10, 4, 0xFF000000, paint);
  f.canvas.DrawRect({10, 10, 30, 30}, paint);
  EXPECT_PIXEL(f.surface, 20, 20, 0xFF0000FF);  // the content on top
  EXPECT_PIXEL(f.surface, 32, 32, 0xFF000000);  // deep inside the shadow
  // At the shadow's edge the blur gives about half.
  const uint32_t edge = f.surface.PixelAt(40, 35) >> 24;
  EXPECT_GT(edge, 90u);
  EXPECT_LT(edge, 165u);
  EXPECT_PIXEL(f.surface, 55, 55, 0);
  EXPECT_PIXEL(f.surface, 5, 5, 0);
}

TEST(SkCanvasUtil, WideDropShadows) {
  // A blur wider than the shape: 30 pixels left of a 100-pixel square, a
  // Gaussian of sigma 40 leaves (0.99942 - 0.77337) x 0.78870 = 0.178 of it.
  Fixture f(200, 200);
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::MakeBrushPaint(f.canvas, Solid(0xFF0000FF), paint, 255);
  Jx_SkCanvasUtil::SetDropShadow(f.canvas, 0, 0, 80, 0xFF000000, paint);
  f.canvas.DrawRect({50, 50, 150, 150}, paint);
  const uint32_t left = f.surface.PixelAt(20, 100) >> 24;
  EXPECT_GT(left, 38u);
  EXPECT_LT(left, 54u);
  EXPECT_NEAR(double(left), double(f.surface.PixelAt(179, 100) >> 24), 1.0);
  EXPECT_NEAR(double(left), double(f.surface.PixelAt(100, 20) >> 24), 1.0);
  // A blur far wider than any window (a script may ask for one) draws a faint
  // wash with the content on top, and finishes.
  Fixture g(60, 60);
  Jx_SkCanvasUtil::MakeBrushPaint(g.canvas, Solid(0xFF0000FF), paint, 255);
  Jx_SkCanvasUtil::SetDropShadow(g.canvas, 0, 0, 10000, 0xFF000000, paint);
  g.canvas.DrawRect({10, 10, 50, 50}, paint);
  EXPECT_PIXEL(g.surface, 30, 30, 0xFF0000FF);
  EXPECT_LT(g.surface.PixelAt(5, 5) >> 24, 16u);
}

TEST(SkCanvasUtil, TransformHelpers) {
  Fixture f;
  Jx_SkCanvasUtil::Translate(f.canvas, 0, 0);
  Jx_SkCanvasUtil::ScalePercent(f.canvas, 200);
  Jx_SkCanvasUtil::Translate(f.canvas, 1.5, 2);
  const Jx_RenderMatrix m = Jx_SkCanvasUtil::GetTotalMatrix(f.canvas);
  EXPECT_EQ(m.xx, 2);
  EXPECT_EQ(m.x0, 3);
  EXPECT_EQ(m.y0, 4);
  const double column[9] = {1, 0, 0, 0, 1, 0, 5, 6, 1};
  Jx_SkCanvasUtil::Concat(f.canvas, column);
  EXPECT_EQ(Jx_SkCanvasUtil::GetTotalMatrix(f.canvas).x0, 13);
  Jx_SkCanvasUtil::FillRect(f.canvas, Solid(0xFF00FF00), {0, 0, 1, 1}, 255);
  EXPECT_PIXEL(f.surface, 13, 16, 0xFF00FF00);
  EXPECT_PIXEL(f.surface, 14, 17, 0xFF00FF00);
  EXPECT_PIXEL(f.surface, 15, 18, 0);
}

TEST(SkCanvasUtil, RawImages) {
  Fixture f(20, 20);
  Jx_RawImage image;
  ASSERT_TRUE(image.Create(2, 1, 4, 0));
  const uint32_t px[2] = {0xFFFF0000, 0x800000FF};  // straight alpha
  std::memcpy(image.GetPixels(), px, sizeof px);
  Jx_SkCanvasUtil::DrawRawImage(f.canvas, {0, 0, 2, 1}, image, 255);
  EXPECT_PIXEL(f.surface, 0, 0, 0xFFFF0000);
  EXPECT_PIXEL(f.surface, 1, 0, 0x80000080);

  // A source part with nearest sampling, at half opacity: the right pixel
  // only, scaled up, never mixed with its neighbour.
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::DrawRawImageRect(f.canvas, {1, 0, 2, 1}, {0, 5, 10, 15}, image, 128, paint);
  EXPECT_EQ(paint.colour >> 24, 128u);
  EXPECT_PIXEL(f.surface, 0, 5, 0x40000040);
  EXPECT_PIXEL(f.surface, 9, 14, 0x40000040);
}

}  // namespace
