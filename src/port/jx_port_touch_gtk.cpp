// Touch events of the toolkit's windows as touch messages: each finger (an
// event sequence) gets a small id while it touches; the points of one
// dispatch of the main loop are posted together.
#include <algorithm>
#include <map>
#include <vector>

#include "port/jx_port_display.h"
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_touch.h"

namespace {

struct Pending {
  std::vector<Jx_PortTouchInput> points;
  guint idle = 0;
};
// Toolkit thread only.
std::map<JX_HWND, Pending> g_pending;
std::map<GdkEventSequence*, uint32_t> g_ids;

uint32_t IdOf(GdkEventSequence* seq, bool begin) {
  auto it = g_ids.find(seq);
  if (it != g_ids.end()) return it->second;
  if (!begin) return 0;
  // The lowest id no finger uses (ids come back when fingers lift).
  uint32_t id = 1;
  while (std::any_of(g_ids.begin(), g_ids.end(), [id](const auto& e) { return e.second == id; })) ++id;
  g_ids[seq] = id;
  return id;
}

gboolean Flush(gpointer data) {
  auto hwnd = static_cast<JX_HWND>(data);
  auto it = g_pending.find(hwnd);
  if (it == g_pending.end()) return G_SOURCE_REMOVE;
  std::vector<Jx_PortTouchInput> points = std::move(it->second.points);
  g_pending.erase(it);
  JxPortPostTouchInput(hwnd, points.data(), static_cast<int>(points.size()));
  return G_SOURCE_REMOVE;
}

gboolean OnTouch(GtkWidget*, GdkEventTouch* e, gpointer data) {
  auto hwnd = static_cast<JX_HWND>(data);
  if (!JxPortIsTouchWindow(hwnd)) return FALSE;
  Jx_PortTouchInput p;
  const bool begin = e->type == GDK_TOUCH_BEGIN;
  p.id = IdOf(e->sequence, begin);
  if (!p.id) return TRUE;
  switch (e->type) {
    case GDK_TOUCH_BEGIN: p.flags = JX_TOUCHEVENTF_DOWN; break;
    case GDK_TOUCH_UPDATE: p.flags = JX_TOUCHEVENTF_MOVE; break;
    default: p.flags = JX_TOUCHEVENTF_UP; break;
  }
  if (e->emulating_pointer) p.flags |= JX_TOUCHEVENTF_PRIMARY;
  if (p.flags & JX_TOUCHEVENTF_UP) g_ids.erase(e->sequence);
  // Hundredths of a CSS pixel.
  p.x = static_cast<int32_t>(e->x_root * 100 / JxPortCssScale());
  p.y = static_cast<int32_t>(e->y_root * 100 / JxPortCssScale());
  p.time = e->time;
  Pending& pending = g_pending[hwnd];
  if (static_cast<int>(pending.points.size()) < JX_PORT_MAX_TOUCH_POINTS) pending.points.push_back(p);
  if (!pending.idle) pending.idle = g_idle_add(Flush, hwnd);
  return TRUE;
}

}  // namespace

void JxPortGtkConnectTouch(GtkWidget* widget, JX_HWND hwnd) {
  gtk_widget_add_events(widget, GDK_TOUCH_MASK);
  g_signal_connect(widget, "touch-event", G_CALLBACK(OnTouch), hwnd);
}
