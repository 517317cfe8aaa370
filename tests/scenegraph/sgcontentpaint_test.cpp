// Text, icon-text and image nodes: where their content lands, read back
// from the pixels of a painted window, and the icon-text layout.
#include <gtest/gtest.h>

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
