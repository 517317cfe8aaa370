// The canvas node: a few pixels of a 40 x 40 canvas per operation, the
// path test, the state stack, bad input, painting and the data-URL export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "basic/jx_astring.h"
#include "basic/jx_base64.h"
#include "basic/jx_vgfontinfo.h"
#include "canvas_ops.h"
#include "common/test_prerender.h"
#include "paint_fixture.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommands.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Channels within 24 of each other.
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 24) return false;
  return true;
}

struct Canvas {
  Canvas() { node.Init(40, 40); }
  uint32_t At(int x, int y) const { return node.GetSurface().PixelAt(x, y); }
  Jx_SGCanvasNode node;
};

TEST(SGCanvasTest, FillsAndStrokesWithShadowAndSkipRule) {
  const struct {
    const char* name;
    Jx_Colorref fill;
    bool gradient;
    bool stroke;
    uint32_t inside, shadow;  // at (15, 15) and (33, 33)
  } cases[] = {
      {"plain fill", kRed, false, false, kRed, 0},
      {"transparent fill draws nothing, not even its shadow", 0x00FF0000u, false, false, 0, 0},
      {"gradient fill draws although its colour is 0", 0, true, false, kGreen, 0xFF000000u},
      {"stroke", kRed, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas cv;
    cv.node.SetShadowColor(0xFF000000u);
    cv.node.SetShadowOffsetX(10);
    cv.node.SetShadowOffsetY(10);
    if (c.gradient) {
      auto* g = new Jx_Gradient();
      g->m_clrStart = g->m_clrEnd = kGreen;
      g->m_ptEnd = {40, 0};
      cv.node.SetFillGradation(g);
    } else {
      cv.node.SetFillColor(c.fill);
    }
    if (c.stroke) {
      cv.node.SetStrokeColor(kBlue);
      cv.node.SetLineWidth(2);
      cv.node.StrokeRect({5, 5, 25, 25});
      EXPECT_TRUE(Near(cv.At(5, 15), kBlue));
      EXPECT_EQ(cv.At(12, 12), 0u);
      EXPECT_TRUE(Near(cv.At(15, 35), 0xFF000000u)) << "the shadow of the bottom edge";
      continue;
    }
    cv.node.FillRect({5, 5, 25, 25});
    EXPECT_TRUE(Near(cv.At(15, 15), c.inside)) << std::hex << cv.At(15, 15);
    if (c.fill == kRed) {
      EXPECT_TRUE(Near(cv.At(33, 33), 0xFF000000u)) << std::hex << cv.At(33, 33);
    } else if (!c.gradient) {
      EXPECT_EQ(cv.At(33, 33), 0u);
    }
  }
}

TEST(SGCanvasTest, StrokeAfterFillSharesThePaint) {
  Canvas cv;
  cv.node.SetFillColor(kGreen);
  cv.node.FillRect({0, 0, 1, 1});
  cv.node.SetStrokeColor(kBlue);
  cv.node.SetLineWidth(2);
  cv.node.SetFillColor(kRed);
  cv.node.FillRect({0, 0, 1, 1});
  // The stroke colour was set, so the stroke paint is rebuilt.
  cv.node.StrokeRect({10, 10, 30, 30});
  EXPECT_TRUE(Near(cv.At(10, 20), kBlue));
  // With no stroke setter after a fill in a new colour, the stroke takes
  // the fill's paint.
  cv.node.SetFillColor(kGreen);
  cv.node.FillRect({0, 0, 1, 1});
  cv.node.StrokeRect({12, 12, 28, 28});
  // (a hairline: half of the pixel column)
  const uint32_t shared = cv.At(12, 20);
  EXPECT_EQ((shared >> 16) & 0xFF, 0u) << std::hex << shared;
  EXPECT_GT((shared >> 8) & 0xFF, 0x60u) << std::hex << shared;
}

TEST(SGCanvasTest, CompositeOperationsLeaveEverythingOutsideTheShapeAlone) {
  // Blue square (8..28) under a red disc centred at (26, 26), radius 10;
  // read inside both, in the disc only, in the square only.
  const struct {
    int op;
    uint32_t both, source, destination;
  } cases[] = {
      {JX_CANVAS_COPY, kRed, kRed, kBlue},
      {JX_CANVAS_SOURCE_OVER, kRed, kRed, kBlue},
      {JX_CANVAS_DESTINATION_OVER, kBlue, kRed, kBlue},
      {JX_CANVAS_SOURCE_IN, kRed, 0, kBlue},
      {JX_CANVAS_DESTINATION_IN, kBlue, 0, kBlue},
      {JX_CANVAS_SOURCE_OUT, 0, kRed, kBlue},
      {JX_CANVAS_DESTINATION_OUT, 0, 0, kBlue},
      {JX_CANVAS_SOURCE_ATOP, kRed, 0, kBlue},
      {JX_CANVAS_DESTINATION_ATOP, kBlue, kRed, kBlue},
      {JX_CANVAS_XOR, 0, kRed, kBlue},
      {JX_CANVAS_DARKER, 0xFF000000u, kRed, kBlue},
      {JX_CANVAS_LIGHTER, 0xFFFF00FFu, kRed, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Canvas cv;
    cv.node.SetFillColor(kBlue);
    cv.node.FillRect({8, 8, 28, 28});
    cv.node.SetGlobalCompositeOperation(c.op);
    cv.node.SetFillColor(kRed);
    cv.node.Arc(26, 26, 10, 0, 360, 0);
    cv.node.FillPath();
    EXPECT_TRUE(Near(cv.At(24, 24), c.both)) << std::hex << cv.At(24, 24);
    EXPECT_TRUE(Near(cv.At(33, 30), c.source)) << std::hex << cv.At(33, 30);
    EXPECT_TRUE(Near(cv.At(10, 10), c.destination)) << std::hex << cv.At(10, 10);
  }
}

TEST(SGCanvasTest, ArcSweepsAndTangentArcs) {
  const struct {
    int start, end, anticlockwise;
    int64_t sweep;
  } sweeps[] = {
      {0, 90, 0, 90}, {0, 90, 1, 270}, {90, 0, 0, 270}, {0, 720, 0, 360}, {5, 5, 0, 0}, {0, -720, 0, 360},
      {INT32_MIN, INT32_MAX, 0, 360}, {INT32_MAX, INT32_MIN, 0, 360 - (int64_t(4294967295) % 360)},
  };
  for (const auto& s : sweeps)
    EXPECT_EQ(Jx_SGCanvasNode::ArcSweep(s.start, s.end, s.anticlockwise), s.sweep) << s.start << " " << s.end;

  // Closed pie slices tested through the point test.
  const struct {
    int start, end, anticlockwise;
    bool q1, q2, q3, q4;  // (+,+) (-,+) (-,-) (+,-) around the centre
  } arcs[] = {
      {0, 90, 0, true, false, false, false},
      {0, 90, 1, false, true, true, true},
      {90, 0, 0, false, true, true, true},
      {0, 0, 0, false, false, false, false},
  };
  for (const auto& a : arcs) {
    Jx_SGCanvasNode node;
    node.MoveTo(20, 20);
    node.LineTo(20, 20);
    node.ClearPaths();
    node.MoveTo(20, 20);
    node.Arc(20, 20, 10, a.start, a.end, a.anticlockwise);
    node.LineTo(20, 20);
    node.ClosePath();
    // The arc is a contour of its own, so the pie is the arc closed on
    // itself: the chord, not the centre.
    const bool chord = !(a.q1 || a.q2 || a.q3 || a.q4);
    if (chord) {
      EXPECT_EQ(node.IsPointInPath(25, 25), 0);
      continue;
    }
    EXPECT_EQ(node.IsPointInPath(27, 27), a.q1 ? 1 : 0) << a.start << " " << a.end << " " << a.anticlockwise;
    EXPECT_EQ(node.IsPointInPath(13, 27), a.q2 ? 1 : 0);
    EXPECT_EQ(node.IsPointInPath(13, 13), a.q3 ? 1 : 0);
    EXPECT_EQ(node.IsPointInPath(27, 13), a.q4 ? 1 : 0);
  }

  // A corner from (0, 10) over (30, 10) down to (30, 40), radius 10: the
  // arc cuts the corner, so (29, 11) stays outside the closed shape and a
  // point inside the rounding is in.
  Jx_SGCanvasNode node;
  node.MoveTo(0, 40);
  node.LineTo(0, 10);
  node.ArcTo(30, 10, 30, 40, 10);
  node.LineTo(30, 40);
  node.ClosePath();
  EXPECT_EQ(node.IsPointInPath(29, 11), 0);
  EXPECT_EQ(node.IsPointInPath(22, 14), 1);
  EXPECT_EQ(node.IsPointInPath(5, 30), 1);
  // A rectangle with a negative width covers x 5..10.
  Jx_SGCanvasNode rect;
  rect.Rect(10, 10, -5, 20);
  EXPECT_EQ(rect.IsPointInPath(7, 20), 1);
  EXPECT_EQ(rect.IsPointInPath(12, 20), 0);
}

TEST(SGCanvasTest, TextAlignmentAndBaseline) {
  // Ink of "H" in DejaVu Sans at 20 pixels: where its left edge and its
  // bottom fall for each alignment and baseline, relative to (20, 20).
  const Jx_VGFontInfo font(Jx_XString(u"DejaVu Sans"), -20, 0);
  auto ink = [&](uint32_t flags, Jx_Rect& out) {
    Canvas cv;
    cv.node.SetFont(font);
    cv.node.SetFillColor(kRed);
    cv.node.SetTextAlign(flags & 0x0F);
    cv.node.SetTextBaseLine(flags & 0xF0);
    cv.node.FillText(Jx_XString(u"H"), 20, 20);
    out = {40, 40, -1, -1};
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if ((cv.At(x, y) >> 24) > 0x80) {
          out.left = std::min(out.left, x), out.top = std::min(out.top, y);
          out.right = std::max(out.right, x), out.bottom = std::max(out.bottom, y);
        }
  };
  Jx_Rect left, right, end, center, start, top, bottom, middle;
  ink(JX_CANVAS_ALIGN_LEFT | JX_CANVAS_BASELINE_ALPHABETIC, left);
  ink(JX_CANVAS_ALIGN_START | JX_CANVAS_BASELINE_ALPHABETIC, start);
  ink(JX_CANVAS_ALIGN_RIGHT | JX_CANVAS_BASELINE_ALPHABETIC, right);
  ink(JX_CANVAS_ALIGN_END | JX_CANVAS_BASELINE_ALPHABETIC, end);
  ink(JX_CANVAS_ALIGN_CENTER | JX_CANVAS_BASELINE_ALPHABETIC, center);
  ink(JX_CANVAS_BASELINE_TOP, top);
  ink(JX_CANVAS_BASELINE_BOTTOM, bottom);
  ink(JX_CANVAS_BASELINE_MIDDLE, middle);
  EXPECT_NEAR(left.left, 22, 2);
  EXPECT_EQ(start.left, left.left);
  EXPECT_EQ(end.left, right.left);
  EXPECT_LT(right.right, 20);
  EXPECT_LT(center.left, 20);
  EXPECT_GT(center.right, 20);
  // Alphabetic: the baseline at y = 20, the capital above it.
  EXPECT_NEAR(left.bottom, 19, 1);
  // Top: the text hangs below y = 20; bottom: it stands above it.
  EXPECT_GE(top.top, 20);
  EXPECT_LT(bottom.bottom, 20);
  EXPECT_LT(middle.top, 20);
  EXPECT_GT(middle.bottom, 15);
}

TEST(SGCanvasTest, ClearClipSaveRestoreAndTransforms) {
  Canvas cv;
  cv.node.SetFillColor(kRed);
  cv.node.FillRect({0, 0, 40, 40});
  // Clear under a translation.
  cv.node.Translate(10, 0);
  cv.node.ClearRect({0, 0, 5, 5});
  EXPECT_EQ(cv.At(12, 2), 0u);
  EXPECT_TRUE(Near(cv.At(2, 2), kRed));
  // Clip inside a save; the restore lifts both the clip and the matrix.
  cv.node.Save();
  cv.node.Rect(0, 20, 10, 10);
  cv.node.Clip();
  cv.node.ClearPaths();
  cv.node.SetFillColor(kBlue);
  cv.node.FillRect({-10, 0, 30, 40});
  EXPECT_TRUE(Near(cv.At(15, 25), kBlue));
  EXPECT_TRUE(Near(cv.At(25, 25), kRed));
  EXPECT_TRUE(Near(cv.At(15, 15), kRed));
  cv.node.Restore();
  cv.node.Restore();  // without a save: nothing
  cv.node.FillRect({0, 0, 2, 2});
  EXPECT_TRUE(Near(cv.At(11, 1), kBlue)) << "the translation from before the save stays";
  // Scale and rotate: a 10 x 10 square scaled by 2 and turned 90 degrees
  // about the origin lands at x -20..0, so translate first.
  cv.node.SetTransform(1, 0, 0, 1, 0, 0);
  cv.node.Translate(40, 0);
  cv.node.Rotate(90);
  cv.node.Scale(2, 1);
  cv.node.SetFillColor(kGreen);
  cv.node.FillRect({0, 0, 10, 10});
  EXPECT_TRUE(Near(cv.At(35, 15), kGreen)) << std::hex << cv.At(35, 15);
  EXPECT_FALSE(Near(cv.At(25, 25), kGreen));
  // Transform multiplies: a translation of (5, 5) on top of the identity.
  cv.node.SetTransform(1, 0, 0, 1, 0, 0);
  cv.node.Transform(1, 0, 0, 1, 5, 5);
  cv.node.ClearRect({0, 0, 1, 1});
  EXPECT_EQ(cv.At(5, 5), 0u);
}

TEST(SGCanvasTest, ImagesAtOwnAndGivenSize) {
  const auto image = SolidImage(4, 4, kGreen);
  const struct {
    int w, h;
    int inX, inY, outX, outY;
  } cases[] = {{0, 0, 13, 13, 15, 15}, {10, 20, 19, 29, 21, 15}, {-3, 0, 13, 13, 15, 15}};
  for (const auto& c : cases) {
    Canvas cv;
    cv.node.DrawImage(image->GetImageList(), 10, 10, c.w, c.h);
    EXPECT_TRUE(Near(cv.At(c.inX, c.inY), kGreen));
    EXPECT_EQ(cv.At(c.outX, c.outY), 0u);
  }
  Canvas cv;
  cv.node.DrawImage(nullptr, 0, 0, 0, 0);
  Jx_ImageLoadInfoList empty;
  cv.node.DrawImage(&empty, 0, 0, 0, 0);
  EXPECT_EQ(cv.At(1, 1), 0u);
  // Global alpha applies to images at once.
  cv.node.SetGlobalAlpha(0.5);
  cv.node.DrawImage(image->GetImageList(), 0, 0, 0, 0);
  EXPECT_NEAR(double(cv.At(1, 1) >> 24), 127, 2);
}

TEST(SGCanvasTest, DashTables) {
  const struct {
    int style, width;
    int count, length;
    int dashes[8];
  } cases[] = {
      {JX_PS_DASHDOTDOT, 2, 8, 20, {4, 4, 2, 2, 2, 2, 2, 2}},
      {JX_PS_DOT, 3, 2, 6, {3, 3}},
      {JX_PS_DASH, 1, 2, 4, {2, 2}},
      {JX_PS_DASHDOT, 2, 4, 12, {4, 4, 2, 2}},
      {JX_PS_SOLID, 5, 2, 10, {5, 5}},
      {JX_PS_NONE, 1, 2, 2, {1, 1}},
  };
  for (const auto& c : cases) {
    Jx_Pen pen;
    pen.m_nStyle = c.style;
    pen.m_nWidth = c.width;
    pen.UpdateDashIntervals();
    EXPECT_EQ(pen.m_nDashCount, c.count);
    EXPECT_EQ(pen.m_nDashLength, c.length);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(pen.m_Dashes[i], c.dashes[i]) << c.style << " " << i;
  }
  // The canvas recomputes the table when the width changes.
  Jx_SGCanvasNode node;
  node.SetLineStyle(JX_PS_DASH);
  node.SetLineWidth(3);
  EXPECT_EQ(node.m_Pen.m_Dashes[0], 6);
}

TEST(SGCanvasTest, BadInputDrawsNothingAndLeavesTheCanvasUsable) {
  // Sizes no surface is made for.
  const struct {
    int w, h;
  } sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {100000, 100000}, {32768, 1}};
  for (const auto& s : sizes) {
    Jx_SGCanvasNode node;
    node.Init(s.w, s.h);
    EXPECT_FALSE(node.HasSurface()) << s.w << " x " << s.h;
    node.FillRect({0, 0, 5, 5});
    node.SetGlobalAlpha(0.5);
    EXPECT_EQ(node.m_nGlobalAlpha, 255) << "ignored without a surface";
  }
  // Transforms that collapse or lose their values: nothing is drawn until
  // a restore or a valid transform, and the canvas keeps working after.
  const struct {
    const char* name;
    void (*apply)(Jx_SGCanvasNode&);
  } transforms[] = {
      {"scale 0", [](Jx_SGCanvasNode& n) { n.Scale(0, 1); }},
      {"scale NaN", [](Jx_SGCanvasNode& n) { n.Scale(NAN, 1); }},
      {"scale huge", [](Jx_SGCanvasNode& n) { n.Scale(1e300, 1e300); }},
      {"rotate inf", [](Jx_SGCanvasNode& n) { n.Rotate(INFINITY); }},
      {"set singular", [](Jx_SGCanvasNode& n) { n.SetTransform(1, 2, 2, 4, 0, 0); }},
      {"transform NaN", [](Jx_SGCanvasNode& n) { n.Transform(1, 0, 0, 1, NAN, 0); }},
      {"squared overflow", [](Jx_SGCanvasNode& n) {
         n.Scale(1e30, 1e30);
         n.Scale(1e30, 1e30);
       }},
  };
  for (const auto& t : transforms) {
    SCOPED_TRACE(t.name);
    Canvas cv;
    cv.node.SetFillColor(kRed);
    cv.node.Save();
    t.apply(cv.node);
    cv.node.FillRect({0, 0, 40, 40});
    cv.node.Rect(0, 0, 40, 40);
    cv.node.Clip();
    cv.node.FillPath();
    EXPECT_EQ(cv.At(20, 20), 0u);
    cv.node.Restore();
    cv.node.FillRect({0, 0, 40, 40});
    EXPECT_TRUE(Near(cv.At(20, 20), kRed));
    cv.node.ClearRect({0, 0, 40, 40});
    t.apply(cv.node);
    cv.node.SetTransform(1, 0, 0, 1, 0, 0);
    cv.node.FillRect({0, 0, 40, 40});
    EXPECT_TRUE(Near(cv.At(20, 20), kRed));
  }
  // Huge coordinates and radii finish and leave the canvas usable.
  Canvas cv;
  cv.node.SetFillColor(kRed);
  cv.node.Arc(20, 20, INT32_MAX, 0, 360, 0);
  cv.node.ArcTo(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  cv.node.Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  cv.node.FillPath();
  cv.node.StrokePath();
  cv.node.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  cv.node.DrawImage(SolidImage(2, 2, kGreen)->GetImageList(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  cv.node.SetShadowBlur(UINT32_MAX);
  cv.node.SetShadowColor(0xFF000000u);
  cv.node.FillRect({0, 0, 5, 5});
  cv.node.ClearRect({0, 0, 40, 40});
  cv.node.SetShadowColor(0);
  cv.node.FillRect({0, 0, 5, 5});
  EXPECT_TRUE(Near(cv.At(2, 2), kRed));
  EXPECT_EQ(cv.At(20, 20), 0u);
  // A text of a megabyte, line breaks and tabs included, draws and returns.
  std::u16string big(1 << 19, u'W');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = i % 2 ? u'\n' : u'\t';
  PaintWindow w;
  auto* textCanvas = new Jx_SGCanvasNode();
  w.m_Graph.AddNode(w.Root(), textCanvas);
  ASSERT_EQ(w.m_Graph.ResizeCanvas(textCanvas, 40, 40), 0);
  textCanvas->SetFont(Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -12, 0));
  EXPECT_EQ(w.m_Graph.FillCanvasText(textCanvas, Jx_XString(big.c_str(), int(big.size())), 0, 0), 0);
  int inked = 0;
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 20; ++y) inked += (textCanvas->GetSurface().PixelAt(x, y) >> 24) > 0x80;
  EXPECT_GT(inked, 20);
  // Global alpha keeps the low byte of alpha x 255.
  const struct {
    double alpha;
    int stored;
  } alphas[] = {{0.5, 127}, {1, 255}, {2, 254}, {-1, 1}, {NAN, 1}, {1e300, 255}};
  for (const auto& a : alphas) {
    cv.node.SetGlobalAlpha(a.alpha);
    EXPECT_EQ(cv.node.m_nGlobalAlpha, a.stored) << a.alpha;
  }
}

TEST(SGCanvasTest, OperationsRefuseOtherNodes) {
  PaintWindow w;
  Jx_SGControlNode* box = w.Box({0, 0, 10, 10}, 0);
  EXPECT_EQ(w.m_Graph.FillCanvasRect(box, {0, 0, 1, 1}), -1);
  EXPECT_EQ(w.m_Graph.FillCanvasRect(nullptr, {0, 0, 1, 1}), -1);
  // A refused gradient goes with the command that carried it (the sanitizer
  // build sees a leak otherwise).
  auto* owned = new Jx_SGCMD_SetCanvasFillGradation(&w, 0, Jx_SGOwnedArg<Jx_Gradient>(new Jx_Gradient()));
  EXPECT_EQ(owned->Execute(), -1);
  auto* canvas = new Jx_SGCanvasNode();
  canvas->SetWindow(&w);
  w.m_Graph.AddNode(w.Root(), canvas);
  EXPECT_EQ(w.m_Graph.ResizeCanvas(canvas, 10, 10), 0);
  Jx_Gradient* g = new Jx_Gradient();
  EXPECT_EQ(w.m_Graph.SetCanvasFillGradation(canvas, &g), 0);
  EXPECT_EQ(g, nullptr) << "taken by the canvas";
}

TEST(SGCanvasTest, PaintsAtTheParentOriginAndExportsWhole) {
  PaintWindow w;
  Jx_SGControlNode* box = w.Box({30, 30, 90, 90}, 0);
  auto* canvas = new Jx_SGCanvasNode();
  canvas->SetWindow(&w);
  canvas->SetBoundRect({0, 0, 40, 40});
  w.m_Graph.AddNode(box, canvas);
  canvas->Init(40, 40);
  canvas->SetFillColor(kRed);
  canvas->FillRect({0, 0, 40, 40});
  w.Paint();
  EXPECT_TRUE(Near(w.Pixel(31, 31), kRed));
  EXPECT_TRUE(Near(w.Pixel(69, 69), kRed));
  EXPECT_EQ(w.Pixel(75, 75) >> 24, 0u);

  // Inside a control: the picture of the whole control (60 x 60).
  Jx_AString url;
  canvas->ToDataUrl(url, 1, 100, 0, -1, -1);
  ASSERT_EQ(url.View().substr(0, 22), "data:image/png;base64,");
  auto decode = [](const Jx_AString& text, int& width, int& height) {
    Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(text.GetData() + 22, text.GetLength() - 22));
    width = height = 0;
    Jx_ImageLoader::Startup();
    int success = 0;
    Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(bytes, success, 0, 0, 0);
    if (list) Jx_ImageLoader::GetImageSize(list, width, height, 0);
    Jx_ImageLoader::UnLoadImage(list);
    Jx_ImageLoader::Shutdown();
  };
  int width = 0, height = 0;
  decode(url, width, height);
  EXPECT_EQ(width, 60);
  EXPECT_EQ(height, 60);

  // Alone, away from the window origin under a container: the canvas's own
  // size, and its rectangle, parent, overflow flag and style link as before.
  auto* holder = new Jx_SGContainerNode();
  holder->SetWindow(&w);
  holder->SetBoundRect({5, 5, 95, 95});
  w.m_Graph.AddNode(w.Root(), holder);
  auto* alone = new Jx_SGCanvasNode();
  alone->SetWindow(&w);
  alone->SetBoundRect({20, 20, 50, 45});
  w.m_Graph.AddNode(holder, alone);
  alone->Init(30, 25);
  alone->SetFillColor(kBlue);
  alone->FillRect({0, 0, 30, 25});
  alone->m_bOverflow = 0;
  const auto* cssParent = alone->GetCssNodeInfo()->parent;
  const uint32_t pseudo = alone->GetCssNodeInfo()->m_nPseudo;
  const struct {
    int type;
    const char* prefix;
  } types[] = {{0, "data:image/bmp;base64,"}, {2, "data:image/jpeg;base64,"}, {3, "data:image/gif;base64,"},
               {4, "data:image/tiff;base64,"}, {1, "data:image/png;base64,"}};
  for (const auto& t : types) {
    Jx_AString out;
    alone->ToDataUrl(out, t.type, 90, 0, -1, -1);
    ASSERT_GT(out.GetLength(), 30);
    EXPECT_EQ(out.View().substr(0, std::string(t.prefix).size()), t.prefix);
    if (t.type == 2 || t.type == 4) {
      // The magic bytes of JPEG and TIFF files.
      const Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(out.GetData() + std::string(t.prefix).size()));
      ASSERT_GT(bytes.GetLength(), 4);
      EXPECT_TRUE(t.type == 2 ? bytes.GetData()[0] == 0xFF && bytes.GetData()[1] == 0xD8
                              : bytes.GetData()[0] == 'I' || bytes.GetData()[0] == 'M');
      continue;
    }
    decode(out, width, height);
    EXPECT_EQ(width, 30) << t.type;
    EXPECT_EQ(height, 25);
  }
  EXPECT_EQ(alone->GetParent(), holder);
  EXPECT_EQ(alone->GetBoundRect(), (Jx_Rect{20, 20, 50, 45}));
  EXPECT_EQ(alone->m_bOverflow, 0);
  EXPECT_EQ(alone->GetCssNodeInfo()->parent, cssParent);
  EXPECT_EQ(alone->GetCssNodeInfo()->m_nPseudo, pseudo);
}

