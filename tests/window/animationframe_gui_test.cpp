// Animation frames on the toolkit: a script that asks for the next frame
// in every frame callback gets one frame per frame of the display (the
// window's frame clock), not one per render pass; also while another
// window covers it. A minimised window runs none until it is shown again.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <v8.h>

#include "common/test_isolate.h"
#include "gui_loop.h"
#include "port/jx_port_window_backend.h"
#include "window/jx_window.h"

namespace {

PaintedWindow* g_Window = nullptr;

class AnimationFrameGui : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    JxTestScriptSuite::SetUpTestSuite();
  }
  void SetUp() override {
    ASSERT_EQ(JxTestStartPreRender(false), 0);
    EnterIsolate();
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_Isolate);
    // ask(f): the window's animation frame for f, as script asks for one.
    global->Set(m_Isolate, "ask",
                v8::FunctionTemplate::New(m_Isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                  g_Window->RequestAnimationFrame(info[0]);
                }));
    EnterContext(global);
    g_Window = new PaintedWindow;
    Jx_Object::AddRef(g_Window);
    ASSERT_EQ(g_Window->Create(0, 40, 40, 200, 120, nullptr, 1), 1);
    g_Window->ShowWindow(JX_SW_SHOW);
    g_Window->WaitForFirstPaint();
  }
  void TearDown() override {
    g_Window->Destroy();
    Jx_Object::Release(g_Window);
    g_Window = nullptr;
    LeaveScript();
    Jx_PreRenderManager::GetManager()->Stop();
  }
  int Int(const char* source) { return Run(source)->Int32Value(m_Context).FromJust(); }
};

TEST_F(AnimationFrameGui, AFrameLoopRunsOncePerFrameOfTheDisplay) {
  auto* top = static_cast<GtkWidget*>(JxPortWndToolkitWindow(g_Window->m_hWnd));
  GdkFrameClock* clock = top ? gtk_widget_get_frame_clock(top) : nullptr;
  ASSERT_NE(clock, nullptr);
  Run("var n = 0, stamps = []; function f(t) { ++n; stamps.push(t); ask(f); } ask(f);");
  // Counted from the first frame on: the wait for it may span any number
  // of the clock's frames.
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [this] { return Int("n") >= 1; }));
  const gint64 firstTick = gdk_frame_clock_get_frame_counter(clock);
  const int first = Int("n");
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [this, first] { return Int("n") >= first + 30; }));
  const gint64 ticks = gdk_frame_clock_get_frame_counter(clock) - firstTick;
  const int frames = Int("n") - first;
  // Each frame waits for a frame of the clock after the render pass before
  // it; unpaced, a frame followed every render pass, many to a tick.
  EXPECT_LE(frames, ticks + 1) << frames << " frames in " << ticks << " frames of the clock";
  EXPECT_EQ(Int("stamps.filter(function(t, i) { return i > 0 && t < stamps[i - 1]; }).length"), 0)
      << "the time stamps never go back";
}

// A window over the whole test window: the display still draws it, so
// its frames keep the clock's pace rather than a fallback's.
TEST_F(AnimationFrameGui, ACoveredWindowKeepsTheClocksPace) {
  auto* top = static_cast<GtkWidget*>(JxPortWndToolkitWindow(g_Window->m_hWnd));
  GdkFrameClock* clock = top ? gtk_widget_get_frame_clock(top) : nullptr;
  ASSERT_NE(clock, nullptr);
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(cover), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(cover), 400, 300);
  gtk_widget_show(cover);
  Run("var n = 0; function f(t) { ++n; ask(f); } ask(f);");
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [this] { return Int("n") >= 1; }));
  const gint64 firstTick = gdk_frame_clock_get_frame_counter(clock);
  const gint64 start = g_get_monotonic_time();
  const int first = Int("n");
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [this, first] { return Int("n") >= first + 30; }));
  const double seconds = double(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
  const gint64 ticks = gdk_frame_clock_get_frame_counter(clock) - firstTick;
  gtk_widget_destroy(cover);
  EXPECT_LE(Int("n") - first, ticks + 1);
  // A clock the covered window no longer heard would leave the frames to
  // the silent-clock fallback, four a second.
  EXPECT_LT(seconds, 30 / 8.0) << "30 frames in " << seconds << " s";
}

TEST_F(AnimationFrameGui, AMinimisedWindowRunsNoFramesUntilShownAgain) {
  Run("var n = 0; function f(t) { ++n; ask(f); } ask(f);");
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [this] { return Int("n") >= 3; }));
  g_Window->ShowWindow(JX_SW_MINIMIZE);
  // A frame already on its way may still run; then none, and the repaint
  // tick, which has nothing to draw for the frames, stops.
  ASSERT_TRUE(RunUntil(g_Window->m_hWnd, [] { return g_Window->m_bFrameAwaited == Jx_Window::kFrameHeld; }));
  const int held = Int("n");
  const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  RunUntil(g_Window->m_hWnd, [until] { return g_get_monotonic_time() >= until; });
  EXPECT_EQ(Int("n"), held) << "frames ran while the window was minimised";
  EXPECT_TRUE(RunUntil(g_Window->m_hWnd, [] { return g_Window->m_nRepaintTick.load() == Jx_Window::kTickStopped; }));

  g_Window->ShowWindow(JX_SW_RESTORE);
  EXPECT_TRUE(RunUntil(g_Window->m_hWnd, [this, held] { return Int("n") >= held + 3; }));
}

}  // namespace
