#include "render/jx_rendercanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_renderpicture.h"
#include "render/jx_rendersurface.h"
#include "render_test_util.h"

namespace {

Jx_RenderPaint Fill(Jx_Colorref colour, int blendMode = Jx_RenderPaint::kBlendSrcOver) {
  Jx_RenderPaint paint;
  paint.colour = colour;
  paint.blendMode = blendMode;
  return paint;
}

// An anti-aliased filled oval.
void DrawSmoothOval(Jx_RenderCanvas& canvas, const Jx_RectF& bounds, Jx_Colorref colour) {
  Jx_RenderPath oval;
  oval.AddOval(bounds);
  Jx_RenderPaint smooth = Fill(colour);
  smooth.antiAlias = true;
  canvas.DrawPath(oval, smooth);
}

// Every pixel of the surface, row by row.
std::vector<uint32_t> AllPixels(const Jx_RenderSurface& surface) {
  std::vector<uint32_t> out;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) out.push_back(surface.PixelAt(x, y));
  return out;
}

// Fails, naming the first few, where two paints of a surface `width`
// pixels wide differ at all.
void ExpectSamePixels(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual, int width) {
  ASSERT_EQ(expected.size(), actual.size());
  int differ = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i] && differ++ < 3)
      ADD_FAILURE() << "at " << i % width << ", " << i / width << ": " << Hex(actual[i]) << " for "
                    << Hex(expected[i]);
  EXPECT_EQ(differ, 0);
}

TEST(RenderCanvas, EmptyTargetsAndUnbalancedRestore) {
  Jx_RenderCanvas none{Jx_RenderSurface()};
  EXPECT_FALSE(none.IsValid());
  none.DrawRect({0, 0, 5, 5}, Fill(0xFF000000));
  none.Restore();
  EXPECT_TRUE(Jx_RenderSurface::MakeImage(0, 5).IsEmpty());
  EXPECT_TRUE(Jx_RenderSurface::MakeImage(40000, 5).IsEmpty());

  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
  Jx_RenderCanvas canvas(surface);
  canvas.Restore();  // no Save: ignored, the canvas keeps working
  canvas.Save();
  canvas.ClipRect({0, 0, 5, 5}, false);
  canvas.Restore();
  canvas.Restore();
  EXPECT_TRUE(canvas.IsValid());
  EXPECT_EQ(canvas.GetSaveCount(), 0);
  canvas.Scale(0, 1);  // a singular matrix would stop all drawing
  canvas.DrawRect({0, 0, 10, 10}, Fill(0xFF00FF00));
  EXPECT_TRUE(canvas.IsValid());
  EXPECT_PIXEL(surface, 9, 9, 0xFF00FF00);
}

TEST(RenderCanvas, NumbersThatMeanNothingLeaveTheCanvasWorking) {
  // Script hands such numbers over as they come; one of them must not end
  // all later drawing on the canvas.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
  Jx_RenderCanvas canvas(surface);
  canvas.Translate(nan, 0);
  canvas.Translate(0, inf);
  canvas.Concat({nan, 0, 0, 1, 0, 0});
  canvas.Scale(inf, 1);
  Jx_RenderPaint stroke = Fill(0xFFFF0000);
  stroke.style = Jx_RenderPaint::kStroke;
  stroke.strokeWidth = nan;
  canvas.DrawLine(0, 0, 5, 5, stroke);
  canvas.DrawPoint(nan, 1, stroke);
  // Arcs and round points of no size or of endless size add nothing; before,
  // Cairo never finished flattening them.
  Jx_RenderPath path;
  path.ArcTo(5, 5, nan, 0, 90);
  path.ArcTo(5, 5, inf, 0, 90);
  path.ArcTo(5, 5, 1e300, 0, 90);
  path.ArcTo(5, 5, 3, 0, nan);
  canvas.DrawPath(path, Fill(0xFFFF0000));
  Jx_RenderPaint round = Fill(0xFFFF0000);
  round.cap = Jx_RenderPaint::kRoundCap;
  round.strokeWidth = inf;
  canvas.DrawPoint(1, 1, round);
  Jx_RenderPaint stamped = Fill(0xFFFF0000);
  stamped.style = Jx_RenderPaint::kStroke;
  stamped.stampDiameter = inf;
  stamped.stampAdvance = 1;
  canvas.DrawLine(0, 0, 5, 0, stamped);
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(2, 2);
  canvas.DrawImageRect(image, {0, 0, 2, 2}, {0, 0, inf, 5}, Jx_RenderFilter::Bilinear, Fill(0xFF000000));
  // Dash lengths below 0 stroke solid.
  Jx_RenderPaint dashed = Fill(0xFF0000FF);
  dashed.style = Jx_RenderPaint::kStroke;
  dashed.strokeWidth = 2;
  dashed.dashCount = 2;
  dashed.dashes[0] = -1;
  dashed.dashes[1] = 3;
  canvas.DrawLine(0, 1, 10, 1, dashed);
  EXPECT_PIXEL(surface, 1, 1, 0xFF0000FF);
  EXPECT_PIXEL(surface, 4, 1, 0xFF0000FF);
  // A clip rectangle without a place clips everything away.
  canvas.Save();
  canvas.ClipRect({nan, 0, 10, 10}, false);
  canvas.DrawRect({0, 0, 10, 10}, Fill(0xFFFF0000));
  canvas.Restore();
  EXPECT_PIXEL(surface, 9, 9, 0x00000000);
  canvas.DrawRect({0, 0, 10, 10}, Fill(0xFF00FF00));
  EXPECT_TRUE(canvas.IsValid());
  EXPECT_PIXEL(surface, 9, 9, 0xFF00FF00);
}

