#include "port/jx_port_display.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "basic/jx_xstring.h"

namespace {

Jx_PortWindowRectFn g_windowRect = nullptr;

// The stand-in display of tests: while it holds monitors, every monitor
// query answers from it instead of from GDK.
std::vector<Jx_PortStandInMonitor> g_standIn;

Jx_PortStandInMonitor* StandIn(JX_HMONITOR m) {
  for (Jx_PortStandInMonitor& s : g_standIn)
    if (reinterpret_cast<JX_HMONITOR>(&s) == m) return &s;
  return nullptr;
}

GdkDisplay* CurrentDisplay() {
  GdkDisplay* d = gdk_display_get_default();
  if (d) return d;
  static bool tried = false;
  if (!tried) {
    tried = true;
    gtk_init_check(nullptr, nullptr);
  }
  return gdk_display_get_default();
}

GdkMonitor* ToGdk(JX_HMONITOR m) { return reinterpret_cast<GdkMonitor*>(m); }
JX_HMONITOR FromGdk(GdkMonitor* m) { return reinterpret_cast<JX_HMONITOR>(m); }

// The resolution as the toolkit first answered it (0: not read yet).
std::atomic<double> g_resolution{0};

double Resolution() {
  double dpi = g_resolution.load(std::memory_order_acquire);
  if (dpi > 0) return dpi;
  GdkDisplay* d = CurrentDisplay();
  GdkScreen* screen = d ? gdk_display_get_default_screen(d) : nullptr;
  // Without a display the answer is not kept: one may open later.
  if (!screen) return 96;
  // The toolkit's settings hand the desktop's resolution to the screen when
  // they are made.
  gtk_settings_get_for_screen(screen);
  const double read = gdk_screen_get_resolution(screen);
  dpi = read > 0 && std::isfinite(read) ? read : 96;
  // A resolution far outside what screens have would make windows of no or
  // of enormous size.
  dpi = std::clamp(dpi, 24.0, 960.0);
  g_resolution.store(dpi, std::memory_order_release);
  return dpi;
}

// A toolkit rectangle in CSS pixels.
Jx_PortRect ToRect(const GdkRectangle& r) {
  return {JxPortToolkitLengthToCss(r.x), JxPortToolkitLengthToCss(r.y), JxPortToolkitLengthToCss(r.x + r.width),
          JxPortToolkitLengthToCss(r.y + r.height)};
}

bool IsCurrent(GdkDisplay* d, GdkMonitor* m) {
  int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; ++i)
    if (gdk_display_get_monitor(d, i) == m) return true;
  return false;
}

// The work area of each monitor as GDK last answered it. GDK asks the
// display server on every read (three round trips with no window manager,
// more with one), and windows read it on every size change. The answer
// changes only when the monitors do, when the window manager or the root
// window's work-area properties do, or while one of this process's windows
// is full screen (GDK then answers the whole monitor): the cache is dropped
// on the first ones and not used during the last.
struct WorkAreaCache {
  GdkDisplay* display = nullptr;  // the display whose changes are watched
  std::vector<std::pair<GdkMonitor*, GdkRectangle>> areas;
};
WorkAreaCache g_workAreas;

void DropWorkAreas() { g_workAreas.areas.clear(); }

void WatchMonitor(GdkMonitor* m) {
  // Geometry, scale and work area all come through here.
  g_signal_connect(m, "notify", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { DropWorkAreas(); }), nullptr);
}

#ifdef GDK_WINDOWING_X11
bool IsWorkAreaAtom(GdkDisplay* d, Atom atom) {
  // Names GDK already knows come from its table; a new one costs one round
  // trip once, on a change of the root's properties, never on a read.
  const char* name = gdk_x11_get_xatom_name_for_display(d, atom);
  if (!name) return true;
  static const char* const kExact[] = {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED",
                                       "_NET_SUPPORTING_WM_CHECK"};
  for (const char* k : kExact)
    if (std::strcmp(name, k) == 0) return true;
  return std::strncmp(name, "_GTK_WORKAREAS", 14) == 0;
}

