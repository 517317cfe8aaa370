// Child windows on a real display: a hosted component's window lies above
// its form's painted surface, is shaped by its region, gets its own input
// and the keyboard, and the form takes the keyboard back on a click.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

#include "port/jx_port_window.h"
#include "port_gui_loop.h"

namespace {

constexpr uint32_t kForm = 0xFF2080C0, kChild = 0xFFE04010;
std::vector<Jx_PortMsg> g_seen;

int64_t Proc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  Jx_PortMsg m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  g_seen.push_back(m);
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

bool SeenFor(JX_HWND hwnd, uint32_t msg, int64_t lParam) {
  for (auto& m : g_seen)
    if (m.hwnd == hwnd && m.message == msg && m.lParam == lParam) return true;
  return false;
}

GdkWindow* ToolkitWindowOf(const char* title) {
  GdkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = gtk_widget_get_window(GTK_WIDGET(l->data));
  g_list_free(tops);
  return found;
}

struct Probe {
  int x, y;
  uint32_t colour;
};

// The form's pixels at the probes, as the display shows them.
bool Shows(JX_HWND form, const std::vector<Probe>& probes) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!JxPortCaptureWindow(form, &pixels, &w, &h) || w != 200 || h != 150) return false;
  for (const Probe& p : probes)
    if (pixels[static_cast<size_t>(p.y) * w + p.x] != p.colour) return false;
  return true;
}

TEST(PortChildWindowGui, PlacedShapedGivenInputAndFocus) {
  setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  Jx_PortWndClass form;
  form.name = u"ChildGuiForm";
  form.proc = Proc;
  form.hasBackground = true;
  form.background = kForm;
  ASSERT_TRUE(JxPortRegisterClass(form));
  Jx_PortWndClass child = form;
  child.name = u"ChildGuiChild";
  child.background = kChild;
  ASSERT_TRUE(JxPortRegisterClass(child));

  JX_HWND top = JxPortCreateWindow(0, u"ChildGuiForm", u"child gui test", 0, 40, 40, 200, 150, nullptr);
  ASSERT_NE(top, nullptr);
  JX_HWND inner = JxPortCreateWindow(0, u"ChildGuiChild", u"", JX_WS_CHILD | JX_WS_VISIBLE, 20, 30, 60, 40, top);
  ASSERT_NE(inner, nullptr);
  JxPortShowWindow(top, JX_SW_SHOW);

  // Placed in the form's client coordinates, over the form's own picture.
  const std::vector<Probe> placed = {{10, 10, kForm}, {25, 35, kChild}, {75, 65, kChild}, {85, 35, kForm}};
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, placed); }));

  // Moved and resized; the form does not grow with its children.
  ASSERT_TRUE(JxPortMoveWindow(inner, 100, 50, 120, 40, true));
  const std::vector<Probe> moved = {{25, 35, kForm}, {110, 60, kChild}, {199, 80, kChild}};
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, moved); }));
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(top, &r));
  EXPECT_EQ(r.right - r.left, 200);

  // The region clips it (a container scrolled over part of it); giving it
  // back shows all of it; hiding shows the form again.
  const Jx_PortWndRect left[] = {{0, 0, 30, 40}};
  ASSERT_TRUE(JxPortSetWindowRgn(inner, left, 1));
  const std::vector<Probe> clipped = {{110, 60, kChild}, {150, 60, kForm}};
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, clipped); }));
  ASSERT_TRUE(JxPortSetWindowRgn(inner, nullptr, 0));
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, moved); }));
  JxPortShowWindow(inner, JX_SW_HIDE);
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, {{110, 60, kForm}}); }));
  JxPortShowWindow(inner, JX_SW_SHOWNOACTIVATE);
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return Shows(top, moved); }));

  // A press inside reaches the child in its own coordinates; one outside
  // reaches the form.
  GdkWindow* native = ToolkitWindowOf("child gui test");
  ASSERT_NE(native, nullptr);
  g_seen.clear();
  ASSERT_TRUE(gdk_test_simulate_button(native, 110, 60, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
  ASSERT_TRUE(gdk_test_simulate_button(native, 110, 60, 1, GdkModifierType(0), GDK_BUTTON_RELEASE));
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return SeenFor(inner, JX_WM_LBUTTONDOWN, 10 | (10 << 16)); }));
  EXPECT_FALSE(SeenFor(top, JX_WM_LBUTTONDOWN, 110 | (60 << 16)));

  // The child takes the keyboard: keys typed into the form reach it.
  JxPortSetFocus(inner);
  EXPECT_EQ(JxPortGetFocus(), inner);
  g_seen.clear();
  ASSERT_TRUE(gdk_test_simulate_key(native, 5, 5, GDK_KEY_b, GdkModifierType(0), GDK_KEY_PRESS));
  ASSERT_TRUE(JxPortRunUntil(top, [&] {
    for (auto& m : g_seen)
      if (m.message == JX_WM_CHAR && m.wParam == 'b') return m.hwnd == inner;
    return false;
  }));

  // A press on the form's own area takes the keyboard back.
  g_seen.clear();
  ASSERT_TRUE(gdk_test_simulate_button(native, 10, 10, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
  ASSERT_TRUE(gdk_test_simulate_button(native, 10, 10, 1, GdkModifierType(0), GDK_BUTTON_RELEASE));
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return SeenFor(top, JX_WM_LBUTTONDOWN, 10 | (10 << 16)); }));
  EXPECT_EQ(JxPortGetFocus(), top);
  EXPECT_TRUE(SeenFor(inner, JX_WM_KILLFOCUS, 0));
  g_seen.clear();
  ASSERT_TRUE(gdk_test_simulate_key(native, 5, 5, GDK_KEY_c, GdkModifierType(0), GDK_KEY_PRESS));
  ASSERT_TRUE(JxPortRunUntil(top, [&] {
    for (auto& m : g_seen)
      if (m.message == JX_WM_CHAR && m.wParam == 'c') return m.hwnd == top;
    return false;
  }));

  // A foreign client could embed into the child's own display window.
  EXPECT_NE(JxPortGetForeignWindowId(inner), 0u);
  EXPECT_NE(JxPortGetForeignWindowId(inner), JxPortGetForeignWindowId(top));

  // The child goes with its form.
  ASSERT_TRUE(JxPortDestroyWindow(top));
  EXPECT_FALSE(JxPortIsWindow(inner));
}

}  // namespace