TEST(RenderCanvas, BlendModes) {
  // Destination opaque blue; source half-transparent red over its left half.
  const struct {
    int mode;
    uint32_t inside, outside;
  } cases[] = {
      {3, 0xFF7F007F, 0xFF0000FF},   // source-over
      {1, 0x80800000, 0xFF0000FF},   // source: replaces, only inside the shape
      {8, 0x7F00007F, 0xFF0000FF},   // destination-out
      {5, 0x80800000, 0xFF0000FF},   // source-in: confined to the shape
      {16, 0xFF00007F, 0xFF0000FF},  // darken
      {99, 0xFF7F007F, 0xFF0000FF},  // unknown: source-over
  };
  for (const auto& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 4);
    Jx_RenderCanvas canvas(surface);
    canvas.Clear(0xFF0000FF);
    canvas.DrawRect({0, 0, 5, 4}, Fill(0x80FF0000, c.mode));
    EXPECT_PIXEL(surface, 2, 2, c.inside) << "mode " << c.mode;
    EXPECT_PIXEL(surface, 8, 2, c.outside) << "mode " << c.mode;
  }
}

TEST(RenderCanvas, StrokesWithShadersAndBoundedOperators) {
  // A vertical 2-pixel stroke with an image shader at half alpha: only the
  // stroke is painted, at half the shader's opacity.
  Jx_RenderSurface tile = Jx_RenderSurface::MakeImage(1, 1);
  Jx_RenderCanvas(tile).Clear(0xFFFF0000);
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(10, 10);
  Jx_RenderCanvas canvas(surface);
  canvas.Clear(0xFF0000FF);
  Jx_RenderPaint paint = Fill(0x80000000);
  paint.style = Jx_RenderPaint::kStroke;
  paint.strokeWidth = 2;
  paint.shader = Jx_RenderShader::MakeImage(tile, Jx_RenderTile::Repeat, Jx_RenderTile::Repeat,
                                            Jx_RenderFilter::Nearest);
  canvas.DrawLine(5, 0, 5, 10, paint);
  EXPECT_PIXEL(surface, 4, 5, 0xFF80007F);
  EXPECT_PIXEL(surface, 7, 5, 0xFF0000FF);

  // Source on a stroke replaces the pixels under the stroke and leaves the
  // rest of the canvas alone.
  paint.shader = Jx_RenderShader();
  paint.colour = 0x8000FF00;
  paint.blendMode = 1;
  canvas.DrawLine(2, 0, 2, 10, paint);
  EXPECT_PIXEL(surface, 1, 5, 0x80008000);
  EXPECT_PIXEL(surface, 8, 5, 0xFF0000FF);
}

