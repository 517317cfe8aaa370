// Touch events of the toolkit reach a window registered for touch as one
// WM_TOUCH per dispatch, points in hundredths of a screen pixel. The
// display has no touch device: the test hands the toolkit touch events
// itself, through its own event dispatch.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "port/jx_port_touch.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"

namespace {

int64_t Proc(JX_HWND h, uint32_t msg, uint64_t w, int64_t l) { return JxPortDefWindowProc(h, msg, w, l); }

// Builds one touch event in root coordinates and hands it to GTK at once, on the calling thread.
// The finger number is only an identity for the sequence pointer, which points at nothing.
void Send(GdkWindow* window, GdkEventType type, uintptr_t finger, double x, double y) {
  GdkEvent* e = gdk_event_new(type);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  e->touch.window = GDK_WINDOW(g_object_ref(window));
  e->touch.sequence = reinterpret_cast<GdkEventSequence*>(finger);
  e->touch.x_root = x;
  e->touch.y_root = y;
  e->touch.time = 42;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window)))
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

TEST(PortTouchGui, ToolkitTouchEventsBecomeTouchMessages) {
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  Jx_PortWndClass cls;
  cls.name = u"PortTouchGuiTest";
  cls.proc = Proc;
  ASSERT_TRUE(JxPortRegisterClass(cls));
  JX_HWND hwnd = JxPortCreateWindow(0, u"PortTouchGuiTest", u"touch", 0, 20, 20, 100, 100, nullptr);
  ASSERT_NE(hwnd, nullptr);
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  // The GdkWindow fetched below exists only once the widget is realized.
  JxPortFlushWindows();
  auto* widget = static_cast<GtkWidget*>(JxPortWndToolkitWindow(hwnd));
  ASSERT_NE(widget, nullptr);
  GdkWindow* window = gtk_widget_get_window(widget);
  ASSERT_NE(window, nullptr);

  // Not registered: nothing comes.
  Send(window, GDK_TOUCH_BEGIN, 9, 1, 1);
  // Finger 9 also ends its touch here. Had either event been queued, the counts and ids checked at
  // the end would differ.
  Send(window, GDK_TOUCH_END, 9, 1, 1);
  ASSERT_TRUE(JxPortRegisterTouchWindow(hwnd, 0));
  // All three events are sent before the message loop runs, so they gather into a single message.
  Send(window, GDK_TOUCH_BEGIN, 1, 30.5, 40.25);
  Send(window, GDK_TOUCH_BEGIN, 2, 60, 70);
  Send(window, GDK_TOUCH_UPDATE, 1, 31, 41);
  Jx_PortMsg m;
  std::vector<std::vector<Jx_PortTouchInput>> got;
  while (got.empty() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) {
    // Other messages of the new window may come first; they are dispatched as usual until the
    // touch message turns up.
    if (m.message != JX_WM_TOUCH) {
      JxPortDispatchMessage(&m);
      continue;
    }
    // wParam carries the number of points and lParam the handle to them; the handle is closed once
    // the points are copied out.
    std::vector<Jx_PortTouchInput> points(m.wParam);
    ASSERT_TRUE(JxPortGetTouchInputInfo(static_cast<uint64_t>(m.lParam), static_cast<uint32_t>(m.wParam), points.data()));
    EXPECT_TRUE(JxPortCloseTouchInputHandle(static_cast<uint64_t>(m.lParam)));
    got.push_back(points);
  }
  ASSERT_EQ(got.size(), 1u);
  // Three points from two fingers: the later move of finger 1 is kept as its own point and not
  // merged into its first touch.
  ASSERT_EQ(got[0].size(), 3u);
  struct Want {
    uint32_t id, flags;
    int32_t x, y;
  };
  // Hundredths of a pixel: 30.5 becomes 3050 and 40.25 becomes 4025, so fractions of a pixel
  // survive.
  const Want want[] = {{1, JX_TOUCHEVENTF_DOWN, 3050, 4025}, {2, JX_TOUCHEVENTF_DOWN, 6000, 7000},
                       {1, JX_TOUCHEVENTF_MOVE, 3100, 4100}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[0][i].id, want[i].id) << i;
    // Only the low three bits are compared; other flags may be set as well.
    EXPECT_EQ(got[0][i].flags & 7u, want[i].flags) << i;
    EXPECT_EQ(got[0][i].x, want[i].x) << i;
    EXPECT_EQ(got[0][i].y, want[i].y) << i;
  }
  JxPortDestroyWindow(hwnd);
}

}  // namespace
