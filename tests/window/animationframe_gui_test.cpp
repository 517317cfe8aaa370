// Animation frames on the toolkit: a script that asks for the next frame
// in every frame callback gets one frame per frame of the display (the
// window's frame clock), not one per render pass.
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

}  // namespace
