// The window surface on the headless windows, its commands run by the
// pre-render manager in pump mode: the back buffer made and sized, a
// repaint of a rectangle read back from the presented picture, resizes in
// a burst, layered windows, windows without a back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/test_prerender.h"
#include "render/jx_rendercanvas.h"
#include "scenegraph/jx_prerendermanager.h"
#include "surface_window.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBlue = 0xff0000ffu;
constexpr uint32_t kWhite = 0xffffffffu;

class WindowSurfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    SurfaceWindow::Register();
  }
  void SetUp() override {
    m = Jx_PreRenderManager::GetManager();
    ASSERT_EQ(JxTestStartPreRender(true), 0);
  }
  void TearDown() override { m->Stop(); }
  void Pump() { JxTestPumpPreRender(); }
  Jx_PreRenderManager* m = nullptr;
};

TEST_F(WindowSurfaceTest, RepaintOfARectanglePresentsThatRectangle) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(120, 80, false, false);
  Jx_SGControlNode* box = w.AddBox({10, 10, 30, 30}, kRed);
  ASSERT_EQ(w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 120, 80, 1), 1);
  Pump();
  Jx_RasterWindowContext* bb = w.m_Surface.GetContext();
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->Width(), 120);
  EXPECT_EQ(w.m_Surface.GetSceneSurface().Width(), 120);
  EXPECT_EQ(w.m_Surface.IsFrameReady(), 0);  // rendered and presented
  EXPECT_EQ(w.Shown(15, 15), kRed);
  EXPECT_EQ(w.Shown(50, 50), kWhite);  // an ordinary window is cleared white
  EXPECT_EQ(bb->GetBackbufferSurface().PixelAt(15, 15), kRed);

  // The box turns blue, but only (0, 0)-(20, 20) is repainted: the rest
  // of the box still shows red.
  box->m_pBackground->color = kBlue;
  box->ResetSkPicture();
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_Refresh(&w, {0, 0, 20, 20})), 0);
  Pump();
  EXPECT_EQ(w.Shown(15, 15), kBlue);
  EXPECT_EQ(w.Shown(25, 25), kRed);

  // A draw with no new frame presents nothing.
  box->m_pBackground->color = kRed;
  box->ResetSkPicture();
  EXPECT_EQ(Jx_SGCMD_DrawWindowImageBitmap::ExecuteCommand(&w.m_Surface, {0, 0, 120, 80}), 0);
  EXPECT_EQ(w.Shown(15, 15), kBlue);
}

TEST_F(WindowSurfaceTest, ABurstOfResizesRunsOnlyTheLast) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(100, 100, false, false);
  w.AddBox({0, 0, 300, 300}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 100, 100, 0);
  Pump();
  EXPECT_EQ(w.m_nRepaints.load(), 0);  // sized, not painted
  const size_t block = w.m_Surface.GetContext()->GetMemorySize();
  // The native window is sized first, as a window's size message does.
  JxPortMoveWindow(w.m_hWnd, 40, 40, 150, 100, false);
  for (int i = 1; i <= 5; ++i) w.m_Surface.ResizeWindowDrawBuffer(&w, 100 + 10 * i, 100);
  Pump();
  EXPECT_EQ(w.m_nRepaints.load(), 1);
  EXPECT_EQ(w.m_Surface.GetContext()->Width(), 150);
  EXPECT_NE(w.m_Surface.GetContext()->GetMemorySize(), block);
  EXPECT_EQ(w.m_Graph.GetRootNode()->GetBoundRect(), (Jx_Rect{0, 0, 150, 100}));
  EXPECT_EQ(w.Shown(149, 99), kRed);

  // To an empty size: no surface, nothing drawn or presented afterwards.
  w.m_Surface.ResizeWindowDrawBuffer(&w, 0, 100);
  Pump();
  EXPECT_TRUE(w.m_Surface.GetSceneSurface().IsEmpty());
  EXPECT_EQ(w.m_Surface.GetSceneCanvas(), nullptr);
  EXPECT_EQ(w.m_Surface.GetContext()->GetMemorySize(), 0u);
  // Far larger than any image may be: the same.
  w.m_Surface.ResizeWindowDrawBuffer(&w, 100000, 100000);
  Pump();
  EXPECT_TRUE(w.m_Surface.GetSceneSurface().IsEmpty());
  EXPECT_EQ(w.m_Surface.GetContext()->GetMemorySize(), 0u);
}

