// A few pixels of drawn text on small surfaces, with a pinned font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpicture.h"
#include "render/jx_rendersurface.h"
#include "render/render_test_util.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text_test_util.h"

namespace {

constexpr Jx_Colorref kBlack = 0xFF000000;

Jx_VGFontInfo Sans(int height = -16, int flags = 0) { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), height, flags); }

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int maxAlpha = 0;
  bool Empty() const { return right < 0; }
};

// The bounding box of pixels with some alpha (right and bottom inclusive).
Ink InkOf(const Jx_RenderSurface& s, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  Ink ink;
  if (x1 < 0) x1 = s.Width();
  if (y1 < 0) y1 = s.Height();
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int a = int(s.PixelAt(x, y) >> 24);
      if (a < 24) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.maxAlpha = std::max(ink.maxAlpha, a);
    }
  return ink;
}

int Width(const char16_t* text, int height = -16) {
  Jx_Rect r;
  MeasureLineInt(FaceCache::GetFace(Sans(height)), Jx_XString(text), r, 0, 0, 8, 0);
  return r.Width();
}

TEST(TextDrawTest, TextSitsOnItsBaselineWithItsColourAndOpacity) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(120, 60);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::JxDrawText(canvas, Sans(-40), kBlack, 10, 45, Jx_XString(u"I"), 0, 0, 8, 0, 128, Jx_RenderPaint());
  }
  const Ink ink = InkOf(surface);
  ASSERT_FALSE(ink.Empty());
  EXPECT_LE(ink.bottom, 45);
  EXPECT_GE(ink.bottom, 43);
  EXPECT_GE(ink.left, 10);
  // Opacity 128 on an opaque colour: alpha 128 inside the stem.
  EXPECT_NEAR(ink.maxAlpha, 128, 2);

  // Nothing for a text without a block, or a font without a face.
  Jx_RenderSurface empty = Jx_RenderSurface::MakeImage(40, 40);
  {
    Jx_RenderCanvas canvas(empty);
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 5, 30, Jx_XString(), 0, 0, 8, 0, 255, Jx_RenderPaint());
    Jx_SkTextUtil::JxDrawText(canvas, Jx_VGFontInfo(), kBlack, 5, 30, Jx_XString(u"x"), 0, 0, 8, 0, 255,
                              Jx_RenderPaint());
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, Jx_Rect{0, 0, 40, 40}, Jx_XString(u""), 0, 0, -1, 0, 0, 8, 255);
  }
  EXPECT_TRUE(InkOf(empty).Empty());
}

TEST(TextDrawTest, GlyphsFarFromTheOriginAreDrawn) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(600, 30);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 0, 20, Jx_XString(std::u16string(80, u'x')), 0, 0, 8, 0, 255,
                              Jx_RenderPaint());
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 560, 20, Jx_XString(u"x"), 0, 0, 8, 0, 255, Jx_RenderPaint());
  }
  EXPECT_FALSE(InkOf(surface, 500, 0, 540, 30).Empty());
  EXPECT_FALSE(InkOf(surface, 560, 0, 600, 30).Empty());
}

int TotalAlpha(const Jx_RenderSurface& s) {
  int sum = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) sum += int(s.PixelAt(x, y) >> 24);
  return sum;
}

// Glyphs take the font's glyph cache for a plain fill and their outlines
// for paints that need a shape; recorded and replayed, or drawn directly,
// the text lands on the same pixels, give or take edge smoothing.
TEST(TextDrawTest, TextDrawsAlikeOnEveryRoad) {
  const Jx_XString text(u"Wavy Hg");
  const auto draw = [&](Jx_RenderCanvas& canvas, int blendMode) {
    Jx_RenderPaint paint;
    paint.blendMode = blendMode;
    Jx_SkTextUtil::JxDrawText(canvas, Sans(-20), kBlack, 8, 28, text, 0, 0, 8, 0, 255, paint);
  };
  Jx_RenderSurface direct = Jx_RenderSurface::MakeImage(120, 40);
  {
    Jx_RenderCanvas canvas(direct);
    draw(canvas, Jx_RenderPaint::kBlendSrcOver);
  }
  const Ink expected = InkOf(direct);
  ASSERT_FALSE(expected.Empty());
  const int expectedAlpha = TotalAlpha(direct);

  Jx_RenderPicture picture = Jx_RenderPicture::Record(Jx_RectF{0, 0, 120, 40});
  {
    Jx_RenderCanvas recorder(picture);
    draw(recorder, Jx_RenderPaint::kBlendSrcOver);
  }
  struct Road {
    const char* name;
    int blendMode;   // -1: replay the picture
    int replays;
  } roads[] = {
      {"replayed once", -1, 1},
      {"replayed from kept pixels", -1, 3},
      {"outlines for an operator that reaches the clip", 1, 0},
  };
  for (const Road& road : roads) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(120, 40);
    {
      Jx_RenderCanvas canvas(surface);
      if (road.blendMode >= 0) draw(canvas, road.blendMode);
      for (int i = 0; i < road.replays; ++i) canvas.DrawPicture(picture);
    }
    const Ink ink = InkOf(surface);
    ASSERT_FALSE(ink.Empty()) << road.name;
    EXPECT_NEAR(ink.left, expected.left, 1) << road.name;
    EXPECT_NEAR(ink.right, expected.right, 1) << road.name;
    EXPECT_NEAR(ink.top, expected.top, 1) << road.name;
    EXPECT_NEAR(ink.bottom, expected.bottom, 1) << road.name;
    if (road.replays <= 1) {
      EXPECT_NEAR(TotalAlpha(surface), expectedAlpha, expectedAlpha / 10) << road.name;
    }
  }
}