GdkFilterReturn RootPropertyFilter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const XEvent* e = static_cast<const XEvent*>(xevent);
  if (e->type == PropertyNotify && g_workAreas.display && IsWorkAreaAtom(g_workAreas.display, e->xproperty.atom))
    DropWorkAreas();
  return GDK_FILTER_CONTINUE;
}

struct PendingRootChanges {
  Window root;
  std::vector<Atom> atoms;
};

Bool NoteRootChange(Display*, XEvent* e, XPointer arg) {
  auto* pending = reinterpret_cast<PendingRootChanges*>(arg);
  if (e->type == PropertyNotify && e->xproperty.window == pending->root) pending->atoms.push_back(e->xproperty.atom);
  return False;  // look only: GDK's loop takes the events as before
}

// Changes the server has already sent but GDK's loop has not taken yet: a
// read right after another client changed the work area sees the change.
void DropOnQueuedRootChanges(GdkDisplay* d) {
  if (!GDK_IS_X11_DISPLAY(d)) return;
  PendingRootChanges pending{GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_display_get_default_screen(d))), {}};
  XEvent unused;
  XCheckIfEvent(GDK_DISPLAY_XDISPLAY(d), &unused, NoteRootChange, reinterpret_cast<XPointer>(&pending));
  for (Atom a : pending.atoms)
    if (IsWorkAreaAtom(d, a)) {
      DropWorkAreas();
      return;
    }
}
#endif

// Starts watching what the work areas depend on; false when they cannot be
// watched (then every read asks GDK).
bool WatchWorkAreas(GdkDisplay* d) {
  if (g_workAreas.display) return g_workAreas.display == d;
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(d)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(d);
  GdkWindow* root = gdk_screen_get_root_window(screen);
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  // GDK does not ask for the root's property changes; ask for them on top of
  // what it selected (a selection replaces this client's whole mask).
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(x, GDK_WINDOW_XID(root), &attrs)) return false;
  XSelectInput(x, GDK_WINDOW_XID(root), attrs.your_event_mask | PropertyChangeMask);
  gdk_window_add_filter(root, RootPropertyFilter, nullptr);
  auto monitorsChanged = +[](GdkDisplay*, GdkMonitor* m, gpointer) {
    DropWorkAreas();
    if (m) WatchMonitor(m);
  };
  g_signal_connect(d, "monitor-added", G_CALLBACK(monitorsChanged), nullptr);
  g_signal_connect(d, "monitor-removed",
                   G_CALLBACK(+[](GdkDisplay*, GdkMonitor*, gpointer) { DropWorkAreas(); }), nullptr);
  g_signal_connect(d, "closed", G_CALLBACK(+[](GdkDisplay*, gboolean, gpointer) {
                     DropWorkAreas();
                     g_workAreas.display = nullptr;
                   }),
                   nullptr);
  auto screenChanged = +[](GdkScreen*, gpointer) { DropWorkAreas(); };
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(screenChanged), nullptr);
  g_signal_connect(screen, "size-changed", G_CALLBACK(screenChanged), nullptr);
  // A window manager that goes away takes its work area along; GDK tells
  // when it sees its check window destroyed.
  if (g_signal_lookup("window-manager-changed", G_OBJECT_TYPE(screen)))
    g_signal_connect(screen, "window-manager-changed", G_CALLBACK(screenChanged), nullptr);
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) WatchMonitor(gdk_display_get_monitor(d, i));
  g_workAreas.display = d;
  return true;
#else
  return false;
#endif
}