// A new size that moves nothing of the scene keeps what both sizes cover
// and renders only what it uncovers, then presents the whole frame at once;
// a shrink, or the same size again, renders nothing at all. What was drawn stays where it was, in
// the back buffer as on the drawing surface, also when the block is reused
// with rows of another length.
TEST_F(WindowSurfaceTest, ANewSizeRendersOnlyWhatItUncovers) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(100, 80, false, false);
  Jx_SGControlNode* box = w.AddBox({10, 10, 30, 30}, kRed);
  w.AddBox({110, 90, 130, 110}, kBlue);  // uncovered by the growth
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 100, 80, 1);
  Pump();
  ASSERT_EQ(w.Shown(15, 15), kRed);
  // A change that was never rendered: only the uncovered strips are, so
  // the old area keeps its red until the change's own repaint.
  box->m_pBackground->color = kBlue;
  box->ResetSkPicture();
  const struct {
    int width, height, repaints;
  } steps[] = {
      {140, 120, 2},  // a strip at the right and one below
      {120, 120, 0},  // narrower: nothing to render
      {160, 90, 1},   // the same block, longer rows; a strip at the right
      {90, 160, 1},   // the same block, shorter rows; a strip below
      {150, 100, 1},  // a new block; a strip at the right
      {150, 100, 0},  // the same size again (a change of state tells it)
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const int before = w.m_nRepaints.load();
    JxPortMoveWindow(w.m_hWnd, 40, 40, s.width, s.height, false);
    w.m_Surface.ResizeWindowDrawBuffer(&w, s.width, s.height);
    Pump();
    EXPECT_EQ(w.m_nRepaints.load() - before, s.repaints);
    EXPECT_EQ(w.Shown(15, 15), kRed);
    EXPECT_EQ(w.Shown(50, 50), kWhite);
    EXPECT_EQ(w.m_Surface.GetContext()->GetBackbufferSurface().PixelAt(15, 15), kRed);
    if (s.width > 120 && s.height > 100) {
      EXPECT_EQ(w.Shown(120, 100), kBlue);
    }
  }
}

// A drag of the border: the sizes after the first make no new drawing
// surface or back-buffer block. Once a smaller size has rested (the settle
// timer came), both hold what that size needs and keep the frame they
// held; the next size draws on them as before.
TEST_F(WindowSurfaceTest, ARestingSizeGivesTheRoomBack) {
  g_PreRenderThread.AssertCurrent();
  g_UiThread.AssertCurrent();
  SurfaceWindow w(640, 480, false, false);
  w.AddBox({10, 10, 30, 30}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 640, 480, 1);
  Pump();
  const auto sizeTo = [&](int width, int height) {
    JxPortMoveWindow(w.m_hWnd, 40, 40, width, height, false);
    w.m_Surface.ResizeWindowDrawBuffer(&w, width, height);
    Pump();
  };
  Jx_RasterWindowContext* bb = w.m_Surface.GetContext();
  ASSERT_NE(bb, nullptr);
  sizeTo(700, 520);
  sizeTo(720, 530);
  const int stores = w.m_Surface.GetSceneStoresMade(), blocks = bb->GetBlocksMade();
  for (int i = 1; i <= 4; ++i) sizeTo(720 + 10 * i, 530 + 8 * i);
  EXPECT_EQ(w.m_Surface.GetSceneStoresMade(), stores);
  EXPECT_EQ(bb->GetBlocksMade(), blocks);

  sizeTo(640, 480);
  EXPECT_GT(w.m_Surface.GetSceneStoreBytes(), size_t{640} * 480 * 4);
  JxPortAdvanceClock(Jx_WindowSurface::kSettleMs);
  Jx_PortMsg msg;
  while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  Pump();
  EXPECT_EQ(w.m_Surface.GetSceneStoreBytes(), size_t{640} * 480 * 4);
  EXPECT_GE(bb->GetCapacity(), bb->GetMemorySize());
  EXPECT_LE(bb->GetCapacity(), (40 + size_t{640} * 480 * 4 + 4095) / 4096 * 4096);
  EXPECT_EQ(w.m_Surface.GetSceneSurface().PixelAt(15, 15), kRed);
  EXPECT_EQ(w.Shown(15, 15), kRed);
  EXPECT_EQ(w.Shown(639, 479), kWhite);

  const int repaints = w.m_nRepaints.load();
  sizeTo(700, 520);
  EXPECT_EQ(w.m_nRepaints.load() - repaints, 2);  // the two strips it uncovers
  EXPECT_EQ(w.Shown(15, 15), kRed);
  EXPECT_EQ(w.Shown(699, 519), kWhite);
}

