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

  // The window grows: the back buffer follows and the whole scene shows.
  JxPortMoveWindow(w.m_hWnd, 40, 40, 160, 100, true);
  w.m_Surface.ResizeWindowDrawBuffer(&w, 160, 100);
  ASSERT_TRUE(WaitForScreen(w.m_hWnd, &s, [](const Screen& s) {
    return s.width == 160 && s.height == 100 && s.At(140, 80) == kGreen;
  }));
  EXPECT_EQ(s.At(35, 35), kBlue);
  EXPECT_GE(w.m_nPaints.load(), 1);  // the display's own paints went through the window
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

}  // namespace
