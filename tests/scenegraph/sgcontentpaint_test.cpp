// Text, icon-text and image nodes: where their content lands, read back
// from the pixels of a painted window, and the icon-text layout.
#include <gtest/gtest.h>

#include <vector>

#include "basic/jx_vgfontinfo.h"
#include "paint_fixture.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u;

TEST(SGContentPaintTest, TextIsPlacedByAlignmentAndRedrawnWhenItChanges) {
  const struct {
    const char* name;
    int align;
    int minFirst, maxFirst, minLast, maxLast;
  } cases[] = {
      {"left", 0, 10, 14, 11, 50},
      {"centre", 4, 20, 60, 40, 80},
      {"right", 8, 40, 88, 86, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintWindow w;
    auto* text = new Jx_SGTextNode();
    text->SetWindow(&w);
    text->SetBoundRect({10, 10, 90, 40});
    w.m_Graph.AddNode(w.Root(), text);
    text->m_strText = Jx_XString(u"Word");
    text->m_nAlign = c.align;
    w.Paint();
    const auto ink = w.InkColumns({0, 0, 100, 100});
    EXPECT_GE(ink.first, c.minFirst);
    EXPECT_LE(ink.first, c.maxFirst);
    EXPECT_GE(ink.second, c.minLast);
    EXPECT_LE(ink.second, c.maxLast);
    EXPECT_EQ(w.InkColumns({0, 41, 100, 100}).first, -1) << "nothing below the box";
  }
  // A changed text shows at the next paint; an empty one draws nothing.
  PaintWindow w;
  auto* text = new Jx_SGTextNode();
  text->SetWindow(&w);
  text->SetBoundRect({0, 0, 100, 30});
  text->m_strText = Jx_XString(u"W");
  w.m_Graph.AddNode(w.Root(), text);
  w.Paint();
  const int before = w.InkColumns({0, 0, 100, 30}).second;
  w.m_Canvas->Clear(0);
  text->m_strText = Jx_XString(u"WWWW");
  text->m_bLayoutValid = 0;
  w.Paint();
  EXPECT_GT(w.InkColumns({0, 0, 100, 30}).second, before + 10);
  w.m_Canvas->Clear(0);
  text->m_strText = Jx_XString();
  text->m_bLayoutValid = 0;
  w.Paint();
  EXPECT_EQ(w.InkColumns({0, 0, 100, 30}).first, -1);
}

TEST(SGContentPaintTest, IconTextLayout) {
  PaintWindow w;
  auto* node = new Jx_SGIconTextNode();
  node->SetWindow(&w);
  node->SetBoundRect({0, 0, 100, 40});
  w.m_Graph.AddNode(w.Root(), node);  // styles the node first
  node->m_pIconImage = SolidImage(16, 16, kRed);
  node->m_strText = Jx_XString(u"Icon text");
  node->m_nTextPaddingLeft = 4;
  // Icon on the left, left-aligned: icon 0..16, text from 20.
  node->LayoutIconText({0, 0, 100, 40});
  EXPECT_EQ(node->m_rcIcon.left, 0);
  EXPECT_EQ(node->m_rcIcon.right, 16);
  EXPECT_EQ(node->m_rcText.left, 20);
  // Icon on top, middle alignment: only the horizontal bits stay.
  node->m_nIconPosition = 1;
  node->m_nAlign = 4 | 1;
  node->LayoutIconText({0, 0, 100, 40});
  EXPECT_EQ(node->m_nTextAlignFlags & 3, 0);
  EXPECT_EQ(node->m_nTextAlignFlags & 4, 4);
  // A text width bounds the text rectangle.
  node->m_nIconPosition = 0;
  node->m_nAlign = 0;
  node->m_nTextWidth = 50;
  node->m_nTextPaddingRight = 6;
  node->LayoutIconText({0, 0, 100, 40});
  EXPECT_LE(node->m_rcText.right - node->m_rcText.left, 50 - 4 - 6);
  // Painted: the icon shows at the left, the text beside it.
  node->m_nTextWidth = 0;
  node->m_bLayoutValid = 0;
  w.Paint();
  EXPECT_EQ(w.Pixel(8, 8), kRed);
  EXPECT_GE(w.InkColumns({17, 0, 100, 40}).first, 20);
}

TEST(SGContentPaintTest, IconAboveOrBelowWithoutTextIsPlacedAcross) {
  PaintWindow w;
  auto* node = new Jx_SGIconTextNode();
  node->SetWindow(&w);
  node->SetBoundRect({0, 0, 100, 40});
  w.m_Graph.AddNode(w.Root(), node);
  node->m_pIconImage = SolidImage(16, 16, kRed);
  node->m_nTextPaddingLeft = 4;
  node->m_nTextPaddingRight = 6;
  // Aligned right, the text rectangle ends at the right padding with the
  // icon above it, and closes up at the left padding with the icon below.
  const struct {
    const char* name;
    int position, align;
    int iconLeft, textLeft, textRight, flags;
  } cases[] = {
      {"above, left", 1, 0, 0, 4, 4, 1},   {"above, centre", 1, 4, 42, 4, 94, 5},
      {"above, right", 1, 8, 84, 4, 94, 9}, {"below, left", 4, 0, 0, 4, 4, 1},
      {"below, centre", 4, 4, 42, 4, 94, 5}, {"below, right", 4, 8, 84, 4, 4, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node->m_nIconPosition = c.position;
    node->m_nAlign = c.align;
    node->LayoutIconText({0, 0, 100, 40});
    EXPECT_EQ(node->m_rcIcon.left, c.iconLeft);
    EXPECT_EQ(node->m_rcIcon.right, c.iconLeft + 16);
    EXPECT_EQ(node->m_rcText.left, c.textLeft);
    EXPECT_EQ(node->m_rcText.right, c.textRight);
    EXPECT_EQ(node->m_nTextAlignFlags, c.flags);
  }
}

// The direction command reaches icon-text nodes; right to left, the text
// is drawn by the right-to-left family with the node's own alignment.
TEST(SGContentPaintTest, RightToLeftIconTextKeepsItsAlignment) {
  PaintWindow w;
  auto* node = new Jx_SGIconTextNode();
  node->SetWindow(&w);
  node->SetBoundRect({0, 0, 100, 40});
  w.m_Graph.AddNode(w.Root(), node);
  node->m_strText = Jx_XString(u"\u05D0\u05D1\u05D2");
  node->m_nAlign = 8;
  ASSERT_EQ(w.m_Graph.SetRtlDirection(node, 1), 0);
  EXPECT_EQ(node->m_nTextRtl, 1);
  w.Paint();
  const auto ink = w.InkColumns({0, 0, 100, 40});
  EXPECT_GE(ink.first, 50);
  EXPECT_GE(ink.second, 90);
}

// Arabic with its vowel marks (shadda and fatha stacked over lam rise
// above the font's ascent), in a text element whose direction script never
// set and in one set right to left: the same ink in the same place for
// every alignment, and none of it cut off by the element's box while the
// box is tall enough to hold it.
TEST(SGContentPaintTest, MarkedArabicDrawsAlikeOnEitherBaseAndWhole) {
  const Jx_XString marked(
      u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u064E\u0651\u0647\u0650 "
      u"\u0627\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650");
  const Jx_VGFontInfo font(Jx_XString(u"sans-serif"), -16, 0);
  struct Ink {
    int top = -1, bottom = -1;
    std::vector<uint32_t> pixels;
  };
  const auto paint = [&](int height, int align, int rtl, int wrap) {
    PaintWindow w(200, 100);
    auto* text = new Jx_SGTextNode();
    text->SetWindow(&w);
    text->SetBoundRect({10, 20, 190, 20 + height});
    text->m_strText = marked;
    w.m_Graph.AddNode(w.Root(), text);
    if (rtl) {
      EXPECT_EQ(w.m_Graph.SetRtlDirection(text, 1), 0);
    }
    // The first paint takes the styles; the font, alignment and wrapping
    // under test go over them.
    w.Paint();
    text->m_Inherited.pFont = &font;
    text->m_nAlign = align;
    text->m_nWordWrap = wrap;
    text->m_bLayoutValid = 0;
    w.m_Canvas->Clear(0);
    w.Paint();
    Ink ink;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint32_t p = w.Pixel(x, y);
        ink.pixels.push_back(p);
        if ((p >> 24) == 0) continue;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
    return ink;
  };
  // The whole ink's height, from a box with room all round.
  const Ink roomy = paint(70, 1, 1, 0);
  ASSERT_GT(roomy.top, 20);
  const int inkHeight = roomy.bottom - roomy.top;
  const struct {
    const char* name;
    int height, align, wrap;
  } cases[] = {
      {"top", 30, 0, 0},          {"middle", 30, 1, 0},        {"bottom", 30, 2, 0},
      {"top, tall", 60, 0, 0},    {"bottom, tall", 60, 2, 0},  {"centred right", 30, 9, 0},
      {"wrapped, top", 30, 0, 32}, {"wrapped, middle", 33, 1, 32}, {"wrapped, bottom", 30, 2, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ink unset = paint(c.height, c.align, 0, c.wrap), set = paint(c.height, c.align, 1, c.wrap);
    EXPECT_EQ(unset.top, set.top);
    EXPECT_EQ(unset.bottom, set.bottom);
    EXPECT_TRUE(unset.pixels == set.pixels) << "the same ink on either base";
    // Whole: as tall as with room all round, inside the box.
    EXPECT_EQ(unset.bottom - unset.top, inkHeight);
    EXPECT_GE(unset.top, 20);
    EXPECT_LT(unset.bottom, 20 + c.height);
  }
}

TEST(SGContentPaintTest, ImagesAreAlignedOrStretched) {
  const struct {
    const char* name;
    int align, stretch;
    int inX, inY, outX, outY;
  } cases[] = {
      {"top left", 0, 0, 11, 11, 15, 15},
      {"centre middle", 4 | 1, 0, 20, 20, 11, 11},
      {"right bottom", 8 | 2, 0, 29, 29, 20, 20},
      {"stretched", 0, 1, 29, 29, 31, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintWindow w;
    auto* image = new Jx_SGImageNode();
    image->SetWindow(&w);
    image->SetBoundRect({10, 10, 30, 30});
    w.m_Graph.AddNode(w.Root(), image);
    image->m_pImage = SolidImage(3, 3, kRed);
    image->m_nAlign = c.align;
    image->m_bStretch = c.stretch;
    w.Paint();
    EXPECT_EQ(w.Pixel(c.inX, c.inY), kRed);
    EXPECT_EQ(w.Pixel(c.outX, c.outY), 0u);
  }
  // No image, or one without frames: nothing.
  PaintWindow w;
  auto* image = new Jx_SGImageNode();
  image->SetWindow(&w);
  image->SetBoundRect({0, 0, 20, 20});
  w.m_Graph.AddNode(w.Root(), image);
  w.Paint();
  image->m_pImage = new Jx_ImageObject();
  w.Paint();
  EXPECT_EQ(w.InkColumns({0, 0, 100, 100}).first, -1);
}

}  // namespace