TEST(SGCanvasTest, ExportHoldsTheLockWhileAnotherThreadQueuesRepaints) {
  PaintWindow w;
  auto* holder = new Jx_SGContainerNode();
  holder->SetWindow(&w);
  holder->SetBoundRect({10, 10, 90, 90});
  w.m_Graph.AddNode(w.Root(), holder);
  auto* canvas = new Jx_SGCanvasNode();
  canvas->SetWindow(&w);
  canvas->SetBoundRect({15, 15, 55, 55});
  w.m_Graph.AddNode(holder, canvas);
  canvas->Init(40, 40);
  canvas->SetFillColor(kRed);
  canvas->FillRect({0, 0, 40, 40});
  ASSERT_EQ(JxTestStartPreRender(false), 0);
  std::atomic<bool> stop{false};
  std::thread refresher([&] {
    while (!stop) {
      {
        Jx_AutoLock lock(w.m_Graph.GetLock());
        w.m_Graph.ExpendDirtyRect({0, 0, 100, 100});
      }
      Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(&w, 1, 0));
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 30; ++i) {
    Jx_AString url;
    {
      Jx_SGNodeLock lock(canvas);
      canvas->ToDataUrl(url, 1, 100, 0, -1, -1);
    }
    EXPECT_EQ(url.View().substr(0, 22), "data:image/png;base64,");
  }
  stop = true;
  refresher.join();
  FlushRenderCommands(&w);
  Jx_PreRenderManager::GetManager()->DestroyWindowCommands(&w);
  Jx_PreRenderManager::GetManager()->Stop();
  EXPECT_EQ(canvas->GetParent(), holder);
  EXPECT_EQ(canvas->GetBoundRect(), (Jx_Rect{15, 15, 55, 55}));
  // The last repaint showed the canvas at its parent's origin.
  w.Paint();
  EXPECT_TRUE(Near(w.Pixel(12, 12), kRed));
}

TEST(SGCanvasTest, RandomOperationsNeverStopTheCanvas) {
  // Random operations with random arguments (special numbers mixed in): the
  // drawing context never ends in an error state.
  std::mt19937 rng(7);
  const double specials[] = {0.0, -0.0, 1e308, -1e308, 1e-308, NAN, INFINITY, 3.4e38, 1e30};
  for (int run = 0; run < 3000; ++run) {
    std::vector<uint8_t> bytes(rng() % 2048);
    for (auto& b : bytes) b = uint8_t(rng());
    if (run % 3 == 0)
      for (size_t i = 0; i + 8 <= bytes.size(); i += 37) std::memcpy(&bytes[i], &specials[rng() % 9], 8);
    Jx_SGCanvasNode c;
    c.Init(24, 24);
    canvas_ops::Run(c, bytes.data(), bytes.size());
    ASSERT_TRUE(c.m_pCanvas->IsValid()) << "run " << run;
  }
}

}  // namespace