bool AnyFullscreen(GdkDisplay* d) {
  GList* toplevels = gdk_screen_get_toplevel_windows(gdk_display_get_default_screen(d));
  bool any = false;
  for (GList* l = toplevels; l && !any; l = l->next)
    any = (gdk_window_get_state(GDK_WINDOW(l->data)) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  g_list_free(toplevels);
  return any;
}

GdkRectangle WorkArea(GdkDisplay* d, GdkMonitor* m) {
  GdkRectangle r;
  if (!WatchWorkAreas(d) || AnyFullscreen(d)) {
    gdk_monitor_get_workarea(m, &r);
    return r;
  }
#ifdef GDK_WINDOWING_X11
  DropOnQueuedRootChanges(d);
#endif
  for (const auto& [monitor, area] : g_workAreas.areas)
    if (monitor == m) return area;
  gdk_monitor_get_workarea(m, &r);
  g_workAreas.areas.emplace_back(m, r);
  return r;
}

long long DistanceSquared(const Jx_PortRect& r, int x, int y) {
  long long dx = x < r.left ? r.left - x : (x >= r.right ? x - r.right + 1 : 0);
  long long dy = y < r.top ? r.top - y : (y >= r.bottom ? y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

bool JxPortDisplayAvailable() { return CurrentDisplay() != nullptr; }

int JxPortGetMonitorCount() {
  if (!g_standIn.empty()) return static_cast<int>(g_standIn.size());
  GdkDisplay* d = CurrentDisplay();
  return d ? gdk_display_get_n_monitors(d) : 0;
}

JX_HMONITOR JxPortGetMonitor(int index) {
  if (!g_standIn.empty())
    return index >= 0 && index < static_cast<int>(g_standIn.size()) ? reinterpret_cast<JX_HMONITOR>(&g_standIn[index])
                                                                     : nullptr;
  GdkDisplay* d = CurrentDisplay();
  if (!d || index < 0 || index >= gdk_display_get_n_monitors(d)) return nullptr;
  return FromGdk(gdk_display_get_monitor(d, index));
}

bool JxPortGetMonitorInfo(JX_HMONITOR monitor, Jx_PortRect* rect, Jx_PortRect* work, bool* primary) {
  if (!g_standIn.empty()) {
    const Jx_PortStandInMonitor* s = StandIn(monitor);
    if (!s) return false;
    if (rect) *rect = s->rect;
    if (work) *work = s->work;
    if (primary) *primary = s->primary;
    return true;
  }
  GdkDisplay* d = CurrentDisplay();
  if (!d || !monitor || !IsCurrent(d, ToGdk(monitor))) return false;
  GdkRectangle r;
  if (rect) {
    gdk_monitor_get_geometry(ToGdk(monitor), &r);
    *rect = ToRect(r);
  }
  if (work) *work = ToRect(WorkArea(d, ToGdk(monitor)));
  if (primary) {
    // Some X servers name no primary monitor: the first one counts as it then.
    GdkMonitor* p = gdk_display_get_primary_monitor(d);
    if (!p && gdk_display_get_n_monitors(d) > 0) p = gdk_display_get_monitor(d, 0);
    *primary = p == ToGdk(monitor);
  }
  return true;
}

JX_HMONITOR JxPortMonitorFromPoint(int x, int y) {
  if (!g_standIn.empty()) {
    JX_HMONITOR best = nullptr;
    long long bestDistance = LLONG_MAX;
    for (Jx_PortStandInMonitor& m : g_standIn) {
      long long dist = DistanceSquared(m.rect, x, y);
      if (dist < bestDistance) {
        bestDistance = dist;
        best = reinterpret_cast<JX_HMONITOR>(&m);
      }
    }
    return best;
  }
  GdkDisplay* d = CurrentDisplay();
  if (!d) return nullptr;
  GdkMonitor* best = nullptr;
  long long bestDistance = LLONG_MAX;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    long long dist = DistanceSquared(ToRect(r), x, y);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = m;
    }
  }
  return FromGdk(best);
}

void JxPortSetWindowRectResolver(Jx_PortWindowRectFn resolver) { g_windowRect = resolver; }

JX_HMONITOR JxPortMonitorFromWindow(void* window) {
  Jx_PortRect w;
  GdkDisplay* d = CurrentDisplay();
  if (!d || !window || !g_windowRect || !g_windowRect(window, &w)) return nullptr;
  GdkMonitor* best = nullptr;
  long long bestArea = 0;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    Jx_PortRect r = ToRect(g);
    long long cx = std::min(r.right, w.right) - std::max(r.left, w.left);
    long long cy = std::min(r.bottom, w.bottom) - std::max(r.top, w.top);
    if (cx > 0 && cy > 0 && cx * cy > bestArea) {
      bestArea = cx * cy;
      best = m;
    }
  }
  return FromGdk(best);
}