TEST(RenderCanvas, PathsAndClips) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(20, 20);
  Jx_RenderCanvas canvas(surface);
  Jx_RenderPath path;
  EXPECT_TRUE(path.IsEmpty());
  path.AddRect({0, 0, 20, 20});
  path.AddRect({5, 5, 15, 15});
  path.SetEvenOdd(true);
  EXPECT_FALSE(path.IsEmpty());
  const Jx_RectF bounds = path.GetBounds();
  EXPECT_EQ(bounds.right, 20);
  Jx_RenderPath copy(path);
  canvas.DrawPath(copy, Fill(0xFFFF0000));
  EXPECT_PIXEL(surface, 2, 2, 0xFFFF0000);
  EXPECT_PIXEL(surface, 10, 10, 0);

  // A stroked hairline: one pixel wide.
  Jx_RenderPaint hair = Fill(0xFF0000FF);
  hair.style = Jx_RenderPaint::kStroke;
  Jx_RenderPath line;
  line.MoveTo(6, 10.5);
  line.LineTo(14, 10.5);
  canvas.DrawPath(line, hair);
  EXPECT_PIXEL(surface, 10, 10, 0xFF0000FF);
  EXPECT_PIXEL(surface, 10, 11, 0);

  canvas.ClipRect({0, 0, 10, 20}, false);
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  EXPECT_EQ(clip.right, 10);
  canvas.Clear(0xFFFFFFFF);
  EXPECT_PIXEL(surface, 9, 10, 0xFFFFFFFF);
  EXPECT_PIXEL(surface, 12, 2, 0xFFFF0000);
}

// A clip rectangle that holds the whole clip so far (the same one again,
// a wider one, the whole surface, one given after a move) changes nothing,
// whether or not it reaches Cairo: the pixels drawn after it and the clip's
// bounds are those of the same rectangles given as paths, and so are they
// for rectangles that do cut (partly overlapping, or off the pixel grid).
TEST(RenderCanvas, ClipRectanglesHoldingTheClipChangeNothing) {
  struct Case {
    const char* name;
    std::vector<Jx_RectF> rects;
    double shift;  // a move after the first rectangle
  } cases[] = {
      {"the whole surface", {{0, 0, 60, 40}}, 0},
      {"the same again", {{5, 4, 40, 30}, {5, 4, 40, 30}}, 0},
      {"a wider one", {{5, 4, 40, 30}, {0, 0, 50, 35}}, 0},
      {"a wider one after a move", {{5, 4, 40, 30}, {-3, -2, 37, 28}}, 3},
      {"one that cuts", {{5, 4, 40, 30}, {20, 10, 55, 38}}, 0},
      {"one off the grid", {{5, 4, 40, 30}, {4.5, 3.5, 40.5, 30.5}}, 0},
      {"a wider one after a move off the grid", {{5, 4, 40, 30}, {0, 0, 50, 35}}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> paints[2];
    Jx_RectF bounds[2];
    for (int asPaths = 0; asPaths < 2; ++asPaths) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(60, 40);
      Jx_RenderCanvas canvas(surface);
      canvas.Save();
      for (size_t i = 0; i < c.rects.size(); ++i) {
        if (i == 1) canvas.Translate(c.shift, c.shift);
        if (asPaths) {
          Jx_RenderPath path;
          path.AddRect(c.rects[i]);
          canvas.ClipPath(path, false);
        } else {
          canvas.ClipRect(c.rects[i], false);
        }
      }
      bounds[asPaths] = canvas.GetLocalClipBounds();
      canvas.DrawRect({-10, -10, 70, 50}, Fill(0x80406080));
      canvas.Restore();
      canvas.DrawRect({0, 0, 10, 10}, Fill(0xFFFF0000));  // the clip went with the save level
      paints[asPaths] = AllPixels(surface);
    }
    EXPECT_EQ(bounds[0].left, bounds[1].left);
    EXPECT_EQ(bounds[0].top, bounds[1].top);
    EXPECT_EQ(bounds[0].right, bounds[1].right);
    EXPECT_EQ(bounds[0].bottom, bounds[1].bottom);
    ExpectSamePixels(paints[1], paints[0], 60);
  }
}