TEST_F(WindowSurfaceTest, ALayeredWindowPresentsItsWholeTransparentPicture) {
  SurfaceWindow w(60, 40, true, false);
  w.AddBox({10, 10, 20, 20}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 1, 60, 40, 1);
  Pump();
  EXPECT_EQ(w.Shown(15, 15), kRed);
  EXPECT_EQ(w.Shown(50, 30), 0u);  // transparent, not white
  // Something else is shown; a refresh of a small corner pushes the whole
  // picture again.
  const std::vector<uint32_t> blank(60 * 40, 0xff00ff00u);
  JxPortPresentLayeredWindow(w.m_hWnd, Jx_PortPixels{reinterpret_cast<const uint8_t*>(blank.data()), 60, 40, 240});
  ASSERT_EQ(w.Shown(15, 15), 0xff00ff00u);
  w.m_Graph.ExpendDirtyRect({0, 0, 2, 2});
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect(&w, 0, 0)), 0);
  Pump();
  EXPECT_EQ(w.Shown(15, 15), kRed);
  EXPECT_EQ(w.Shown(50, 30), 0u);
}

// Only the presented rectangle of an ordinary window is brought up to the
// drawing surface, so a small repaint does not copy the whole window; once
// a design image (a copy of the whole back buffer) is kept, all of it is.
TEST_F(WindowSurfaceTest, AnOrdinaryWindowsBackBufferFollowsOnlyWhatIsPresented) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(60, 40, false, false);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 60, 40, 1);
  Pump();
  ASSERT_NE(w.m_Surface.GetSceneCanvas(), nullptr);
  w.m_Surface.GetSceneCanvas()->Clear(kBlue);
  ASSERT_EQ(w.m_Surface.DrawWindowImageBitmap({0, 0, 10, 10}), 0);
  EXPECT_EQ(w.m_Surface.GetContext()->GetBackbufferSurface().PixelAt(5, 5), kBlue);
  EXPECT_EQ(w.m_Surface.GetContext()->GetBackbufferSurface().PixelAt(30, 30), kWhite);
  EXPECT_EQ(w.Shown(5, 5), kBlue);
  EXPECT_EQ(w.Shown(30, 30), kWhite);

  ASSERT_EQ(Jx_SGCMD_ResizeWindowImageBitmapWithCallback::ExecuteCommand(&w, &w.m_Surface, 60, 40), 0);
  ASSERT_EQ(w.m_Surface.GetDesignImage().Width(), 60);
  ASSERT_NE(w.m_Surface.GetSceneCanvas(), nullptr);
  w.m_Surface.GetSceneCanvas()->Clear(kRed);
  ASSERT_EQ(w.m_Surface.DrawWindowImageBitmap({0, 0, 10, 10}), 0);
  EXPECT_EQ(w.m_Surface.GetContext()->GetBackbufferSurface().PixelAt(30, 30), kRed);
  EXPECT_EQ(w.Shown(5, 5), kRed);
  // The window shows the back buffer itself, not a copy of the rectangle.
  EXPECT_EQ(w.Shown(30, 30), kRed);
}