bool JxPortGetVirtualScreen(Jx_PortRect* rect) {
  const int n = JxPortGetMonitorCount();
  if (n == 0 || !rect) return false;
  Jx_PortRect all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < n; ++i) {
    Jx_PortRect r{};
    JxPortGetMonitorInfo(JxPortGetMonitor(i), &r, nullptr, nullptr);
    all.left = std::min(all.left, r.left);
    all.top = std::min(all.top, r.top);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  *rect = all;
  return true;
}

void JxPortSetDisplayStandIn(const Jx_PortStandInMonitor* monitors, int count) {
  g_standIn.assign(monitors, monitors + (monitors && count > 0 ? count : 0));
}

bool JxPortGetCursorPos(int* x, int* y) {
  GdkDisplay* d = CurrentDisplay();
  if (!d) return false;
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int px = 0, py = 0;
  gdk_device_get_position(pointer, nullptr, &px, &py);
  if (x) *x = JxPortToolkitPointToCss(px);
  if (y) *y = JxPortToolkitPointToCss(py);
  return true;
}

int JxPortGetCursorHeight() {
  GdkDisplay* d = CurrentDisplay();
  const guint size = d ? gdk_display_get_default_cursor_size(d) : 0;
  return size > 0 ? static_cast<int>(size) : 32;
}

int JxPortGetColorBits() {
  GdkDisplay* d = CurrentDisplay();
  if (!d) return 0;
  GdkScreen* screen = gdk_display_get_default_screen(d);
  GdkVisual* visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
  if (!visual) return 0;
  int depth = gdk_visual_get_depth(visual);
  return depth > 24 ? 24 : depth;
}

bool JxPortHasTouchInput() {
  GdkDisplay* d = CurrentDisplay();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  return seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_TOUCH);
}

int JxPortGetScreenDpiY() { return static_cast<int>(Resolution() + 0.5); }

double JxPortCssScale() { return Resolution() / 96; }

int JxPortCssToToolkit(int css) {
  const double f = JxPortCssScale();
  return f == 1 ? css : static_cast<int>(std::lround(css * f));
}

int JxPortToolkitPointToCss(double toolkit) {
  const double f = JxPortCssScale();
  return static_cast<int>(std::floor(toolkit / f));
}

int JxPortToolkitLengthToCss(int toolkit) {
  const double f = JxPortCssScale();
  return f == 1 ? toolkit : static_cast<int>(std::lround(toolkit / f));
}

bool JxPortGetDefaultGuiFontName(Jx_XString& out) {
  out.Empty();
  gchar* setting = nullptr;
  GtkSettings* settings = CurrentDisplay() ? gtk_settings_get_default() : nullptr;
  if (settings) g_object_get(settings, "gtk-font-name", &setting, nullptr);
  PangoFontDescription* wanted = pango_font_description_from_string(setting && *setting ? setting : "Sans 10");
  g_free(setting);
  // The setting names a family that the font system may map to another
  // face; the caller wants the face that is really used.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = map ? pango_font_map_create_context(map) : nullptr;
  PangoFont* font = context ? pango_font_map_load_font(map, context, wanted) : nullptr;
  if (font) {
    PangoFontDescription* used = pango_font_describe(font);
    const char* family = used ? pango_font_description_get_family(used) : nullptr;
    if (family) out = Jx_XString::FromUtf8(family);
    if (used) pango_font_description_free(used);
    g_object_unref(font);
  }
  if (context) g_object_unref(context);
  pango_font_description_free(wanted);
  return !out.IsEmpty();
}