TEST(RenderCanvas, RecordedPictureReplays) {
  Jx_RenderPicture picture = Jx_RenderPicture::Record({0, 0, 10, 10});
  ASSERT_FALSE(picture.IsEmpty());
  {
    Jx_RenderCanvas recorder(picture);
    recorder.DrawRect({2, 2, 4, 4}, Fill(0xFF00FF00));
  }
  const Jx_RectF ink = picture.InkBounds();
  EXPECT_EQ(ink.left, 2);
  EXPECT_EQ(ink.right, 4);
  for (int dx : {0, 5}) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(12, 12);
    Jx_RenderCanvas canvas(surface);
    canvas.Translate(dx, 0);
    canvas.DrawPicture(picture);
    EXPECT_PIXEL(surface, 3 + dx, 3, 0xFF00FF00);
    EXPECT_PIXEL(surface, 5 + dx, 3, 0);
  }
  EXPECT_TRUE(Jx_RenderPicture::Record({0, 0, 0, 10}).IsEmpty());
}

// Kept pixels drawn under rounded clips (wholly inside one, across its
// corner, outside it, under a further box clip, under a clip given at a
// save level below) give the recording's pixels; drawing after them is
// still cut by the clip.
TEST(RenderCanvas, KeptPixelsUnderRoundedClipsEqualTheRecording) {
  struct Case {
    int dx, dy;
    bool box;
  } cases[] = {{20, 15, false}, {2, 2, false}, {30, 25, true}, {-10, 5, false}, {14, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << (c.box ? " boxed" : ""));
    Jx_RenderPicture picture = Jx_RenderPicture::Record({0, 0, 24, 16});
    {
      Jx_RenderCanvas recorder(picture);
      recorder.DrawRect({1, 1, 23, 15}, Fill(0xC0306090));
      DrawSmoothOval(recorder, {4, 3, 14, 13}, 0xFFF08000);
    }
    std::vector<uint32_t> paints[2];
    for (auto& pixels : paints) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(80, 60);
      Jx_RenderCanvas canvas(surface);
      canvas.Save();
      Jx_RenderRRect rr;
      rr.rect = {5, 4, 65, 54};
      for (int k = 0; k < 4; ++k) rr.rx[k] = rr.ry[k] = 12;
      canvas.ClipRoundRect(rr);
      if (c.box) canvas.ClipRect({0, 0, 40, 35}, false);
      canvas.Save();
      canvas.Translate(c.dx, c.dy);
      canvas.DrawPicture(picture);
      canvas.Restore();
      canvas.DrawRect({0, 0, 80, 3.0 + 2.0 * c.dy}, Fill(0x80FF0000));  // cut by the clip
      canvas.Restore();
      pixels = AllPixels(surface);
      EXPECT_EQ(surface.PixelAt(5, 4), 0u);  // the rounded corner clipped the rectangle
      canvas.DrawPicture(picture);  // the second replay keeps the pixels
    }
    EXPECT_TRUE(picture.HasRaster());
    ExpectSamePixels(paints[0], paints[1], 80);
  }
}

