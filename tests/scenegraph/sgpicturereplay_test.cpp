// Repaints of an unchanged form come from the pixels the recorded pictures
// keep: they must be exactly the pixels the recordings gave on the first
// paint, wherever and however the pictures land.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/test_heap.h"
#include "paint_fixture.h"
#include "render/jx_gradient.h"
#include "render/jx_renderpicture.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

JX_SG_BORDER_LINE* Line(int style, int width, uint32_t colour) {
  auto* line = JxSGNewRecord<JX_SG_BORDER_LINE>();
  line->style = line->pen.m_nStyle = style;
  line->width = line->innerWidth = line->pen.m_nWidth = width;
  line->color = line->pen.m_clrColor = colour;
  line->innerPen = line->pen;
  return line;
}

void Rounded(Jx_SGControlNode* c, int style, int width, int radius) {
  c->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  c->m_pBorder->bSingle = 1;
  c->m_pBorder->pMain = Line(style, width, 0xc0203040u);
  c->m_pBorder->bRounded = 1;
  c->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
  c->m_pBorder->pRound->corners = 15;
  for (int k = 0; k < 4; ++k) c->m_pBorder->pRound->rx[k] = c->m_pBorder->pRound->ry[k] = radius + k;
}

void Shadow(Jx_SGControlNode* c, int offset, int blur) {
  c->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
  c->m_pBoxShadow->offsetX = offset;
  c->m_pBoxShadow->offsetY = -offset;
  c->m_pBoxShadow->blur = blur;
  c->m_pBoxShadow->color = 0x90102030u;
}

Jx_SGTextNode* Text(PaintWindow& w, Jx_SGNode* parent, const Jx_Rect& r, const char16_t* text, int align) {
  auto* t = new Jx_SGTextNode();
  t->SetWindow(&w);
  t->SetBoundRect(r);
  w.m_Graph.AddNode(parent, t);
  t->m_strText = Jx_XString(text);
  t->m_nAlign = align;
  return t;
}

std::vector<uint32_t> Pixels(PaintWindow& w) {
  std::vector<uint32_t> out;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) out.push_back(w.Pixel(x, y));
  return out;
}

// The window shows `first` again, pixel for pixel.
void ExpectPixels(PaintWindow& w, const std::vector<uint32_t>& first) {
  const std::vector<uint32_t> again = Pixels(w);
  int differ = 0, firstDiffer = -1;
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] != again[i] && differ++ == 0) firstDiffer = int(i);
  EXPECT_EQ(differ, 0) << "first at (" << firstDiffer % 100 << ", " << firstDiffer / 100 << ")";
}

TEST(SGPictureReplayTest, KeptPixelsEqualTheRecordings) {
  PaintWindow w;
  // Translucent background under a rounded dashed border and a blurred
  // shadow, partly off the window's left edge.
  Jx_SGControlNode* a = w.Box({-7, 9, 41, 45}, 0x80336699u);
  Rounded(a, JX_SG_LINE_DASHED, 3, 5);
  Shadow(a, 3, 4);
  Text(w, a, {1, 2, 40, 30}, u"Ag W", 4 | 1);
  // A gradient box holding a stretched 3 x 3 image and a text; half opaque.
  Jx_SGControlNode* b = w.Box({47, 3, 97, 41}, 0);
  b->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  b->m_pBackground->brushStyle = JX_SG_BRUSH_GRADIENT;
  b->m_pBackground->pGradient = new Jx_Gradient();
  b->m_pBackground->pGradient->m_clrStart = 0xffff8000u;
  b->m_pBackground->pGradient->m_clrEnd = 0x400000ffu;
  b->m_pBackground->pGradient->m_dEndXPercent = 100;
  b->m_pBackground->pGradient->m_dEndYPercent = 100;
  Rounded(b, JX_SG_LINE_SOLID, 1, 9);
  b->m_nOpacity = 50;
  auto* image = new Jx_SGImageNode();
  image->SetWindow(&w);
  image->SetBoundRect({2, 3, 15, 12});
  w.m_Graph.AddNode(b, image);
  std::vector<uint8_t> px(3 * 3 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 29 + 17) | (i % 4 == 3 ? 0x80 : 0);
  image->m_pImage = new Jx_ImageObject();
  image->m_pImage->LoadRawBitmap(px.data(), 3, 3, 1);
  Text(w, b, {16, 2, 48, 34}, u"xy", 8 | 2);
  // A scaled control: its pictures land at fractional positions, where
  // only the recordings can draw them.
  Jx_SGControlNode* c = w.Box({5, 55, 60, 95}, 0xff40c040u);
  c->m_nScale = 130;
  Rounded(c, JX_SG_LINE_DOTTED, 2, 4);
  Text(w, c, {3, 3, 40, 20}, u"Scaled", 0);
  // An unrounded box with a thick border and a text near the corner.
  Jx_SGControlNode* d = w.Box({66, 50, 99, 99}, 0xfff0f0f0u);
  d->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  d->m_pBorder->bSingle = 1;
  d->m_pBorder->pMain = Line(JX_SG_LINE_SOLID, 4, 0xff801010u);
  Shadow(d, -2, 0);
  Text(w, d, {0, 30, 33, 49}, u"gjq", 8);

  w.Paint();  // records every picture and draws the recordings
  const std::vector<uint32_t> first = Pixels(w);
  for (int paint = 2; paint <= 3; ++paint) {
    SCOPED_TRACE(paint);
    w.m_Canvas->Clear(0);
    w.Paint();  // the second paint keeps the pixels, the third reuses them
    ExpectPixels(w, first);
  }
  // The whole-pixel pictures keep their pixels; the scaled control's do not.
  ASSERT_NE(a->m_pBoxPicture, nullptr);
  EXPECT_TRUE(a->m_pBoxPicture->HasRaster());
  EXPECT_TRUE(b->m_pBoxPicture->HasRaster());
  EXPECT_TRUE(d->m_pBoxPicture->HasRaster());
  ASSERT_NE(c->m_pBoxPicture, nullptr);
  EXPECT_FALSE(c->m_pBoxPicture->HasRaster());
}

}  // namespace

