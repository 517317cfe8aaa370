// A form laid out again for a larger window: its cards only move, and the
// frame takes their pixels along instead of painting them again, yet shows
// exactly what a full repaint of the new layout shows. Card shadows are
// blurred once however often they are painted again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "recording_window.h"
#include "solid_control.h"
#include "render/jx_renderblur.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgtextnode.h"

namespace {

constexpr uint32_t kFormColour = 0xfff4f6f8u, kHeaderColour = 0xff2457a6u, kCardColour = 0xffffffffu;

// A window whose back buffer is larger than the window (as a window's is
// while it is sized) and keeps its pixels from frame to frame.
struct KeptWindow : RecordingWindow {
  KeptWindow(int width, int height) : RecordingWindow({0, 0, width, height}) {
    m_Surface = Jx_RenderSurface::MakeWholeImage(400, 300);
    m_Canvas = std::make_unique<Jx_RenderCanvas>(m_Surface);
    m_pCanvas = m_Canvas.get();
    m_Graph.SetSceneSize(width, height);
  }
  ~KeptWindow() override { m_Graph.Destroy(); }
  int HoldsLastFrame() override { return m_nHolds; }
  // The whole window painted over, as its first frame is.
  void Paint() {
    g_PreRenderThread.AssertCurrent();
    m_Graph.ExpendDirtyRect(m_Rect);
    ASSERT_EQ(m_Graph.PreRenderDirtyRect(0, false, 0), 0);
  }
  // The window takes the size; the scene follows after the layout, and
  // what the larger window uncovers is repainted with the pending changes
  // in one frame, as a window's resize does.
  void Grow(int width, int height, const std::function<void()>& layOut) {
    const Jx_Rect old = m_Rect;
    m_Rect = {0, 0, width, height};
    layOut();
    m_Graph.SetSceneSize(width, height);
    m_Graph.ExpendUncoveredRect({old.right, 0, width, height});
    m_Graph.ExpendUncoveredRect({0, old.bottom, old.right, height});
    g_PreRenderThread.AssertCurrent();
    m_Graph.PreRenderDirtyRect(0, false, 0);
  }
  int m_nHolds = 1;
  Jx_RenderSurface m_Surface;
  std::unique_ptr<Jx_RenderCanvas> m_Canvas;
};

// A control that counts how often it is painted.
struct CountingBox : Jx_SGControlNode {
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override {
    ++m_nPaints;
    return Jx_SGControlNode::MakeRenderRequest(canvas);
  }
  int m_nPaints = 0;
};

void Round(Jx_SGControlNode* box, int r) {
  box->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
  box->m_pBorder->bSingle = 1;
  box->m_pBorder->bRounded = 1;
  box->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
  box->m_pBorder->pRound->corners = 15;
  for (int c = 0; c < 4; ++c) box->m_pBorder->pRound->rx[c] = box->m_pBorder->pRound->ry[c] = r;
}

void Shadow(Jx_SGControlNode* box, int blur) {
  box->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
  box->m_pBoxShadow->offsetY = 2;
  box->m_pBoxShadow->blur = blur;
  box->m_pBoxShadow->color = 0x40000000u;
}

// The sample's first form in small: a background, a header across it and
// two cards with rounded corners and shadows, one holding a text and a
// button.
struct Form {
  Jx_SGControlNode* form;
  Jx_SGControlNode* header;
  CountingBox* cards[2];
  CountingBox* button;
};

Form Build(KeptWindow& w) {
  Form f;
  f.form = SolidControl(w, {0, 0, 320, 240}, kFormColour, w.m_Graph.GetRootNode());
  f.header = SolidControl(w, {0, 0, 320, 30}, kHeaderColour, f.form);
  for (int i = 0; i < 2; ++i) {
    f.cards[i] = SolidControl<CountingBox>(w, {16, 46 + i * 96, 304, 126 + i * 96}, kCardColour, f.form);
    Round(f.cards[i], 8);
    Shadow(f.cards[i], 6);
  }
  auto* text = new Jx_SGTextNode();
  text->SetWindow(&w);
  text->SetBoundRect({12, 8, 200, 32});
  text->m_strText = Jx_XString(u"Hello from the form");
  w.m_Graph.AddNode(f.cards[0], text);
  f.button = SolidControl<CountingBox>(w, {12, 40, 100, 68}, 0xff2e8b57u, f.cards[0]);
  Round(f.button, 4);
  return f;
}

// The layout for a window of the size: the background takes it, the
// header stretches across it, the cards are centred in what it adds.
void LayOut(KeptWindow& w, Form& f, int width, int height) {
  const int extraW = width - 320, extraH = height - 240;
  w.m_Graph.SetSize(f.form, width, height);
  w.m_Graph.SetSize(f.header, width, 30);
  for (int i = 0; i < 2; ++i) w.m_Graph.SetPosition(f.cards[i], 16 + extraW / 2, 46 + i * 96 + extraH / 2);
}

TEST(SGMovedPixelsTest, MovedCardsKeepTheirPixelsAndTheFrameShowsTheNewLayout) {
  enum Change { kNone, kButtonRecoloured, kHeaderReachesFirstCard, kLastFrameNotHeld, kCardResized };
  const struct {
    const char* name;
    Change change;
    bool copied[2];  // the cards' pixels were taken along, not painted
  } cases[] = {
      {"only moved", kNone, {true, true}},
      {"the first card's content changed", kButtonRecoloured, {false, true}},
      {"a box painted before it now meets the first card", kHeaderReachesFirstCard, {false, true}},
      {"the back buffer lost the last frame", kLastFrameNotHeld, {false, false}},
      {"the second card changed size as well", kCardResized, {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto change = [&c](KeptWindow& w, Form& f) {
      if (c.change == kButtonRecoloured) w.m_Graph.SetBackGroundColor(f.button, 0xffc0392bu);
      if (c.change == kHeaderReachesFirstCard) w.m_Graph.SetSize(f.header, 360, 70);
      if (c.change == kCardResized) w.m_Graph.SetSize(f.cards[1], 260, 70);
    };
    KeptWindow w(320, 240);
    Form f = Build(w);
    w.Paint();
    const int painted[3] = {f.cards[0]->m_nPaints, f.cards[1]->m_nPaints, f.button->m_nPaints};
    if (c.change == kLastFrameNotHeld) w.m_nHolds = 0;
    w.Grow(360, 270, [&] {
      LayOut(w, f, 360, 270);
      change(w, f);
    });
    EXPECT_EQ(f.cards[0]->m_nPaints == painted[0], c.copied[0]);
    EXPECT_EQ(f.cards[1]->m_nPaints == painted[1], c.copied[1]);
    EXPECT_EQ(f.button->m_nPaints == painted[2], c.copied[0]);

    // The same layout painted whole in a fresh window.
    KeptWindow fresh(360, 270);
    fresh.m_nHolds = 0;
    Form g = Build(fresh);
    LayOut(fresh, g, 360, 270);
    change(fresh, g);
    fresh.Paint();
    int differing = 0;
    for (int y = 0; y < 270; ++y)
      for (int x = 0; x < 360; ++x)
        if (w.m_Surface.PixelAt(x, y) != fresh.m_Surface.PixelAt(x, y) && differing++ < 3)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << w.m_Surface.PixelAt(x, y) << " against "
                        << fresh.m_Surface.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST(SGMovedPixelsTest, ResizesOneAfterAnotherShareTheMovedPixelsStore) {
  KeptWindow w(320, 240);
  Form f = Build(w);
  w.Paint();
  g_PreRenderThread.AssertCurrent();
  size_t store = 0;
  const int sizes[][2] = {{340, 250}, {360, 270}, {372, 280}, {390, 296}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s[0]);
    const int painted = f.cards[1]->m_nPaints;
    w.Grow(s[0], s[1], [&] { LayOut(w, f, s[0], s[1]); });
    EXPECT_EQ(f.cards[1]->m_nPaints, painted) << "the card's pixels were taken along";
    if (store) {
      EXPECT_EQ(w.m_Graph.KeptStoreBytes(), store) << "the store of the first resize serves";
    }
    store = w.m_Graph.KeptStoreBytes();
    EXPECT_GT(store, 0u);

    KeptWindow fresh(s[0], s[1]);
    fresh.m_nHolds = 0;
    Form g = Build(fresh);
    LayOut(fresh, g, s[0], s[1]);
    fresh.Paint();
    int differing = 0;
    for (int y = 0; y < s[1]; ++y)
      for (int x = 0; x < s[0]; ++x) differing += w.m_Surface.PixelAt(x, y) != fresh.m_Surface.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
  }
  w.m_Graph.DropKeptStore();
  EXPECT_EQ(w.m_Graph.KeptStoreBytes(), 0u);
}

TEST(SGMovedPixelsTest, AShadowIsBlurredOnceAcrossPasses) {
  // A card as wide as a form: its mask is larger than small controls'.
  KeptWindow w(400, 300);
  Jx_SGControlNode* form = SolidControl(w, {0, 0, 400, 300}, kFormColour, w.m_Graph.GetRootNode());
  Jx_SGControlNode* card = SolidControl(w, {20, 20, 380, 260}, kCardColour, form);
  Round(card, 8);
  Shadow(card, 10);
  const uint64_t before = JxRenderBlurCount();
  w.Paint();
  g_PreRenderThread.AssertCurrent();
  // Each pass records the card's box again (its colour changed), shadow
  // and all.
  for (int pass = 0; pass < 6; ++pass) {
    w.m_Graph.SetBackGroundColor(card, pass % 2 ? kCardColour : 0xfffefefeu);
    w.m_Graph.PreRenderDirtyRect(0, false, 0);
  }
  EXPECT_LE(JxRenderBlurCount() - before, 1u);
  EXPECT_NE(w.m_Surface.PixelAt(200, 264), kFormColour) << "the shadow is still drawn below the card";
}

}  // namespace
