// Nested message loops, virtual windows and reference-counted disabling on
// the headless back end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window/jx_virtualwindow.h"
#include "window/jx_window.h"

namespace {

std::vector<std::string> g_log;

// A window that runs a step for each private message 5000-5999 and counts
// the clicks it gets.
class StepWindow : public Jx_Window {
 public:
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id >= 5000 && id < 6000) {
      p1.Clear();
      p2.Clear();
      if (step) step(id);
      return 0;
    }
    return Jx_Window::WindowMessageProc(id, p1, p2);
  }
  int64_t OnLButtonDown(uint64_t wParam, int64_t lParam) JX_REQUIRES(g_UiThread) override {
    ++clicks;
    return Jx_Window::OnLButtonDown(wParam, lParam);
  }
  void Post(uint32_t id) { ASSERT_EQ(PostWindowMessage(id, Jx_WndMsgParam(), Jx_WndMsgParam(), nullptr), 0); }
  std::function<void(uint32_t)> step;
  int clicks = 0;
};

class WindowModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    g_log.clear();
    w = new StepWindow;
    Jx_Object::AddRef(w);
    ASSERT_EQ(w->Create(0, 0, 0, 200, 100, nullptr, 0), 1);
  }
  void TearDown() override {
    w->Destroy();
    Jx_Object::Release(w);
    EXPECT_EQ(Jx_Window::GetLastModalWnd(), nullptr);
  }
  StepWindow* w = nullptr;
};

TEST_F(WindowModalTest, NestedLoopsEndInReverseOrderAndRestoreTheStatics) {
  const uint64_t vw1 = Jx_VirtualWindow::Create(), vw2 = Jx_VirtualWindow::Create();
  ASSERT_NE(vw1, 0u);
  ASSERT_NE(vw2, vw1);
  w->step = [&](uint32_t id) {
    if (id == 5001) {
      EXPECT_EQ(Jx_Window::GetLastModalWnd(), w);
      ++w->m_nStopCnt;
      w->Post(5002);
      w->DoModalLoop(static_cast<int64_t>(vw2));
      g_log.push_back("inner ended");
      EXPECT_EQ(Jx_Window::GetLastModalWnd(), w);
      EXPECT_EQ(w->m_nModalDepth, 1);
      // Released by the stop flag of its virtual window, not the count.
      w->StopModalLoop(static_cast<int64_t>(vw1));
    } else if (id == 5002) {
      EXPECT_EQ(w->m_nModalDepth, 2);
      w->StopModalLoop(static_cast<int64_t>(vw2));
    }
  };
  w->m_nStopCnt = 1;
  w->Post(5001);
  EXPECT_EQ(w->DoModalLoop(static_cast<int64_t>(vw1)), 1);
  g_log.push_back("outer ended");
  EXPECT_EQ(g_log, (std::vector<std::string>{"inner ended", "outer ended"}));
  EXPECT_EQ(w->m_nModalDepth, 0);
  // Each virtual window serves one loop: both are gone.
  EXPECT_EQ(Jx_VirtualWindow::Lookup(static_cast<int64_t>(vw1)), nullptr);
  EXPECT_EQ(Jx_VirtualWindow::Lookup(static_cast<int64_t>(vw2)), nullptr);
}

TEST_F(WindowModalTest, LoopEndsAfterOneMessageWhenStoppedOrUncounted) {
  int handled = 0;
  w->step = [&](uint32_t) { ++handled; };
  // Stopped before it dispatched anything.
  const uint64_t vw = Jx_VirtualWindow::Create();
  w->m_nStopCnt = 1;
  w->StopModalLoop(static_cast<int64_t>(vw));
  w->Post(5010);
  w->Post(5011);
  w->DoModalLoop(static_cast<int64_t>(vw));
  EXPECT_EQ(handled, 1);
  // A stop count of 0, with a handle that names no virtual window.
  w->m_nStopCnt = 0;
  w->DoModalLoop(987654);
  EXPECT_EQ(handled, 2);
  // Closing a virtual window nobody blocked on frees it.
  const uint64_t unused = Jx_VirtualWindow::Create();
  Jx_VirtualWindow* v = Jx_VirtualWindow::Lookup(static_cast<int64_t>(unused));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Jx_Object::GetRefCount(v), 1);
  Jx_VirtualWindow::Remove(static_cast<int64_t>(unused));
  EXPECT_EQ(Jx_VirtualWindow::Lookup(static_cast<int64_t>(unused)), nullptr);
}

