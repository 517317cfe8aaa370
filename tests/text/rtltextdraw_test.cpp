// Right-to-left box text: a few pixels on small surfaces, pinned font.
#include <gtest/gtest.h>

#include <algorithm>

#include "basic/jx_vgfontinfo.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "text/jx_sktextutil.h"
#include "text_test_util.h"

namespace {

constexpr Jx_Colorref kBlack = 0xFF000000;

Jx_VGFontInfo Sans() { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0); }

// Inclusive pixel bounds. Blank surfaces keep the starting values, left and top at 1 << 30 and
// right and bottom at -1, so a check that right is at least 155 fails when nothing was drawn.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Ink InkOf(const Jx_RenderSurface& s) {
  Ink ink;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if ((s.PixelAt(x, y) >> 24) > 24) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

template <class Draw>
Ink Drawn(int width, int height, Draw draw) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(width, height);
  {
    Jx_RenderCanvas canvas(surface);
    draw(canvas);
  }
  return InkOf(surface);
}

int FontHeight() {
  int h = 0, a = 0, d = 0;
  Jx_SkTextUtil::GetTextMetrics(Sans(), &h, &a, &d, nullptr);
  // Line height here is the sum of a and d; the value returned in h is not used.
  return a + d;
}

TEST(RtlTextDrawTest, AnOverflowingLineStaysFlushRightWithDotsAtItsLeft) {
  const Jx_XString text(u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DA\u05DB\u05DC");
  const Ink whole = Drawn(300, 30, [&](Jx_RenderCanvas& c) {
    Jx_SkTextUtil::DrawTextRectRTL(c, Sans(), kBlack, Jx_Rect{0, 0, 300, 30}, 0, -1, text, 0, 0, 0, 0, 0, 8, 255, 1,
                                   nullptr);
  });
  ASSERT_GT(whole.right, 60);
  // The 60-pixel box sits at x 100 to 160 on a 200-pixel surface, so ink spilling past either side
  // is still recorded instead of falling off the surface.
  const Ink cut = Drawn(200, 30, [&](Jx_RenderCanvas& c) {
    Jx_SkTextUtil::DrawTextRectRTL(c, Sans(), kBlack, Jx_Rect{100, 0, 160, 30}, 0, -1, text, 0, 2, 0, 0, 0, 8, 255, 1,
                                   nullptr);
  });
  EXPECT_GE(cut.right, 155);
  EXPECT_LE(cut.right, 160);
  EXPECT_GE(cut.left, 95);  // the dots stand inside, at the left
}

TEST(RtlTextDrawTest, BlocksPlaceParagraphsALineHeightPlusSpacingApart) {
  const int F = FontHeight();
  // Three paragraphs have two gaps of 4. With F at 19 the block is 65 high and, set at the bottom
  // of the 120-pixel box, starts at 55, so the first ink must lie from 55 to 73. Taking \r\n as
  // two breaks would add a line and move the ink above that.
  const int total = 3 * F + 2 * 4;
  const Ink block = Drawn(100, 120, [&](Jx_RenderCanvas& c) {
    Jx_SkTextUtil::DrawTextRectRTL(c, Sans(), kBlack, Jx_Rect{0, 0, 100, 120}, 0, -1,
                                   Jx_XString(u"\u05D0\n\u05D1\r\n\u05D2"), 2, 0, 4, 0, 0, 8, 255, 1, nullptr);
  });
  EXPECT_GE(block.top, 120 - total);
  EXPECT_LT(block.top, 120 - total + F);
  EXPECT_LE(block.bottom, 120);
  // A text that starts with a line feed: its first paragraph is empty.
  const Ink second = Drawn(100, 60, [&](Jx_RenderCanvas& c) {
    Jx_SkTextUtil::DrawTextRectRTL(c, Sans(), kBlack, Jx_Rect{0, 0, 100, 60}, 0, -1, Jx_XString(u"\n\u05D0"), 0, 0, 0,
                                   0, 0, 8, 255, 1, nullptr);
  });
  // Ink higher than this would mean the letter was drawn on the empty first line; 2 pixels are
  // slack.
  EXPECT_GE(second.top, F - 2);
}

TEST(RtlTextDrawTest, WrappedLinesDrawOnlyTheirOwnCharacters) {
  const Jx_XString text(u"ab cd ef gh");
  const Ink wrapped = Drawn(200, 120, [&](Jx_RenderCanvas& c) {
    Jx_SkTextUtil::DrawTextRectRTL(c, Sans(), kBlack, Jx_Rect{0, 0, 40, 120}, 0, -1, text, 0, 0x40, 0, 0, 0, 8, 255, 0,
                                   nullptr);
  });
  // The surface is far wider than the 40-pixel box, so a line that also drew the characters after
  // its own would leave ink beyond 42.
  EXPECT_LE(wrapped.right, 42);
  // Ink below two line heights shows that the text reached at least a third line.
  EXPECT_GT(wrapped.bottom, 2 * FontHeight());
}

}  // namespace
