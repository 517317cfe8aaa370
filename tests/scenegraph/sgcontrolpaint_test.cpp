// Control boxes: shadow, background, border and grid read back from a few
// pixels, background image sizes, and off-screen renders of a control.
#include <gtest/gtest.h>

#include "paint_fixture.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgpaint.h"

namespace {

// Fills in border, shadow, background and dot-grid records by hand, hangs them on control nodes
// and compares single pixels with exact colours. Most tests paint a window with w.Paint() and read
// it back through w.Pixel; the last renders one node into a Jx_RawImage and reads that with
// RawPixel. The table-driven tests open a new window for each case, so nothing painted in one case
// shows in the next. Where fields change after a node was painted or rendered, the test calls
// ResetSkPicture before it renders again.
constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kGreen = 0xff00ff00u;

// The width goes into both width and innerWidth, and the pen repeats the style, width and colour,
// so the record says the same whichever of them a painting path reads.
JX_SG_BORDER_LINE* Line(int style, int width, uint32_t colour) {
  auto* line = JxSGNewRecord<JX_SG_BORDER_LINE>();
  line->style = style;
  line->width = line->innerWidth = width;
  line->color = colour;
  line->pen.m_nStyle = style;
  line->pen.m_nWidth = width;
  line->pen.m_clrColor = colour;
  // Copied last, once the pen is filled, so that both pens are the same.
  line->innerPen = line->pen;
  return line;
}

// Leaves the lines to the caller: the tests set pMain when single is true, and the side pointers
// such as pLeft or pRight when it is false.
tagJX_SG_BORDER_INFO* Border(bool single) {
  auto* b = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  b->bSingle = single ? 1 : 0;
  return b;
}

// Gives the four corners one radius, equal across and down, so each is a quarter circle and not an
// ellipse.
void Round(tagJX_SG_BORDER_INFO* b, int r) {
  b->bRounded = 1;
  b->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
  b->pRound->corners = 15;
  for (int c = 0; c < 4; ++c) b->pRound->rx[c] = b->pRound->ry[c] = r;
}

// Reads bytes stored as blue, green, red, alpha and packs them as 0xAARRGGBB, the form of the
// colour constants: the bytes 00 00 ff ff give kRed. The row offset is worked out in 64 bits, so y
// times the stride cannot overflow an int.
uint32_t RawPixel(const Jx_RawImage& image, int x, int y) {
  const uint8_t* p = image.GetPixels() + int64_t{y} * image.GetStride() + 4 * x;
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(SGControlPaintTest, BoxesDrawShadowBackgroundAndBorder) {
  enum Kind { kMainSolid, kLeftOnly, kRoundTopless, kShadow, kRoundClipsBackground };
  struct Probe {
    int x, y;
    uint32_t pixel;
  };
  const struct {
    const char* name;
    Kind kind;
    // The box {10, 10, 60, 60} holds pixels 10 to 59 on each axis. A left border of 4 covers
    // columns 10 to 13, so (13, 30) is in its last column; a right border of 3 covers 57 to 59, so
    // (58, 35) lies within it.
    Probe probes[4];
  } cases[] = {
      {"main border over the background", kMainSolid, {{11, 11, kRed}, {13, 30, kRed}, {20, 20, kBlue}, {61, 61, 0}}},
      // the left side owns its bottom corner; no top: the background shows
      {"one side", kLeftOnly, {{12, 30, kGreen}, {12, 59, kGreen}, {20, 11, kBlue}, {58, 30, kBlue}}},
      // the top edge has no style: the right edge's pen draws the outline
      {"round border takes the right pen", kRoundTopless, {{58, 35, kRed}, {35, 11, kRed}, {11, 35, kRed}, {10, 10, 0}}},
      {"shadow outside only", kShadow, {{30, 30, kBlue}, {59, 59, kBlue}, {5, 30, 0}, {30, 5, 0}}},
      {"round border clips the background", kRoundClipsBackground, {{10, 10, 0}, {30, 30, kBlue}, {59, 59, 0}, {35, 10, kRed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintWindow w;
    Jx_SGControlNode* box = w.Box({10, 10, 60, 60}, kBlue);
    switch (c.kind) {
      case kMainSolid:
        box->m_pBorder = Border(true);
        box->m_pBorder->pMain = Line(JX_SG_LINE_SOLID, 4, kRed);
        break;
      case kLeftOnly:
        box->m_pBorder = Border(false);
        box->m_pBorder->pLeft = Line(JX_SG_LINE_SOLID, 5, kGreen);
        break;
      case kRoundTopless:
        box->m_pBorder = Border(false);
        // This line is present but has no style, unlike the left and bottom sides, which the case
        // does not set at all. The probes at (35, 11) and (11, 35) still expect red, on two sides
        // that have no pen of their own.
        box->m_pBorder->pTop = Line(JX_SG_LINE_NONE, 0, 0);
        box->m_pBorder->pRight = Line(JX_SG_LINE_SOLID, 3, kRed);
        Round(box->m_pBorder, 10);
        break;
      case kShadow:
        box->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
        // Moved by 4, the shadow of the box spans 14 to 64, so the probes at 62 fall on it just
        // outside the box, while those at 5 stay clear on the left and top.
        box->m_pBoxShadow->offsetX = box->m_pBoxShadow->offsetY = 4;
        box->m_pBoxShadow->blur = 4;
        box->m_pBoxShadow->color = 0xff000000u;
        break;
      case kRoundClipsBackground:
        box->m_pBorder = Border(true);
        box->m_pBorder->pMain = Line(JX_SG_LINE_SOLID, 2, kRed);
        Round(box->m_pBorder, 12);
        break;
    }
    w.Paint();
    for (const Probe& p : c.probes) EXPECT_EQ(w.Pixel(p.x, p.y), p.pixel) << p.x << ", " << p.y;
    // A blurred edge has no exact colour to compare, so only the alpha is checked, against a lower
    // bound.
    if (c.kind == kShadow) {
      EXPECT_GT(w.Pixel(62, 40) >> 24, 0x40u);  // beside the box, offset by 4
      EXPECT_GT(w.Pixel(40, 62) >> 24, 0x40u);
    }
  }
}

TEST(SGControlPaintTest, BackgroundImageSizeModes) {
  const struct {
    const char* name;
    Jx_Rect box;
    // Contain takes the smaller of 100/200 and 50/200, giving 50 x 50; cover takes the larger,
    // giving 100 x 100. In the last case 50 percent of the box's 300 is 150, and the height
    // follows the image's 100:50 shape to 75.
    int imageW, imageH, mode, sizeX;
    int expectW, expectH;
  } cases[] = {
      {"contain", {0, 0, 100, 50}, 200, 200, 3, 0, 50, 50},
      {"cover", {0, 0, 100, 50}, 200, 200, 2, 0, 100, 100},
      {"percent of the width", {0, 0, 300, 50}, 100, 50, 5, 50, 150, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintWindow w;
    Jx_SGControlNode* box = w.Box(c.box, 0);
    box->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    box->m_pBackground->image = SolidImage(c.imageW, c.imageH, kRed);
    box->m_pBackground->sizeMode = c.mode;
    box->m_pBackground->sizeX = c.sizeX;
    w.Paint();
    // The scaled copy is looked for only after the paint, and a null one ends the test here,
    // before the size checks use it.
    ASSERT_NE(box->m_pScaledBackground, nullptr);
    EXPECT_EQ(box->m_pScaledBackground->GetWidth(), c.expectW);
    EXPECT_EQ(box->m_pScaledBackground->GetHeight(), c.expectH);
    EXPECT_EQ(w.Pixel(1, 1), kRed);
  }
  // An image still loading draws nothing and waits for its arrival.
  PaintWindow w;
  Jx_SGControlNode* box = w.Box({0, 0, 40, 40}, 0);
  box->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  box->m_pBackground->image = new Jx_ImageObject();
  w.Paint();
  EXPECT_EQ(box->m_bBackgroundImageReady, 0);
  EXPECT_EQ(w.Pixel(5, 5), 0u);
}

TEST(SGControlPaintTest, DotGridColoursAndRefusals) {
  PaintWindow w;
  Jx_SGControlNode* box = w.Box({0, 0, 50, 50}, 0xffffffffu);
  EXPECT_EQ(box->DrawDotGrid(w.m_pCanvas, {0, 0, 50, 50}), -1);  // hidden
  box->m_bDotVisible = 1;
  box->m_nDotSpacingX = box->m_nDotSpacingY = 10;
  // The grid is visible and spaced by now, so the style alone causes this refusal. The next one
  // has a drawable style and fails on the zero spacing alone.
  box->m_nDotStyle = 4;
  EXPECT_EQ(box->DrawDotGrid(w.m_pCanvas, {0, 0, 50, 50}), -1);
  box->m_nDotStyle = 3;  // checkerboard: first cell filled with the first grey
  box->m_nDotSpacingX = 0;
  EXPECT_EQ(box->DrawDotGrid(w.m_pCanvas, {0, 0, 50, 50}), -1);
  box->m_nDotSpacingX = 10;
  w.Paint();
  // White gives greys 210, 190 and 160.
  EXPECT_EQ(w.Pixel(5, 5), 0xffd2d2d2u);
  // Cells are 10 wide and high: (5, 5) is in cell 0,0, (15, 5) in 1,0 and (15, 15) in 1,1. Cells
  // whose two indices add up to an even number are filled; the others show the background.
  EXPECT_EQ(w.Pixel(15, 5), 0xffffffffu);
  EXPECT_EQ(w.Pixel(15, 15), 0xffd2d2d2u);
  box->m_pBackground->color = 0xff000000u;  // black gives 110, 130, 160
  // Writing the colour straight into the record tells the node nothing, so the reset is what makes
  // the next paint pick up the new greys. 110 is 0x6e, expected in cell 2,0 and not in cell 3,0.
  box->ResetSkPicture();
  w.Paint();
  EXPECT_EQ(w.Pixel(25, 5), 0xff6e6e6eu);
  EXPECT_EQ(w.Pixel(35, 5), 0xff000000u);
}

TEST(SGControlPaintTest, OffScreenImagesCoverNodesAwayFromTheOrigin) {
  PaintWindow w;
  Jx_SGControlNode* outer = w.Box({30, 40, 90, 90}, kBlue);
  // The rectangle is relative to outer, which puts this box at (40, 45) in the window. A render
  // that did not move the node to the image's origin would miss the 20 x 20 image.
  Jx_SGControlNode* inner = w.Box({10, 5, 30, 25}, kRed, outer);
  Jx_RawImage image;
  ASSERT_EQ(inner->MakeImage(&image), 1);
  ASSERT_EQ(image.GetWidth(), 20);
  // Steps of 19 visit 0 and 19 only, the four corners, so a shift of a single pixel shows.
  for (int y = 0; y < 20; y += 19)
    for (int x = 0; x < 20; x += 19) EXPECT_EQ(RawPixel(image, x, y), kRed) << x << ", " << y;
  // Typed: PNG keeps transparency, JPEG renders on white.
  Jx_SGControlNode* bare = w.Box({50, 50, 60, 60}, 0);
  ASSERT_EQ(bare->MakeImage(&image, 1, 0), 1);
  EXPECT_EQ(RawPixel(image, 5, 5), 0u);
  ASSERT_EQ(bare->MakeImage(&image, 2, 0), 1);
  EXPECT_EQ(RawPixel(image, 5, 5), 0xffffffffu);
  // The shadow's reach to the left and top moves the box into the image.
  inner->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
  // A blur of 6 less an offset of 4 leaves 2 pixels of shadow on the left and top. The box
  // therefore starts at (2, 2) in the image, and (1, 1) lies outside it.
  inner->m_pBoxShadow->offsetX = inner->m_pBoxShadow->offsetY = 4;
  inner->m_pBoxShadow->blur = 6;
  inner->ResetSkPicture();
  ASSERT_EQ(inner->MakeImage(&image, 2, 1), 1);
  EXPECT_NE(RawPixel(image, 1, 1), kRed);
  EXPECT_EQ(RawPixel(image, 2, 2), kRed);
  // No area: nothing done; a real image of width 0 is one pixel wide.
  Jx_SGControlNode* flat = w.Box({5, 5, 5, 15}, kRed);
  EXPECT_EQ(flat->MakeImage(&image), 0);
  ASSERT_EQ(flat->MakeRealImage(&image), 1);
  EXPECT_EQ(image.GetWidth(), 1);
  // The inner box has an area and rendered before, so the 0 that follows comes from this flag.
  w.m_bDestroying = 1;
  EXPECT_EQ(inner->MakeImage(&image), 0);
}

}  // namespace