TEST_F(WindowModalTest, QuitInsideEitherLoopReachesTheOuterLoop) {
  // The blocking loop ends at once and passes the quit on.
  w->m_nStopCnt = 1;
  JxPortPostQuitMessage(5);
  w->DoModalLoop(0);
  EXPECT_EQ(w->m_nStopCnt, 0);
  Jx_PortMsg msg;
  ASSERT_EQ(JxPortGetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 5u);

  // The modal window's loop keeps running until its window is gone, then
  // passes the quit on. Meanwhile the parent is disabled: a click on it is
  // dropped, and a click on the modal window's child is delivered.
  auto* modal = new StepWindow;
  Jx_Object::AddRef(modal);
  ASSERT_EQ(modal->Create(JX_WS_POPUP, 10, 10, 80, 60, w->m_hWnd, 0), 1);
  auto* child = new StepWindow;
  Jx_Object::AddRef(child);
  ASSERT_EQ(child->Create(JX_WS_CHILD, 0, 0, 20, 20, modal->m_hWnd, 0), 1);
  static StepWindow* s_modal;
  s_modal = modal;
  JxPortPostMessage(w->m_hWnd, JX_WM_LBUTTONDOWN, 0, 0);
  JxPortPostMessage(child->m_hWnd, JX_WM_LBUTTONDOWN, 0, 0);
  JxPortPostQuitMessage(9);
  static bool s_parentDisabled;
  s_parentDisabled = false;
  const uint64_t timer = JxPortSetTimer(nullptr, 0, 10, [](JX_HWND, uint32_t, uint64_t id, uint32_t) {
    JxPortKillTimer(nullptr, id);
    s_parentDisabled = !JxPortIsWindowEnabled(s_modal->m_hParentWnd);
    s_modal->Destroy();
  });
  ASSERT_NE(timer, 0u);
  modal->m_nModalDepth = 0;
  EXPECT_EQ(modal->RunModalWindow(), 1);
  EXPECT_TRUE(s_parentDisabled);
  EXPECT_EQ(w->clicks, 0);
  EXPECT_EQ(child->clicks, 1);
  ASSERT_EQ(JxPortGetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 9u);
  // The modal window's end gave the parent back its input.
  EXPECT_TRUE(JxPortIsWindowEnabled(w->m_hWnd));
  Jx_Object::Release(child);
  Jx_Object::Release(modal);
}

TEST_F(WindowModalTest, DisablingIsCountedPerKind) {
  struct Step {
    int enable, useLock;
    bool enabledAfter;
  };
  const Step steps[] = {
      {0, 1, false}, {0, 1, false}, {1, 1, false},  // locked twice, unlocked once
      {0, 0, false}, {1, 1, false},                 // the disable count still holds it
      {1, 0, true},  {1, 0, true},                  // counts never go below 0
      {0, 0, false}, {1, 0, true},
  };
  for (const Step& s : steps) {
    w->SetEnableByRef(s.enable, nullptr, 1, s.useLock);
    EXPECT_EQ(JxPortIsWindowEnabled(w->m_hWnd), s.enabledAfter);
  }
  EXPECT_EQ(w->m_nLockCount, 0);
  EXPECT_EQ(w->m_nDisableCount, 0);
  // The except window is left alone.
  w->LockWindows(1, w, 1);
  EXPECT_TRUE(JxPortIsWindowEnabled(w->m_hWnd));
  w->LockWindows(1, nullptr, 1);
  EXPECT_FALSE(JxPortIsWindowEnabled(w->m_hWnd));
  w->LockWindows(0, nullptr, 1);
  EXPECT_TRUE(JxPortIsWindowEnabled(w->m_hWnd));
}

}  // namespace
