// The message loop of the GUI tests and what they share around it: runs
// messages until a condition holds, reads back what the display shows,
// counts a window's paints, and keeps the toolkit back end and the
// pre-render thread running for each test.
#ifndef TESTS_WINDOW_GUI_LOOP_H
#define TESTS_WINDOW_GUI_LOOP_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/test_hang_limit.h"
#include "common/test_prerender.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "window/jx_window.h"

// Runs the window's messages until `done` holds. A timer keeps the loop
// turning while the pre-render thread catches up; the bound only stops a
// broken run.
template <class Done>
bool RunUntil(JX_HWND hwnd, Done done) {
  JxPortSetTimer(hwnd, 1, 20, nullptr);
  Jx_PortMsg m;
  bool ok = done();
  for (const JxTestHangLimit limit; !limit.Passed() && !ok && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    JxPortDispatchMessage(&m);
    ok = done();
  }
  JxPortKillTimer(hwnd, 1);
  return ok;
}

// A window's pixels as the X server holds them.
struct Screen {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] | 0xff000000u; }
};

// Runs the window's messages until the display shows what `wanted`
// accepts; `screen` holds the last picture read back.
template <class Wanted>
bool WaitForScreen(JX_HWND hwnd, Screen* screen, Wanted wanted) {
  return RunUntil(hwnd, [&] {
    JxPortFlushWindows();
    return JxPortCaptureWindow(hwnd, &screen->pixels, &screen->width, &screen->height) && wanted(*screen);
  });
}

// A framework window that counts its paints: the display shows it, and
// input reaches it, from the first on.
class PaintedWindow : public Jx_Window {
 public:
  int64_t OnPaintWnd() JX_REQUIRES(g_UiThread) override {
    ++m_nPaints;
    return Jx_Window::OnPaintWnd();
  }
  // Runs the thread's messages until the window has painted once. The
  // paint runs inside the toolkit's turn within a wait for a message, and
  // that wait goes on while no message follows: the timer of RunUntil
  // brings one, so that the loop sees the paint.
  void WaitForFirstPaint() {
    EXPECT_TRUE(RunUntil(m_hWnd, [this] { return m_nPaints > 0; })) << "no first paint";
  }
  int m_nPaints = 0;
};

// The toolkit back end, and the pre-render thread started for each test
// and stopped after it.
class GuiPreRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = Jx_PreRenderManager::GetManager();
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  void TearDown() override { manager->Stop(); }

  Jx_PreRenderManager* manager = nullptr;
};

// ... and one shown window of type `W` (a PaintedWindow), destroyed after
// the test unless the test did.
template <class W>
class GuiWindowTest : public GuiPreRenderTest {
 protected:
  // Makes the window at (30, 40), `width` x 120, shows it and returns
  // after its first paint.
  void OpenWindow(int width) {
    window = new W;
    Jx_Object::AddRef(window);
    ASSERT_EQ(window->Create(0x1, 30, 40, width, 120, nullptr, 1), 1);
    window->SetVisible(1);
    window->WaitForFirstPaint();
  }
  void TearDown() override {
    if (window && !window->m_bDestroying) window->Destroy();
    Jx_Object::Release(window);
    GuiPreRenderTest::TearDown();
  }

  W* window = nullptr;
};

#endif  // TESTS_WINDOW_GUI_LOOP_H
