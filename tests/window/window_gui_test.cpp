// A framework window on the toolkit: created, shown, moved, resized,
// closed by the user's close box and destroyed, its messages recorded.
#include <gtest/gtest.h>

#include <vector>

#include "gui_loop.h"
#include "window/jx_window.h"

namespace {

class PaintCountingWindow : public Jx_Window {
 public:
  int64_t OnPaintWnd() override {
    ++paints;
    return 0;
  }
  int paints = 0;
};

TEST(WindowGui, LifeCycleOnTheToolkit) {
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  auto* w = new PaintCountingWindow;
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0x1, 30, 40, 120, 80, nullptr, 1), 1);
  EXPECT_EQ(Jx_Window::GetWindowObject(w->m_hWnd), w);
  EXPECT_EQ(w->SetVisible(1), 1);
  EXPECT_EQ(w->IsVisible(), 1);
  // The first paint comes from the display, inside the toolkit's turn of
  // a wait for a message: a timer brings the message that ends the wait.
  EXPECT_TRUE(RunUntil(w->m_hWnd, [w] { return w->paints > 0; }));

  EXPECT_EQ(w->MoveWindow(60, 70), 1);
  EXPECT_EQ(w->ResizeWindow(150, 90), 1);
  Jx_PortWndRect r;
  w->GetWindowRect(&r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 210);
  EXPECT_EQ(r.bottom, 160);
  EXPECT_EQ(w->SetCursor(32649), static_cast<uint32_t>(JX_IDC_ARROW));

  // The close box: without a script handle the window closes at once and
  // destroys itself through its own private message; the main frame's
  // destruction ends the loop.
  w->m_bMainFrame = 1;
  JX_HWND hwnd = w->m_hWnd;
  ASSERT_TRUE(JxPortPostMessage(hwnd, JX_WM_CLOSE, 0, 0));
  Jx_PortMsg m;
  int got;
  while ((got = JxPortGetMessage(&m, nullptr, 0, 0)) > 0) JxPortDispatchMessage(&m);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(JxPortIsWindow(hwnd));
  EXPECT_EQ(w->m_bDestroying, 1);
  Jx_Object::Release(w);
}

}  // namespace