// Text under a rounded clip (given by its outline at once, or held back
// by the canvas until something drawn could be cut by it) lands on the
// same pixels, bit for bit, wherever it lies: well inside, across a
// corner, across an edge, outside, moved and scaled.
TEST(TextDrawTest, TextUnderARoundedClipIsCutAlikeWhetherTheClipIsHeldBackOrNot) {
  struct Case {
    int x, y;
    double scale;
    bool seen;
  } cases[] = {{20, 34, 1, true},  {4, 20, 1, true},    {30, 12, 1, true},  {8, 64, 1, true},
               {90, 34, 1, false}, {14, 30, 1.5, true}, {17, 27, 0.5, true}};
  Jx_RenderRRect rr;
  rr.rect = {6, 8, 86, 56};
  for (int k = 0; k < 4; ++k) rr.rx[k] = rr.ry[k] = 14;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " at " << c.scale);
    std::vector<uint32_t> pixels[2];
    for (int heldBack = 0; heldBack < 2; ++heldBack) {
      Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(100, 70);
      {
        Jx_RenderCanvas canvas(surface);
        canvas.Save();
        ClipRounded(canvas, rr, heldBack);
        canvas.Scale(c.scale, c.scale);
        Jx_SkTextUtil::JxDrawText(canvas, Sans(-22), 0xFF204080, c.x, c.y, Jx_XString(u"Wavy Hg"), 0, 0, 8, 0, 255,
                                  Jx_RenderPaint());
        canvas.Restore();
      }
      for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x) pixels[heldBack].push_back(surface.PixelAt(x, y));
    }
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(std::count(pixels[0].begin(), pixels[0].end(), 0u) != std::ptrdiff_t(pixels[0].size()), c.seen);
  }
}

// Positions beyond what the rasteriser can hold draw nothing and leave the
// canvas working; a run far off that a transform brings back is drawn.
TEST(TextDrawTest, FarOffRunsAreCutToTheClip) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 30);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 2000000000, 20, Jx_XString(u"far"), 0, 0, 8, 0, 255,
                              Jx_RenderPaint());
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, -2000000000, 20, Jx_XString(std::u16string(400, u'x')), 0, 0, 8,
                              0, 255, Jx_RenderPaint());
    EXPECT_TRUE(InkOf(surface).Empty());
    canvas.Save();
    canvas.Translate(-1000000000.0, 0);
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 1000000010, 20, Jx_XString(u"x"), 0, 0, 8, 0, 255,
                              Jx_RenderPaint());
    canvas.Restore();
    Jx_SkTextUtil::JxDrawText(canvas, Sans(), kBlack, 100, 20, Jx_XString(u"x"), 0, 0, 8, 0, 255, Jx_RenderPaint());
  }
  EXPECT_FALSE(InkOf(surface, 8, 0, 30, 30).Empty());
  EXPECT_FALSE(InkOf(surface, 98, 0, 120, 30).Empty());
}

TEST(TextDrawTest, UnderlineSitsBelowTheBaseline) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(80, 40);
  {
    Jx_RenderCanvas canvas(surface);
    // Spaces draw no ink: only the line shows. Size 12 (16 px at 96 dpi)
    // centres it 16 x 0.11111 = 1.78 px below the baseline, one pixel thick.
    Jx_SkTextUtil::JxDrawText(canvas, Sans(-16, JX_FONT_UNDERLINE), kBlack, 10, 20, Jx_XString(u"    "), 0, 0, 8, 0,
                              255, Jx_RenderPaint());
  }
  const Ink ink = InkOf(surface);
  ASSERT_FALSE(ink.Empty());
  EXPECT_EQ(ink.top, 21);
  EXPECT_EQ(ink.bottom, 21);
  EXPECT_EQ(ink.left, 10);
  EXPECT_NEAR(ink.right, 10 + Width(u"    ") - 1, 1);
  EXPECT_EQ(ink.maxAlpha, 255);
}