// Filling the whole clip under a held-back rounded clip fills the rounded
// rectangle: the pixels that the rounded clip given to Cairo at once and a
// fill of the clip's bounds give, over pixels of every alpha, and the clip
// still cuts what is drawn after. Where the clip is more than whole-pixel
// rectangles and that one rounded clip, the matrix more than a move, or the
// paint more than a plain colour drawn over, nothing is drawn and the caller
// fills as before.
TEST(RenderCanvas, FillingAHeldBackRoundedClipEqualsFillingTheClip) {
  struct Case {
    const char* name;
    double rx[4], ry[4];
    Jx_Colorref colour;
    int blendMode;
    Jx_RectF box;       // a further clip (empty: none)
    double shift, scale;
    bool secondRound;   // a second rounded clip inside the first
    bool filled;        // the rounded rectangle is filled by the canvas
  } cases[] = {
      {"uniform", {6, 6, 6, 6}, {6, 6, 6, 6}, 0xFF3070A0, 3, {}, 0, 1, false, true},
      {"translucent, uneven", {2, 9, 0, 14}, {5, 3, 0, 11}, 0x80C04020, 3, {}, 3, 1, false, true},
      {"fractional radii", {2.5, 7.25, 3.75, 0.5}, {1.5, 6.5, 9.125, 0.5}, 0xC0102030, 3, {}, 0, 1, false, true},
      {"cut by a box", {12, 12, 12, 12}, {12, 12, 12, 12}, 0xFF00FF00, 3, {0, 0, 30, 25}, 0, 1, false, true},
      {"moved by a part of a pixel", {8, 8, 8, 8}, {8, 8, 8, 8}, 0x90FFFFFF, 3, {}, 0.5, 1, false, true},
      {"under a path clip", {8, 8, 8, 8}, {8, 8, 8, 8}, 0xFF804020, 3, {2.5, 3, 60, 50}, 0, 1, false, false},
      {"two rounded clips", {8, 8, 8, 8}, {8, 8, 8, 8}, 0xFF804020, 3, {}, 0, 1, true, false},
      {"another operator", {8, 8, 8, 8}, {8, 8, 8, 8}, 0x80804020, 12, {}, 0, 1, false, false},
      {"scaled", {8, 8, 8, 8}, {8, 8, 8, 8}, 0xFF804020, 3, {}, 0, 1.5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> paints[2];
    for (int heldBack = 0; heldBack < 2; ++heldBack) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(80, 60);
      Jx_RenderCanvas canvas(surface);
      for (int y = 0; y < 60; y += 6) canvas.DrawRect({0, double(y), 80, y + 4.0}, Fill(0x20406080u * (y % 4 + 1)));
      canvas.Save();
      Jx_RenderRRect rr;
      rr.rect = {5, 4, 65, 54};
      for (int k = 0; k < 4; ++k) rr.rx[k] = c.rx[k], rr.ry[k] = c.ry[k];
      canvas.Translate(c.shift, c.shift);
      if (!c.box.IsEmpty()) canvas.ClipRect(c.box, false);
      ClipRounded(canvas, rr, heldBack);
      if (c.secondRound) {
        Jx_RenderRRect inner = rr;
        inner.rect = {10, 10, 50, 40};
        canvas.ClipRoundRect(inner);
      }
      canvas.Scale(c.scale, c.scale);
      const Jx_RenderPaint paint = Fill(c.colour, c.blendMode);
      const bool filled = heldBack && canvas.FillHeldBackRoundClip(paint);
      if (heldBack) {
        EXPECT_EQ(filled, c.filled);
      }
      if (!filled) canvas.DrawRect(canvas.GetLocalClipBounds(), paint);
      canvas.DrawRect({0, 0, 40, 30}, Fill(0x60FF0000));  // cut by the clip
      canvas.Restore();
      paints[heldBack] = AllPixels(surface);
    }
    ExpectSamePixels(paints[0], paints[1], 80);
  }
}