namespace {

// A picture too large to keep its pixels is drawn straight onto the window
// on later paints: whole or in part, the pixels stay the ones its recording
// gave.
TEST(SGPictureReplayTest, PicturesTooLargeToKeepPaintTheirRecordingsPixels) {
  g_PreRenderThread.AssertCurrent();
  PaintWindow w;
  // Reaches far past the window: its drawing is larger than the limit.
  Jx_SGControlNode* big = w.Box({-420, -380, 380, 420}, 0x80336699u);
  Rounded(big, JX_SG_LINE_DASHED, 3, 500);
  big->m_nOpacity = 70;
  Jx_SGControlNode* small = w.Box({430, 390, 480, 420}, 0xc0f08020u, big);  // (10, 10) in the window
  Text(w, small, {1, 2, 48, 28}, u"Ag", 4 | 1);

  w.Paint();
  const std::vector<uint32_t> first = Pixels(w);
  for (int paint = 2; paint <= 4; ++paint) {
    SCOPED_TRACE(paint);
    w.m_Canvas->Clear(0);
    if (paint == 4) {
      // A small repaint, as a status line's, inside an untouched frame.
      w.Paint();
      w.m_Canvas->Save();
      w.m_Canvas->ClipRect(Jx_RectF{20, 60, 70, 90}, false);
      w.m_Canvas->Clear(0);
      w.m_Canvas->Restore();
      ASSERT_EQ(w.m_Graph.RenderRect({20, 60, 70, 90}, true), 0);
    } else {
      w.Paint();
    }
    ExpectPixels(w, first);
  }
  ASSERT_NE(big->m_pBoxPicture, nullptr);
  EXPECT_FALSE(big->m_pBoxPicture->IsEmpty());
  EXPECT_TRUE(big->m_pBoxPicture->RefusesRaster());
  ASSERT_NE(small->m_pBoxPicture, nullptr);
  EXPECT_TRUE(small->m_pBoxPicture->HasRaster());
}

}  // namespace

namespace {

// A window-sized control, its pictures far too large to keep their pixels.
struct WindowSizedForm {
  explicit WindowSizedForm(int width, int height) : window(width, height) {
    control = window.Box({0, 0, width, height}, 0xfff4f4f4u);
    Rounded(control, JX_SG_LINE_SOLID, 2, 6);
    Text(window, control, {20, 20, 300, 60}, u"Guest book", 0);
  }
  void Resize(int width, int height) {
    window.Resize(width, height);
    control->SetBoundRect({0, 0, width, height});
    control->ResetChildSkPicture();
  }
  // The paints after a change: the first, the one that records and a later
  // one.
  void PaintThrice() {
    for (int i = 0; i < 3; ++i) window.Paint();
  }
  PaintWindow window;
  Jx_SGControlNode* control = nullptr;
};

// After resizes up, down and up again a window holds what a window made at
// the final size holds: no scratch frame stays behind in the heap.
TEST(SGPictureReplayTest, ResizedWindowHoldsWhatOneMadeAtItsSizeHolds) {
  constexpr int kWidth = 1600, kHeight = 1200;
  const size_t frame = size_t(kWidth) * kHeight * 4;
  size_t made = 0, resized = 0;
  {
    const size_t before = JxTestHeapHeld();
    WindowSizedForm form(kWidth, kHeight);
    form.PaintThrice();
    made = JxTestHeapHeld() - std::min(before, JxTestHeapHeld());
  }
  {
    const size_t before = JxTestHeapHeld();
    WindowSizedForm form(640, 720);
    form.PaintThrice();
    const struct {
      int width, height;
    } sizes[] = {{kWidth, kHeight}, {640, 720}, {kWidth, kHeight}};
    for (const auto& size : sizes) {
      form.Resize(size.width, size.height);
      form.PaintThrice();
    }
    EXPECT_TRUE(form.control->m_pBoxPicture->RefusesRaster());
    resized = JxTestHeapHeld() - std::min(before, JxTestHeapHeld());
  }
  EXPECT_LT(resized, made + frame / 4) << "made " << made << ", resized " << resized;
}

}  // namespace