TEST_F(WindowSurfaceTest, WithoutABackBufferNothingIsDrawn) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(50, 50, false, false);
  // No native handle: no back buffer; the commands do nothing.
  EXPECT_EQ(w.m_Surface.MakeBackendContext(&w, nullptr, 0, 50, 50, 1), 0);
  Pump();
  EXPECT_EQ(w.m_Surface.GetContext(), nullptr);
  EXPECT_EQ(w.m_Surface.GetSceneCanvas(), nullptr);
  EXPECT_EQ(Jx_SGCMD_ResizeWindowImageBitmap::ExecuteCommand(&w, &w.m_Surface, 10, 10), 0);
  EXPECT_EQ(Jx_SGCMD_ResizeWindowImageBitmapWithCallback::ExecuteCommand(&w, &w.m_Surface, 10, 10), -1);
  EXPECT_EQ(Jx_SGCMD_InitBackend::ExecuteCommand(&w.m_Surface, 10, 10), 0);
  EXPECT_EQ(w.Shown(0, 0), 0u);
}

TEST_F(WindowSurfaceTest, DesignResizeCopiesTheBackBufferAndTells) {
  g_PreRenderThread.AssertCurrent();
  SurfaceWindow w(40, 30, false, false);
  w.AddBox({0, 0, 10, 10}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 40, 30, 0);
  Pump();
  ASSERT_EQ(Jx_SGCMD_ResizeWindowImageBitmapWithCallback::ExecuteCommand(&w, &w.m_Surface, 40, 30), 0);
  Jx_WindowImageBitmap& design = w.m_Surface.GetDesignImage();
  ASSERT_EQ(design.Width(), 40);
  uint32_t first;
  std::memcpy(&first, design.GetPixelSurface().pixels, 4);
  EXPECT_EQ(first, kRed);
  Jx_PortMsg msg;
  ASSERT_TRUE(JxPortPeekMessage(&msg, w.m_hWnd, JX_WM_DESIGN_IMAGE_UPDATED, JX_WM_DESIGN_IMAGE_UPDATED, JX_PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(WindowSurfaceTest, ADestroyingWindowIsNotPresentedAndPaintsQueueTheRepaint) {
  g_PreRenderThread.AssertCurrent();
  g_UiThread.AssertCurrent();
  SurfaceWindow w(40, 30, false, false);
  Jx_SGControlNode* box = w.AddBox({0, 0, 10, 10}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 40, 30, 1);
  Pump();
  box->m_pBackground->color = kBlue;
  box->ResetSkPicture();
  // A paint message: the rectangle is rendered again and presented.
  JxPortInvalidateRect(w.m_hWnd, nullptr);
  Jx_PortMsg msg;
  while (JxPortPeekMessage(&msg, w.m_hWnd, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  EXPECT_EQ(w.m_nPaints.load(), 1);
  Pump();
  EXPECT_EQ(w.Shown(5, 5), kBlue);

  w.m_bDestroying = 1;
  w.m_Graph.GetRootNode()->GetChild(0)->SetVisible(0);
  w.m_Graph.ExpendDirtyRect({0, 0, 40, 30});
  w.m_Surface.OnPaint(&w, {0, 0, 40, 30});  // ignored
  EXPECT_EQ(m->GetIncomingCount(), 0);
  w.m_Graph.PreRenderDirtyRect(0, false, 0);
  EXPECT_EQ(w.Shown(5, 5), kBlue);  // rendered, never presented
}

}  // namespace
