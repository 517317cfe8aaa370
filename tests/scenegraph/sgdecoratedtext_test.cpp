// Decorated text of text and icon-text nodes: a few pixels of a painted
// window (a coloured range's colour, an underline's row) and the link boxes
// that painting records.
#include <gtest/gtest.h>

#include <algorithm>

#include "paint_fixture.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "text/jx_textcontext.h"

namespace {

// Puts marked-up text on nodes, paints it and judges the result from the pixels, either by sorting
// them into red and dark ones or by comparing two windows. DecoratedText builds the node and
// CountIn totals the two colours over a rectangle. Blended edge pixels vary with the font, so the
// checks use thresholds and margins where an exact count would break. Link boxes come out of
// painting too, which is why the hit test follows w.Paint().
bool IsRed(uint32_t p) { return (p >> 24) > 0xC0 && ((p >> 16) & 0xff) > 0xC0 && ((p >> 8) & 0xff) < 0x40; }
// The alpha check matters here: a cleared pixel is 0 in every channel and would otherwise count as
// dark text.
bool IsDark(uint32_t p) { return (p >> 24) > 0xC0 && ((p >> 16) & 0xff) < 0x40 && ((p >> 8) & 0xff) < 0x40; }

struct Count {
  int red = 0, dark = 0;
};

// The right and bottom edges are exclusive. A pixel that is neither clearly red nor clearly dark,
// such as a blended glyph edge, adds to neither count.
Count CountIn(PaintWindow& w, const Jx_Rect& r) {
  Count c;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      c.red += IsRed(w.Pixel(x, y));
      c.dark += IsDark(w.Pixel(x, y));
    }
  return c;
}

// The node joins the graph before SetText parses the markup into it. Callers keep the pointer to
// inspect or adjust the node and do not delete it.
Jx_SGTextNode* DecoratedText(PaintWindow& w, const Jx_Rect& r, const char16_t* markup) {
  auto* text = new Jx_SGTextNode();
  text->SetWindow(&w);
  text->SetBoundRect(r);
  w.m_Graph.AddNode(w.Root(), text);
  w.m_Graph.SetText(text, Jx_XString(markup), 1);
  return text;
}

TEST(SGDecoratedTextTest, ARangeShowsInItsColour) {
  PaintWindow w;
  Jx_SGTextNode* text = DecoratedText(w, {0, 0, 100, 40}, u"WW<fc v='#ff0000'>WW</fc>");
  ASSERT_NE(text->m_pTextContext, nullptr);
  w.Paint();
  const auto ink = w.InkColumns({0, 0, 100, 40});
  ASSERT_GT(ink.second, ink.first + 20);
  // Four equal letters put the border between the two ranges at the middle of the ink. Two columns
  // on each side of it are left out, so blended pixels at the border cannot spoil the zero counts.
  const int middle = (ink.first + ink.second) / 2;
  const Count left = CountIn(w, {0, 0, middle - 2, 40});
  const Count right = CountIn(w, {middle + 2, 0, 100, 40});
  EXPECT_GT(left.dark, 10);
  EXPECT_EQ(left.red, 0);
  EXPECT_GT(right.red, 10);
  EXPECT_EQ(right.dark, 0);
}