// Kept pixels are drawn into a raster target by the canvas itself where
// the clip is whole-pixel rectangles, and through Cairo elsewhere: both
// give, bit for bit, what Cairo gives compositing the recording's pixels
// (replayed once onto a transparent image) with the same clip, over a
// target of every kind of pixel (opaque, translucent, transparent), and
// drawing after them is cut by the clip as before.
TEST(RenderCanvas, KeptPixelsEqualTheRecordingsImageUnderEveryClip) {
  // A bordered box of one colour with rounded corners, a translucent bar
  // beside it, a smooth dot across both, a mark past a short transparent
  // gap and one past a long one.
  auto record = [] {
    Jx_RenderPicture picture = Jx_RenderPicture::Record({0, 0, 60, 30});
    Jx_RenderCanvas recorder(picture);
    Jx_RenderPath box;
    Jx_RenderRRect rr;
    rr.rect = {2, 2, 40, 26};
    for (int k = 0; k < 4; ++k) rr.rx[k] = rr.ry[k] = 4;
    box.AddRRect(rr);
    Jx_RenderPaint fill = Fill(0xFF3070A0);
    fill.antiAlias = true;
    recorder.DrawPath(box, fill);
    Jx_RenderPaint border = Fill(0xFF202020);
    border.style = Jx_RenderPaint::kStroke;
    border.strokeWidth = 1;
    border.antiAlias = true;
    recorder.DrawPath(box, border);
    recorder.DrawRect({42, 4, 50, 20}, Fill(0x80C04000));
    DrawSmoothOval(recorder, {30, 8, 47.5, 23.5}, 0xB0008040);
    recorder.DrawRect({52, 10, 53, 12}, Fill(0x40FFFFFF));
    recorder.DrawRect({58, 10, 60, 28}, Fill(0xFF00FF00));
    return picture;
  };
  enum Clip { kNone, kBox, kBoxBelowAMove, kPath };
  struct Case {
    const char* name;
    double dx, dy;
    Clip clip;
  } cases[] = {
      {"no clip", 10, 7, kNone},
      {"a box cutting it", 10, 7, kBox},
      {"a box given before a move", -5, -3, kBoxBelowAMove},
      {"past the target's corner", 50, 60, kNone},
      {"a path", 10, 7, kPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_RenderPicture picture = record();
    Jx_RenderSurface image = Jx_RenderSurface::MakeImage(60, 30);
    Jx_RenderCanvas(image).DrawPicture(picture);
    {
      // The pixels are kept from the second replay on.
      Jx_RenderSurface scratch = Jx_RenderSurface::MakeImage(60, 30);
      Jx_RenderCanvas(scratch).DrawPicture(picture);
    }
    std::vector<uint32_t> paints[2];
    for (int kept = 0; kept < 2; ++kept) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(80, 72);
      // Every kind of target pixel, premultiplied.
      uint8_t* rows = surface.LockPixels();
      uint32_t seed = 12345;
      for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 80; ++x) {
          seed = seed * 1103515245u + 12345u;
          const uint32_t a = (x + y) % 7 == 0 ? 0 : (x + y) % 5 == 0 ? 255 : (seed >> 24);
          uint32_t px = a << 24;
          for (int shift = 0; shift < 24; shift += 8) px |= (((seed >> (shift / 2)) & 0xFF) * a / 255) << shift;
          reinterpret_cast<uint32_t*>(rows + y * surface.Stride())[x] = px;
        }
      surface.UnlockPixels();
      Jx_RenderCanvas canvas(surface);
      canvas.Save();
      if (c.clip == kBoxBelowAMove) canvas.ClipRect({3, 2, 30, 20}, true);
      canvas.Translate(c.dx, c.dy);
      if (c.clip == kBox) canvas.ClipRect({5, 3, 47, 25}, false);
      if (c.clip == kPath) {
        Jx_RenderPath triangle;
        triangle.MoveTo(0, 0);
        triangle.LineTo(60, 5);
        triangle.LineTo(10, 30);
        triangle.Close();
        canvas.ClipPath(triangle, true);
      }
      if (kept)
        canvas.DrawPicture(picture);
      else
        canvas.DrawImageRect(image, {0, 0, 60, 30}, {0, 0, 60, 30}, Jx_RenderFilter::Nearest, Fill(0xFF000000));
      canvas.DrawRect({-20, -20, 100, 100}, Fill(0x30102030));  // cut by the clip as the picture was
      canvas.Restore();
      paints[kept] = AllPixels(surface);
    }
    EXPECT_TRUE(picture.HasRaster());
    ExpectSamePixels(paints[0], paints[1], 80);
  }
}

