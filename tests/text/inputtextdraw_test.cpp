// Input lines with a selection: a few pixels on small surfaces, pinned font.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "text/jx_shapedruncache.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text_test_util.h"

namespace {

constexpr Jx_Colorref kBlack = 0xFF000000;
constexpr Jx_Colorref kWhite = 0xFFFFFFFF;
constexpr Jx_Colorref kBlue = 0xFF3399FF;

Jx_VGFontInfo Mono() { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans Mono"), -16, 0); }

int Width(const char16_t* text) {
  Jx_Rect r;
  MeasureLineInt(FaceCache::GetFace(Mono()), Jx_XString(text), r, 0, 0, 8, 0);
  return r.Width();
}

// Pixels of the colour (opaque, exact) inside columns [x0, x1).
int Count(const Jx_RenderSurface& s, Jx_Colorref colour, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = std::max(0, x0); x < std::min(s.Width(), x1); ++x) n += s.PixelAt(x, y) == colour;
  return n;
}

// Rightmost column with any ink, -1 for none.
int InkRight(const Jx_RenderSurface& s) {
  int right = -1;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if ((s.PixelAt(x, y) >> 24) > 24) right = std::max(right, x);
  return right;
}

Jx_RenderSurface Line(const Jx_XString& text, int selStart, int selEnd, int flags = 0) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(160, 30);
  Jx_RenderCanvas canvas(surface);
  Jx_VGFontInfo font = Mono();
  font.m_nFlags = static_cast<uint32_t>(flags);
  Jx_SkTextUtil::DrawInputLine(canvas, font, kBlack, 0, 20, text, selStart, selEnd, kWhite, kBlue, 0, 0, 8, 255);
  return surface;
}

TEST(InputTextDrawTest, ASelectionIsDrawnInThreeParts) {
  const Jx_XString text(u"abcdefghij");
  const Jx_RenderSurface s = Line(text, 2, 5);
  const int x1 = Width(u"ab"), x2 = Width(u"abcde");
  // The background starts where the first two characters end.
  EXPECT_EQ(Count(s, kBlue, 0, x1 - 1), 0);
  EXPECT_GT(Count(s, kBlue, x1 + 1, x2 - 1), 0);
  EXPECT_EQ(Count(s, kBlue, x2 + 1, 160), 0);
  // Selected glyphs are white on it; the rest is black ink.
  EXPECT_GT(Count(s, kWhite, x1 + 1, x2 - 1), 0);
  EXPECT_GT(Count(s, kBlack, 0, x1), 0);
  EXPECT_GT(Count(s, kBlack, x2 + 1, 160), 0);
  EXPECT_EQ(Count(s, kBlack, x1 + 2, x2 - 2), 0);
}

// "ab " and Hebrew shown reversed (gimel, bet, alef from the left): a
// selection covers the glyphs of its characters where they stand, in two
// pieces when it crosses the change of direction.
TEST(InputTextDrawTest, ASelectionOfMixedDirectionTextCoversItsGlyphs) {
  const Jx_XString text(u"ab \u05D0\u05D1\u05D2");
  const int P = Width(u"ab "), space = Width(u" ");
  const int gimel = P + Width(u"\u05D2"), bet = gimel + Width(u"\u05D1"), alef = bet + Width(u"\u05D0");
  // Alef and bet: the right end, gimel left out.
  Jx_RenderSurface s = Line(text, 3, 5);
  EXPECT_EQ(Count(s, kBlue, 0, gimel - 1), 0);
  EXPECT_GT(Count(s, kBlue, gimel + 1, alef - 1), 0);
  EXPECT_EQ(Count(s, kBlue, alef + 1, 160), 0);
  EXPECT_GT(Count(s, kWhite, gimel + 1, alef - 1), 0);
  EXPECT_GT(Count(s, kBlack, P, gimel), 0);
  // The space and alef: two pieces, bet and gimel between them unselected.
  s = Line(text, 2, 4);
  EXPECT_GT(Count(s, kBlue, P - space + 1, P - 1), 0);
  EXPECT_EQ(Count(s, kBlue, P + 1, bet - 1), 0);
  EXPECT_GT(Count(s, kBlue, bet + 1, alef - 1), 0);
  EXPECT_EQ(Count(s, kBlue, 0, P - space - 1), 0);
}

TEST(InputTextDrawTest, ASelectionOutsideTheTextDrawsNone) {
  const struct {
    int start, end;
  } cases[] = {{2, 11}, {5, 5}, {6, 3}, {10, 12}};
  for (const auto& c : cases) {
    const Jx_RenderSurface s = Line(Jx_XString(u"abcdefghij"), c.start, c.end);
    EXPECT_EQ(Count(s, kBlue, 0, 160), 0) << c.start << ".." << c.end;
    EXPECT_GT(Count(s, kBlack, 0, 160), 0);
  }
}