TEST(SGDecoratedTextTest, AnUnderlineRunsUnderItsRangeOnly) {
  // The same words with and without the underline: the pixels that differ
  // are the line, under the first word only.
  PaintWindow plain, underlined;
  DecoratedText(plain, {0, 0, 100, 40}, u"mmm mmm");
  DecoratedText(underlined, {0, 0, 100, 40}, u"<u v='1'>mmm</u> mmm");
  plain.Paint();
  underlined.Paint();
  const auto ink = plain.InkColumns({0, 0, 100, 40});
  // The bounds start inverted, so the first differing pixel sets all four, and right stays -1 when
  // there is none.
  int left = 100, right = -1, top = 40, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if ((underlined.Pixel(x, y) >> 24) > 0x80 && (plain.Pixel(x, y) >> 24) < 0x40) {
        // Reached only when the pixel is more than half opaque with the underline and under a
        // quarter opaque without it; the gap between the limits keeps slight differences in glyph
        // edges out.
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no underline";
  EXPECT_LE(left, ink.first + 2);
  EXPECT_GT(right - left, 15);
  // The two words are equal, so the midpoint of the plain ink falls in the space between them.
  EXPECT_LT(right, (ink.first + ink.second) / 2) << "the second word is not underlined";
  EXPECT_LE(bottom - top, 3) << "one thin line";
}

TEST(SGDecoratedTextTest, LinkRunsAreRecordedForHitTesting) {
  PaintWindow w;
  Jx_SGTextNode* text = DecoratedText(w, {0, 0, 100, 40}, u"ab <l v='next'>link</l> cd");
  w.Paint();
  ASSERT_EQ(text->m_DecorateHitRects.GetSize(), 1);
  const Jx_Rect box = text->m_DecorateHitRects[0];
  EXPECT_GT(box.Width(), 10);
  EXPECT_GT(box.Height(), 5);
  Jx_XString out;
  // The centre of the recorded box must hit, and the answer is the value of the tag's v, "next",
  // not the visible word "link".
  EXPECT_EQ(text->HitTestByDecorateText({(box.left + box.right) / 2, (box.top + box.bottom) / 2}, out), 1);
  EXPECT_EQ(out.ToUtf8(), "next");
  EXPECT_EQ(text->HitTestByDecorateText({1, 1}, out), 0);
}

TEST(SGDecoratedTextTest, LinesStackAndStayInsideTheBox) {
  PaintWindow w;
  Jx_SGTextNode* text = DecoratedText(w, {0, 0, 100, 100}, u"<fc v='#ff0000'>WW</fc>\nWW\n<fc v='#ff0000'>WW</fc>");
  text->m_nAlign = 2;  // bottom
  w.Paint();
  int firstRed = -1, lastRed = -1, firstDark = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      if (IsRed(w.Pixel(x, y))) {
        if (firstRed < 0) firstRed = y;
        lastRed = y;
      }
      if (IsDark(w.Pixel(x, y)) && firstDark < 0) firstDark = y;
    }
  ASSERT_GE(firstRed, 0);
  ASSERT_GE(firstDark, 0);
  // The lines are red, dark, red from top to bottom, so the first dark row has to lie between the
  // first and the last red one. Swapped or overprinted lines fail one of these two checks.
  EXPECT_LT(firstRed, firstDark);
  EXPECT_GT(lastRed, firstDark);
  EXPECT_GT(firstRed, 30) << "bottom alignment moves the block down";
  EXPECT_LT(lastRed, 100);
}

TEST(SGDecoratedTextTest, HostileSizesDrawNothingOutOfPlace) {
  PaintWindow w;
  Jx_SGTextNode* text = DecoratedText(
      w, {0, 0, 100, 40}, u"<fs v='99999999999'>x</fs><fs v='-2147483648'>y</fs><fs v='0'>z</fs>\n<l v='a'>q</l>");
  // Of the sizes above, 99999999999 does not fit in 32 bits, -2147483648 is the lowest 32-bit
  // value and has no positive counterpart there, and 0 leaves no height. Whatever is drawn must
  // stay above row 41.
  text->m_nAlign = 1;
  w.Paint();
  EXPECT_EQ(w.InkColumns({0, 41, 100, 100}).first, -1);
  // Text drawn afterwards in the same face still shows.
  PaintWindow after;
  DecoratedText(after, {0, 0, 100, 40}, u"<fc v='#ff0000'>WW</fc>");
  after.Paint();
  EXPECT_GT(after.InkColumns({0, 0, 100, 40}).second, 10);
}

TEST(SGDecoratedTextTest, IconTextShowsDecoratedText) {
  PaintWindow w;
  auto* node = new Jx_SGIconTextNode();
  node->SetWindow(&w);
  node->SetBoundRect({0, 0, 100, 40});
  w.m_Graph.AddNode(w.Root(), node);
  // The red range comes first here, so the halves are the other way round from the text node's
  // test. No icon is set, so the ink is text alone.
  w.m_Graph.SetText(node, Jx_XString(u"<fc v='#ff0000'>WW</fc>WW"), 1);
  ASSERT_NE(node->m_pTextContext, nullptr);
  w.Paint();
  const auto ink = w.InkColumns({0, 0, 100, 40});
  ASSERT_GT(ink.second, ink.first + 20);
  const int middle = (ink.first + ink.second) / 2;
  EXPECT_GT(CountIn(w, {0, 0, middle - 2, 40}).red, 10);
  EXPECT_GT(CountIn(w, {middle + 2, 0, 100, 40}).dark, 10);
}

}  // namespace