// A clear left to be done ahead of the drawing gives the pixels the clear
// done at once gives: under kept pixels drawn low then high, images,
// drawing of unknown reach under box and path clips and under none, an
// operator that reaches the whole clip,
// deeper save levels, a colour that is neither opaque nor transparent, a
// clip that is not whole pixels and one of whole rows (cleared as blocks
// of bytes).
TEST(RenderCanvas, ClearAheadEndsAsTheClearDoneAtOnce) {
  Jx_RenderPicture picture = Jx_RenderPicture::Record({0, 0, 20, 10});
  {
    Jx_RenderCanvas recorder(picture);
    recorder.DrawRect({1, 1, 19, 9}, Fill(0xC0306090));
  }
  Jx_RenderSurface icon = Jx_RenderSurface::MakeImage(4, 4);
  Jx_RenderCanvas(icon).Clear(0x80402010);
  struct Case {
    const char* name;
    Jx_Colorref colour;
    bool fractionalClip;
    bool wholeRows = false;
  } cases[] = {{"white", 0xFFFFFFFF, false},
               {"transparent", 0x00000000, false},
               {"translucent", 0x80FF0000, false},
               {"a fractional clip", 0xFFFFFFFF, true},
               {"whole rows, white", 0xFFFFFFFF, false, true},
               {"whole rows, transparent", 0x00000000, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> paints[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(60, 300);
      Jx_RenderCanvas canvas(surface);
      canvas.Clear(0xFF00FF00);  // what the clear must cover
      for (int paint = 0; paint < 3; ++paint) {  // the third draws kept pixels
        canvas.Save();
        canvas.ClipRect({c.wholeRows ? 0.0 : 2.0, 3, c.wholeRows ? 60.0 : 57.0, c.fractionalClip ? 280.5 : 280}, true);
        if (ahead)
          canvas.ClearAhead(c.colour);
        else
          canvas.Clear(c.colour);
        // Drawing of unknown reach under a box clip, then under a path
        // clip, clears only down to what the clip reaches.
        canvas.Save();
        canvas.ClipRect({0, 100, 60, 120}, false);
        canvas.DrawRect({0, 0, 60, 300}, Fill(0x60204080));
        canvas.Restore();
        canvas.Save();
        Jx_RenderPath wedge;
        wedge.MoveTo(10, 125);
        wedge.LineTo(50, 130.5);
        wedge.LineTo(20, 140.25);
        wedge.Close();
        canvas.ClipPath(wedge, true);
        canvas.DrawRect({0, 0, 60, 300}, Fill(0xA0802000));
        canvas.Restore();
        canvas.Translate(5, 150);
        canvas.DrawPicture(picture);
        canvas.Translate(0, -140);
        canvas.DrawPicture(picture);  // above what is cleared by now
        canvas.Save();
        canvas.Translate(10, 60);
        canvas.DrawImageRect(icon, {0, 0, 4, 4}, {0, 0, 8, 8}, Jx_RenderFilter::Nearest, Fill(0xFF000000));
        canvas.Restore();
        canvas.Translate(0, 200);
        canvas.DrawPicture(picture);
        canvas.DrawRect({30, 20, 40, 60}, Fill(0x80000080));
        if (paint == 2) {
          // Source-in reaches every pixel of the clip, far below the image.
          canvas.Translate(0, -200);
          canvas.DrawImageRect(icon, {0, 0, 4, 4}, {20, 0, 24, 4}, Jx_RenderFilter::Nearest, Fill(0xFF000000, 5));
        }
        canvas.Restore();
      }
      paints[ahead] = AllPixels(surface);
    }
    ExpectSamePixels(paints[0], paints[1], 60);
  }
}

TEST(RenderCanvas, ImageStretchFilters) {
  // Two pixels, black and white, stretched to ten: bilinear blends in the
  // middle, nearest keeps a hard edge.
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(2, 1);
  {
    Jx_RenderCanvas c(image);
    c.DrawRect({0, 0, 1, 1}, Fill(0xFF000000));
    c.DrawRect({1, 0, 2, 1}, Fill(0xFFFFFFFF));
  }
  Jx_RenderSurface out = Jx_RenderSurface::MakeImage(10, 2);
  Jx_RenderCanvas canvas(out);
  canvas.DrawImageRect(image, {0, 0, 2, 1}, {0, 0, 10, 1}, Jx_RenderFilter::Bilinear, Fill(0xFF000000));
  canvas.DrawImageRect(image, {0, 0, 2, 1}, {0, 1, 10, 2}, Jx_RenderFilter::Nearest, Fill(0xFF000000));
  EXPECT_PIXEL(out, 0, 0, 0xFF000000);  // the edge continues, no fading
  EXPECT_PIXEL(out, 9, 0, 0xFFFFFFFF);
  const uint32_t mid = out.PixelAt(5, 0) & 0xFF;
  EXPECT_GT(mid, 60u);
  EXPECT_LT(mid, 200u);
  EXPECT_PIXEL(out, 4, 1, 0xFF000000);
  EXPECT_PIXEL(out, 5, 1, 0xFFFFFFFF);

  // A source part is sampled alone: the white pixel between two black ones
  // stretched bilinear stays white to its edges.
  Jx_RenderSurface strip = Jx_RenderSurface::MakeImage(3, 1);
  {
    Jx_RenderCanvas c(strip);
    c.Clear(0xFF000000);
    c.DrawRect({1, 0, 2, 1}, Fill(0xFFFFFFFF));
  }
  Jx_RenderSurface part = Jx_RenderSurface::MakeImage(10, 1);
  Jx_RenderCanvas(part).DrawImageRect(strip, {1, 0, 2, 1}, {0, 0, 10, 1}, Jx_RenderFilter::Bilinear,
                                      Fill(0xFF000000));
  EXPECT_PIXEL(part, 0, 0, 0xFFFFFFFF);
  EXPECT_PIXEL(part, 9, 0, 0xFFFFFFFF);
}

}  // namespace