TEST(TextDrawTest, AlignmentInARectangle) {
  const Jx_Rect rect{20, 10, 180, 70};
  struct Case {
    const char* name;
    int align;
    int left;  // expected left edge of the text's box; -1 to skip
  } cases[] = {
      {"left top", 0, 20},
      {"centre", 4, 20 + (160 - Width(u"Ab")) / 2},
      {"right", 8, 180 - Width(u"Ab")},
  };
  for (const Case& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 80);
    {
      Jx_RenderCanvas canvas(surface);
      Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, rect, Jx_XString(u"Ab"), c.align, 0, -1, 0, 0, 8, 255);
    }
    const Ink ink = InkOf(surface);
    ASSERT_FALSE(ink.Empty()) << c.name;
    EXPECT_NEAR(ink.left, c.left, 2) << c.name;
  }
  // Middle: the capitals are centred on the rectangle's middle.
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 80);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, rect, Jx_XString(u"H"), 5, 0, -1, 0, 0, 8, 255);
  }
  const Ink ink = InkOf(surface);
  EXPECT_NEAR((ink.top + ink.bottom + 1) / 2.0, 40, 1.5);
  // Wider than the rectangle and centred: drawn from the left edge.
  Jx_RenderSurface wide = Jx_RenderSurface::MakeImage(200, 80);
  {
    Jx_RenderCanvas canvas(wide);
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, Jx_Rect{20, 10, 40, 70}, Jx_XString(u"Wide text"), 4, 0, -1, 0,
                                0, 8, 255);
  }
  EXPECT_NEAR(InkOf(wide).left, 20, 2);
}

TEST(TextDrawTest, EllipsisAndClipStayInsideTheRectangle) {
  const Jx_Rect rect{10, 10, 70, 40};
  const Jx_XString text(u"Wwwwwwwwwwwwwwwwwwww");
  struct Case {
    const char* name;
    int option;
  } cases[] = {{"end ellipsis", 2}, {"word ellipsis", 4}, {"clip", 1}};
  for (const Case& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 50);
    {
      Jx_RenderCanvas canvas(surface);
      Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, rect, text, 0, c.option, -1, 0, 0, 8, 255);
    }
    const Ink ink = InkOf(surface);
    ASSERT_FALSE(ink.Empty()) << c.name;
    EXPECT_LT(ink.right, 70) << c.name;
  }
  // The end ellipsis ends in dots: the last ink column is a dot, low and
  // short, near the right edge.
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(200, 50);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, rect, text, 0, 2, -1, 0, 0, 8, 255);
  }
  const Ink all = InkOf(surface);
  const Ink lastColumns = InkOf(surface, all.right - 1, 0, all.right + 1, 50);
  EXPECT_GT(all.right, 70 - Width(u"W") - 2);
  EXPECT_GE(lastColumns.top, all.bottom - 3);
  // Without ellipsis or clip the text overflows.
  Jx_RenderSurface over = Jx_RenderSurface::MakeImage(200, 50);
  {
    Jx_RenderCanvas canvas(over);
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, rect, text, 0, 0, -1, 0, 0, 8, 255);
  }
  EXPECT_GT(InkOf(over).right, 70);
}

TEST(TextDrawTest, BlocksAndWrappedLines) {
  const int L = 20;
  struct Case {
    const char* name;
    const char16_t* text;
    int option;
    int align;
    Jx_Rect rect;
    int lines;
  } cases[] = {
      {"CR LF", u"A\r\nB", 0, 0, {0, 0, 200, 100}, 2},
      {"wrapped words", u"Aaaa Bbbb Cccc", 0x40, 0, {0, 0, 60, 100}, 3},
      {"no width", u"Aaaa Bbbb Cccc", 0x40, 0, {-1, 0, 60, 100}, 1},
  };
  for (const Case& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(220, 100);
    {
      Jx_RenderCanvas canvas(surface);
      Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, c.rect, Jx_XString(c.text), c.align, c.option, L, 0, 0, 8,
                                  255);
    }
    int rows = 0;
    for (int band = 0; band < 5; ++band)
      if (!InkOf(surface, 0, band * L, 220, band * L + L).Empty()) ++rows;
    EXPECT_EQ(rows, c.lines) << c.name;
  }
  // Bottom-aligned blocks taller than the rectangle start above it.
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(100, 100);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawTextRect(canvas, Sans(), kBlack, Jx_Rect{0, 50, 100, 70}, Jx_XString(u"A\nB\nC"), 2, 0x10, L, 0,
                                0, 8, 255);
  }
  EXPECT_LT(InkOf(surface).top, 50);
}

}  // namespace
