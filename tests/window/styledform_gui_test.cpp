// A small styled form in a real window, painted by the pre-render thread
// through the scene graph and read back from the X server; and what the
// window tells the graph about its moves, drags and largest size.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "basic/jx_lock.h"
#include "gui_loop.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kWhite = 0xffffffffu, kBlue = 0xff2050c0u, kRed = 0xffc02020u;

class StyledFormGui : public GuiWindowTest<PaintedWindow> {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (!HasFatalFailure()) OpenWindow(160);
  }
  // Runs the window's messages until the display shows what `wanted`
  // accepts.
  template <class Wanted>
  bool WaitForScreen(Screen* s, Wanted wanted) {
    return ::WaitForScreen(window->m_hWnd, s, [&](const Screen& shown) { return shown.width == 160 && wanted(shown); });
  }
};

// The 3 x 3 image: every pixel its own opaque colour.
uint32_t ImagePixel(int x, int y) {
  return 0xff000000u | uint32_t(0x40 + 0x50 * x) << 16 | uint32_t(0x30 + 0x60 * y) << 8 | 0x99u;
}

int Red(uint32_t c) { return int(c >> 16 & 0xff); }

TEST_F(StyledFormGui, FormShowsBoxBorderShadowTextAndImage) {
  Jx_SceneGraph* graph = window->GetSceneGraph();
  std::vector<uint8_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t c = ImagePixel(x, y);
      px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    }
  {
    Jx_AutoLock lock(graph->GetLock());
    // A blue box with a 4-pixel red border rounded by 10 and a black shadow
    // 6 pixels right and down, blurred by 4.
    auto* box = new Jx_SGControlNode();
    box->SetWindow(window);
    box->SetBoundRect({20, 20, 100, 70});
    box->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    box->m_pBackground->color = kBlue;
    box->m_pBackground->bColorPresent = 1;
    box->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
    box->m_pBorder = JxSGNewRecord<tagJX_SG_BORDER_INFO>();
    box->m_pBorder->bSingle = 1;
    auto* line = JxSGNewRecord<JX_SG_BORDER_LINE>();
    line->style = line->pen.m_nStyle = JX_SG_LINE_SOLID;
    line->width = line->innerWidth = line->pen.m_nWidth = 4;
    line->color = line->pen.m_clrColor = kRed;
    line->innerPen = line->pen;
    box->m_pBorder->pMain = line;
    box->m_pBorder->bRounded = 1;
    box->m_pBorder->pRound = JxSGNewRecord<JX_SG_BORDER_ROUND_INFO>();
    box->m_pBorder->pRound->corners = 15;
    for (int k = 0; k < 4; ++k) box->m_pBorder->pRound->rx[k] = box->m_pBorder->pRound->ry[k] = 10;
    box->m_pBoxShadow = JxSGNewRecord<JX_SG_BOXSHADOW_INFO>();
    box->m_pBoxShadow->offsetX = box->m_pBoxShadow->offsetY = 6;
    box->m_pBoxShadow->blur = 4;
    box->m_pBoxShadow->color = 0xff000000u;
    graph->AddNode(graph->GetRootNode(), box);
    // A word in the box's client area (its coordinates start inside the
    // border).
    auto* text = new Jx_SGTextNode();
    text->SetWindow(window);
    text->SetBoundRect({6, 6, 70, 36});
    graph->AddNode(box, text);
    text->m_strText = Jx_XString(u"Word");
    // The image at its natural size, top-left aligned.
    auto* image = new Jx_SGImageNode();
    image->SetWindow(window);
    image->SetBoundRect({120, 30, 140, 50});
    graph->AddNode(graph->GetRootNode(), image);
    image->m_pImage = new Jx_ImageObject();
    image->m_pImage->LoadRawBitmap(px.data(), 3, 3, 1);
    image->m_nAlign = 0;  // after the node took its styles
  }
  EXPECT_EQ(graph->ExpendDirtyRect(Jx_Rect{0, 0, 160, 120}), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0)), 0);
  Screen s;
  ASSERT_TRUE(WaitForScreen(&s, [](const Screen& s) { return s.At(60, 50) == kBlue; }));

  // Box, border and what the rounded corner leaves out.
  EXPECT_EQ(s.At(60, 50), kBlue);
  EXPECT_EQ(s.At(21, 45), kRed);   // left edge
  EXPECT_EQ(s.At(60, 68), kRed);   // bottom edge
  EXPECT_EQ(s.At(98, 45), kRed);   // right edge
  EXPECT_EQ(s.At(20, 20), kWhite);  // outside the top-left rounding
  EXPECT_EQ(s.At(10, 10), kWhite);
  // The shadow falls off grey outwards to the right of the box and shows
  // nothing above or left of it.
  const int near = Red(s.At(101, 50)), mid = Red(s.At(106, 50)), far = Red(s.At(109, 50));
  EXPECT_LT(near, 0x40);
  EXPECT_LT(near, mid);
  EXPECT_LT(mid, far);
  EXPECT_LT(far, 0xff);
  EXPECT_EQ(s.At(116, 50), kWhite);
  EXPECT_EQ(s.At(60, 17), kWhite);
  EXPECT_EQ(s.At(17, 45), kWhite);
  // The text: ink inside its rectangle, none of it outside the box.
  int ink = 0;
  for (int y = 30; y < 60; ++y)
    for (int x = 30; x < 94; ++x) ink += s.At(x, y) != kBlue;
  EXPECT_GT(ink, 20);
  // The image, pixel for pixel, and nothing beside it.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.At(120 + x, 30 + y), ImagePixel(x, y)) << x << "," << y;
  EXPECT_EQ(s.At(124, 30), kWhite);
  EXPECT_EQ(s.At(120, 34), kWhite);
}

TEST_F(StyledFormGui, WindowLinkAnswersFromWhatTheWindowRecorded) {
  Jx_SGWindowLink* link = window;
  EXPECT_EQ(link->IsSizeMoveOrDragging(), 0);
  // A move-or-size loop, then a drag with the left button held.
  const struct {
    uint32_t msg;
    int busy;
  } steps[] = {{JX_WM_ENTERSIZEMOVE, 1}, {JX_WM_EXITSIZEMOVE, 0}, {JX_WM_LBUTTONDOWN, 0},
               {JX_WM_MOUSEMOVE, 1},     {JX_WM_MOUSEMOVE, 1},    {JX_WM_LBUTTONUP, 0},
               {JX_WM_MOUSEMOVE, 0}};
  for (const auto& step : steps) {
    JxPortSendMessage(window->m_hWnd, step.msg, 0, 0);
    EXPECT_EQ(link->IsSizeMoveOrDragging(), step.busy) << step.msg;
  }
  // The largest size, asked from another thread, is the work area the
  // window's own thread finds.
  int width = 0, height = 0;
  ASSERT_TRUE(window->GetMaxSize(width, height));
  Jx_Point fromThread;
  int known = 0;
  std::thread([&] { known = link->GetMaxTrackSize(fromThread); }).join();
  EXPECT_EQ(known, 1);
  EXPECT_EQ(fromThread.x, width);
  EXPECT_EQ(fromThread.y, height);
  // A window that never had a native window knows no size.
  auto* bare = new Jx_Window;
  Jx_Object::AddRef(bare);
  Jx_Point none{5, 5};
  EXPECT_EQ(static_cast<Jx_SGWindowLink*>(bare)->GetMaxTrackSize(none), 0);
  EXPECT_EQ(none.x, 0);
  Jx_Object::Release(bare);
}

}  // namespace