TEST(InputTextDrawTest, UnderlineEndsWithTheLastCharacter) {
  const Jx_RenderSurface s = Line(Jx_XString(u"abcdefghij"), 2, 5, JX_FONT_UNDERLINE);
  const int end = Width(u"abcdefghij");
  EXPECT_LE(InkRight(s), end);
  EXPECT_GE(InkRight(s), end - 3);
}

TEST(InputTextDrawTest, BlocksSplitAtEveryBreakAndANulEndsAParagraph) {
  const auto draw = [](const Jx_XString& text) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(160, 80);
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawInputText(canvas, Mono(), kBlack, Jx_Rect{0, 0, 160, 80}, text, 0, -1, -1, kWhite, kBlue, 0x1010,
                                 -1, 0, 0, 8, 255);
    return surface;
  };
  // Mixed LF and CR LF: three lines of one letter, no break drawn.
  const Jx_RenderSurface mixed = draw(Jx_XString(u"a\nb\r\nc"));
  EXPECT_LE(InkRight(mixed), Width(u"a"));
  int rows = 0;
  bool previous = false;
  for (int y = 0; y < 80; ++y) {
    bool ink = false;
    for (int x = 0; x < 20; ++x) ink = ink || (mixed.PixelAt(x, y) >> 24) > 24;
    if (ink && !previous) ++rows;
    previous = ink;
  }
  EXPECT_EQ(rows, 3);
  const Jx_RenderSurface nul = draw(Jx_XString(u"ab\0zzzz", 7));
  EXPECT_LE(InkRight(nul), Width(u"ab"));
}

TEST(InputTextDrawTest, RightToLeftSelectionCellsStandWhereTheCharactersAre) {
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(160, 30);
  const Jx_XString text(u"\u05D0\u05D1\u05D2\u05D3");
  const int owner = 0;
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawInputLineRTL(canvas, Mono(), kBlack, 0, 20, 0, -1, text, 0, 1, kWhite, kBlue, 0, 0, 8, 255, 1,
                                    &owner);
  }
  const int right = InkRight(surface);
  ASSERT_GT(right, 10);
  // The first character is the rightmost: its cell is at the right end.
  EXPECT_GT(Count(surface, kBlue, right * 2 / 3, right + 1), 0);
  EXPECT_EQ(Count(surface, kBlue, 0, right / 2), 0);
}

// Rows [y0, y1) holding any pixel of the colour.
int RowsWith(const Jx_RenderSurface& s, Jx_Colorref colour, int& top, int& bottom) {
  top = 1 << 30, bottom = -1;
  int rows = 0;
  for (int y = 0; y < s.Height(); ++y) {
    bool any = false;
    for (int x = 0; x < s.Width(); ++x) any = any || s.PixelAt(x, y) == colour;
    if (!any) continue;
    ++rows;
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  return rows;
}

// Right-to-left input text as a block: the selection follows each
// paragraph's and each wrapped line's start, so only the selected
// character's line gets cells.
TEST(InputTextDrawTest, RightToLeftBlocksShiftTheSelectionToEachLine) {
  int h = 0, a = 0, d = 0;
  Jx_SkTextUtil::GetTextMetrics(Mono(), &h, &a, &d, nullptr);
  const int F = a + d;
  const int owner = 0;
  const struct {
    const char16_t* text;
    int option, width, selStart, selEnd;
  } cases[] = {
      // Two paragraphs; the second's first character.
      {u"\u05D0\u05D1\n\u05D2\u05D3", 0x1010, 160, 3, 4},
      // One paragraph wrapped at its space; the second line's first character.
      {u"\u05D0\u05D1 \u05D2\u05D3", 0x1040, Width(u"ab "), 3, 4},
  };
  for (const auto& c : cases) {
    Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(160, 80);
    {
      Jx_RenderCanvas canvas(surface);
      Jx_SkTextUtil::DrawInputTextRTL(canvas, Mono(), kBlack, Jx_Rect{0, 0, c.width, 80}, 0, -1, Jx_XString(c.text), 0,
                                      c.selStart, c.selEnd, kWhite, kBlue, c.option, 0, 0, 0, 8, 255, 1, &owner);
    }
    int top = 0, bottom = 0;
    ASSERT_GT(RowsWith(surface, kBlue, top, bottom), 0) << c.option;
    EXPECT_GE(top, F - 2) << c.option;
    EXPECT_LE(bottom, 2 * F + 2) << c.option;
  }
}

TEST(InputTextDrawTest, RightToLeftEllipsisStaysInsideTheRectangle) {
  const int owner = 0;
  Jx_RenderSurface surface = Jx_RenderSurface::MakeImage(160, 30);
  {
    Jx_RenderCanvas canvas(surface);
    Jx_SkTextUtil::DrawInputTextRTL(canvas, Mono(), kBlack, Jx_Rect{0, 0, 60, 30}, 0, -1,
                                    Jx_XString(u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9"), 0, -1,
                                    -1, kWhite, kBlue, 2, 0, 0, 0, 8, 255, 1, &owner);
  }
  EXPECT_GT(InkRight(surface), 30);
  EXPECT_LE(InkRight(surface), 60);
}

}  // namespace
