// Window surfaces on the display, with the real pre-render thread: what
// the display shows, read back from the X server, after the first paint,
// after a repaint of a rectangle and after a resize; a layered window.
#include <gtest/gtest.h>

#include "basic/jx_lock.h"
#include "gui_loop.h"
#include "scenegraph/jx_prerendermanager.h"
#include "surface_window.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBlue = 0xff0000ffu;
constexpr uint32_t kGreen = 0xff00ff00u;

class WindowSurfaceGui : public GuiPreRenderTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    SurfaceWindow::Register();
  }
};

TEST_F(WindowSurfaceGui, TheDisplayShowsRepaintedRectanglesAndNewSizes) {
  SurfaceWindow w(120, 80, false, true);
  ASSERT_NE(w.m_hWnd, nullptr);
  Jx_SGControlNode* box = w.AddBox({10, 10, 40, 40}, kRed);
  w.AddBox({130, 70, 150, 90}, kGreen);  // outside until the window grows
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 120, 80, 1);
  Screen s;
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) {
    return s.width == 120 && s.At(20, 20) == kRed && s.At(80, 60) == 0xffffffffu;
  }));

  // The display's own paints of the new window (its exposes) come first: one
  // that came after the colour change would rightly repaint everything.
  for (int quiet = 0, turns = 0, seen = w.m_nPaints.load(); quiet < 10 && turns < 500; ++turns) {
    RunUntil(w.m_hWnd, [n = 0]() mutable { return ++n > 2; });  // two messages (a 20 ms timer turns the loop)
    const int now = w.m_nPaints.load();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
  const int paints = w.m_nPaints.load();

  // Only (0, 0)-(25, 25) is repainted after the box turned blue.
  {
    Jx_AutoLock lock(w.m_Graph.GetLock());
    box->m_pBackground->color = kBlue;
    box->ResetSkPicture();
  }
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_Refresh(&w, {0, 0, 25, 25})), 0);
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) { return s.At(15, 15) == kBlue; }));
  if (w.m_nPaints.load() == paints) {
    EXPECT_EQ(s.At(35, 35), kRed);
  }

  // The window grows: the back buffer follows, what the new size uncovers
  // is rendered and what was shown stays.
  JxPortMoveWindow(w.m_hWnd, 40, 40, 160, 100, true);
  w.m_Surface.ResizeWindowDrawBuffer(&w, 160, 100);
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) {
    return s.width == 160 && s.height == 100 && s.At(140, 80) == kGreen;
  }));
  EXPECT_EQ(s.At(15, 15), kBlue);
  EXPECT_GE(w.m_nPaints.load(), 1);  // the display's own paints went through the window
  FlushRenderCommands(&w);
}

// No pixel of the strip a window grew by is black while the frame of the
// new size has not come (here it never does: the back buffer keeps its
// size): the last frame's edge reaches over it.
TEST_F(WindowSurfaceGui, AGrownStripShowsTheLastFramesEdgeUntilTheNewFrame) {
  constexpr uint32_t kForm = 0xff336699u;
  SurfaceWindow w(120, 80, false, true);
  ASSERT_NE(w.m_hWnd, nullptr);
  w.AddBox({0, 0, 120, 80}, kForm);
  w.AddBox({100, 0, 120, 20}, kRed);  // the top right corner
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 120, 80, 1);
  Screen s;
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) { return s.width == 120 && s.At(110, 10) == kRed; }));

  JxPortMoveWindow(w.m_hWnd, 40, 40, 180, 130, true);
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) { return s.width == 180 && s.height == 130; }));
  int black = 0, wrong = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = y < 80 ? 120 : 0; x < s.width; ++x) {
      const uint32_t want = y < 20 && x >= 100 ? kRed : kForm;
      black += s.At(x, y) == 0xff000000u;
      wrong += s.At(x, y) != want;
    }
  EXPECT_EQ(black, 0);
  EXPECT_EQ(wrong, 0) << "the strip repeats the frame's edge pixels";
  FlushRenderCommands(&w);
}

TEST_F(WindowSurfaceGui, ALayeredWindowShowsItsPictureWithoutAWhiteBackground) {
  SurfaceWindow w(60, 40, true, true);
  ASSERT_NE(w.m_hWnd, nullptr);
  w.AddBox({10, 10, 30, 30}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 1, 60, 40, 1);
  Screen s;
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) { return s.width == 60 && s.At(20, 20) == kRed; }));
  // Transparent black where nothing was painted (on a display without a
  // compositor it shows black), never the white of an ordinary window.
  EXPECT_EQ(s.At(50, 35) & 0x00ffffffu, 0u);
  FlushRenderCommands(&w);
}

// The pre-render thread's commands run only when the test pumps them:
// the window is on the display before any frame of it exists.
class WindowSurfaceFirstFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    SurfaceWindow::Register();
  }
  void SetUp() override { ASSERT_EQ(JxTestStartPreRender(true), 0); }
  void TearDown() override { Jx_PreRenderManager::GetManager()->Stop(); }
};

// Until its first frame a new window shows its form's background, never
// pixels nobody painted.
TEST_F(WindowSurfaceFirstFrame, ANewWindowShowsItsFormsBackgroundBeforeItsFirstFrame) {
  constexpr uint32_t kForm = 0xff336699u;
  SurfaceWindow w(120, 80, false, false);
  ASSERT_NE(w.m_hWnd, nullptr);
  w.AddBox({0, 0, 120, 80}, kForm);
  w.AddBox({10, 10, 40, 40}, kRed);
  w.m_Surface.MakeBackendContext(&w, w.m_hWnd, 0, 120, 80, 1);
  JxPortShowWindow(w.m_hWnd, JX_SW_SHOW);
  Screen s;
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [&w](const Screen& s) { return s.width == 120 && w.m_nPaints.load() > 0; }));
  int other = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) other += s.At(x, y) != kForm;
  EXPECT_EQ(other, 0) << "the first paint shows the form's background whole";
  EXPECT_EQ(w.Shown(20, 20), 0u) << "no frame yet";

  JxTestPumpPreRender();
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) { return s.At(20, 20) == kRed; }));
  EXPECT_EQ(s.At(80, 60), kForm);
  JxTestPumpPreRender();
}

}  // namespace
