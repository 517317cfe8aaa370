// The GTK back end: each top-level or popup window is an undecorated
// toolkit window. Toolkit events become posted messages of the window (so
// they come out of the queue in arrival order with everything else posted);
// paints run the window procedure at once from the toolkit's draw, the one
// moment it may draw. This file keeps the back end itself: the top-level
// windows' native side and the toolkit's loop; the concerns it hands on
// are listed in jx_port_window_gtk_internal.h.
//
// The toolkit is single-threaded: only the thread that started it makes
// native windows, and operations on a native window run on that thread.
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/jx_port_atk.h"
#include "port/jx_port_display.h"
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_window_gtk_internal.h"

GdkPixbuf* JxPortPixbufFromPixels(const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (!pb) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pb);
  guchar* base = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      guchar* p = base + y * stride + x * 4;
      // The toolkit's pictures are not premultiplied.
      for (int i = 0; i < 3; ++i) p[i] = JxPortUnpremultiply((c >> (16 - 8 * i)) & 0xFF, c >> 24);
      p[3] = static_cast<guchar>(c >> 24);
    }
  return pb;
}

namespace jx_portgtk {

const char kHwndKey[] = "jx-hwnd";

JX_HWND HwndOf(GtkWidget* w) { return static_cast<JX_HWND>(g_object_get_data(G_OBJECT(w), kHwndKey)); }

JX_HWND HwndAround(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
    if (JX_HWND hwnd = HwndOf(w)) return hwnd;
  return nullptr;
}

NativeWnd* NativeWndOf(JX_HWND hwnd) { return static_cast<NativeWnd*>(JxPortWndNative(hwnd)); }

int64_t Pack(int x, int y) {
  return static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

uint64_t MouseFlags(guint state) {
  uint64_t f = 0;
  if (state & GDK_BUTTON1_MASK) f |= JX_MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) f |= JX_MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) f |= JX_MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) f |= JX_MK_SHIFT;
  if (state & GDK_CONTROL_MASK) f |= JX_MK_CONTROL;
  return f;
}

gchar* Utf8(const std::u16string& text) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.c_str()), static_cast<glong>(text.size()), nullptr,
                         nullptr, nullptr);
}

Jx_PortWndRect ToToolkit(const Jx_PortWndRect& css) {
  return Jx_PortWndRect{JxPortCssToToolkit(css.left), JxPortCssToToolkit(css.top), JxPortCssToToolkit(css.right),
                        JxPortCssToToolkit(css.bottom)};
}

// How long a reported change of the maximised state waits for the size
// that comes with it. A window manager sets the state and sizes the window
// one after the other, in either order: told apart, the state would have
// the window laid out and rendered whole at its old size first. A state
// reported this soon after a new size came with that size.
constexpr guint kStateWaitsForSizeMs = 100;
constexpr gint64 kSizeBeforeStateUs = 20000;

void TellHeldState(NativeWnd* n, int width, int height) {
  GdkEvent* held = n ? n->heldState : nullptr;
  if (!held) return;
  n->heldState = nullptr;
  if (n->stateTimer) g_source_remove(n->stateTimer);
  n->stateTimer = 0;
  // The toolkit restyles the window for its state (and assistive tools
  // hear of it) with the new size, in the same display frame.
  n->replayingState = true;
  gtk_widget_event(n->widget, held);
  n->replayingState = false;
  const bool maximised = (held->window_state.new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const JX_HWND hwnd = HwndOf(n->widget);
  gdk_event_free(held);
  JxPortWndNativeState(hwnd, false, maximised, width, height);
}

namespace {

gboolean OnHeldStateTimer(gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  n->stateTimer = 0;
  TellHeldState(n);
  return G_SOURCE_REMOVE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* e, gpointer) {
  // A managed window hears of each of its size requests in turn: a report
  // of a size asked before the latest request is stale, and taking it would
  // size the window back for a moment.
  NativeWnd* n = NativeWndOf(HwndOf(widget));
  bool resized = false;
  if (n) {
    const std::pair<int, int> size{e->width, e->height};
    const bool asked = size == std::pair<int, int>{n->askedWidth, n->askedHeight};
    if (!asked && std::find(n->overtaken.begin(), n->overtaken.end(), size) != n->overtaken.end()) return FALSE;
    // The latest request answered, or a size of the desktop's own choice
    // that came after the earlier answers.
    n->overtaken.clear();
    resized = size != n->configured;
    if (resized) {
      n->configured = size;
      n->lastSizedUs = g_get_monotonic_time();
    }
    if (resized && n->heldState) {
      // Where the window now is, then the state with its size.
      const JX_HWND hwnd = HwndOf(widget);
      JxPortWndNativeOrigin(hwnd, JxPortToolkitLengthToCss(e->x), JxPortToolkitLengthToCss(e->y));
      TellHeldState(n, JxPortToolkitLengthToCss(e->width), JxPortToolkitLengthToCss(e->height));
    }
  }
  JxPortWndNativeMoved(HwndOf(widget), JxPortToolkitLengthToCss(e->x), JxPortToolkitLengthToCss(e->y),
                       JxPortToolkitLengthToCss(e->width), JxPortToolkitLengthToCss(e->height));
  // Ready before the frame of the size is, made while the render thread
  // draws that frame (the size's layout went to it just now). The window
  // is looked up again: the layout's script may have closed it.
  if (NativeWnd* now = resized ? NativeWndOf(HwndOf(widget)) : nullptr) {
    const int scale = gtk_widget_get_scale_factor(widget);
    StagingOf(now, e->width * scale, e->height * scale);
  }
  return FALSE;
}

// A reparenting window manager puts a new window into a frame of its own
// and may place the frame after the window's last configure report was
// read, without a report of its own (the window was where it asked to be
// all along, in the manager's eyes): the report's place is the frame's
// first one. The window is mapped once its frame stands where it goes,
// so its place is read from the display then.
gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* gw = gtk_widget_get_window(widget);
  if (!gw) return FALSE;
  gint x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  JxPortWndNativeOrigin(HwndOf(widget), JxPortToolkitLengthToCss(x), JxPortToolkitLengthToCss(y));
  return FALSE;
}

// A pointer event on the window gives its point on the window and on the
// screen, and so where the window is at that moment, whatever the window
// manager told: the hit test of a press (its caption, its borders) then
// asks about the window as it stands.
gboolean OnPointerOver(GtkWidget* widget, GdkEvent* e, gpointer) {
  gdouble x = 0, y = 0, xRoot = 0, yRoot = 0;
  if (e->any.window != gtk_widget_get_window(widget) || !gdk_event_get_coords(e, &x, &y) ||
      !gdk_event_get_root_coords(e, &xRoot, &yRoot))
    return FALSE;
  JxPortWndNativeOrigin(HwndOf(widget), JxPortToolkitLengthToCss(static_cast<int>(std::lround(xRoot - x))),
                        JxPortToolkitLengthToCss(static_cast<int>(std::lround(yRoot - y))));
  return FALSE;
}

// A window moved to a monitor of another scale is drawn at the new ratio.
void OnScaleFactor(GtkWidget* widget, GParamSpec*, gpointer) {
  JxPortWndNativeScale(HwndOf(widget), JxPortCssScale(), gtk_widget_get_scale_factor(widget));
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, gpointer) {
  NativeWnd* n = NativeWndOf(HwndOf(widget));
  if ((n && n->replayingState) || !(e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)))
    return FALSE;
  const bool iconic = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool maximised = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (n && !iconic && !(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      g_get_monotonic_time() - n->lastSizedUs >= kSizeBeforeStateUs) {
    // Maximised or restored, and the size has not come yet: the toolkit's
    // handling waits too (it would draw the window at its old size in the
    // display frame that the new size needs). A later report keeps what
    // the earlier one changed.
    GdkEvent* held = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
    if (n->heldState) {
      held->window_state.changed_mask =
          static_cast<GdkWindowState>(held->window_state.changed_mask | n->heldState->window_state.changed_mask);
      gdk_event_free(n->heldState);
    }
    n->heldState = held;
    if (!n->stateTimer) n->stateTimer = g_timeout_add(kStateWaitsForSizeMs, OnHeldStateTimer, n);
    return TRUE;
  }
  // A held change goes first.
  TellHeldState(n);
  JxPortWndNativeState(HwndOf(widget), iconic, maximised);
  return FALSE;
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  JxPortWndPostInput(HwndOf(widget), JX_WM_CLOSE, 0, 0);
  return TRUE;  // the window procedure decides
}

// A dialog is modal for its owner in what the desktop is told only: the
// toolkit's own modality would grab the pointer and hand the owner's clicks
// to the dialog; the program refuses the owner's input itself.
void ApplyModalHint(GtkWidget* widget, gpointer) {
  if (GdkWindow* gw = gtk_widget_get_window(widget)) gdk_window_set_modal_hint(gw, TRUE);
}

// The time of the user's last input to the process, which a window manager
// weighs against another window's before it lets a window take the keyboard.
guint32 LastUserTime(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (GDK_IS_X11_DISPLAY(display)) return gdk_x11_display_get_user_time(display);
  return gtk_get_current_event_time();
}

// The time a startup id carries after "_TIME"; GDK_CURRENT_TIME for none.
guint32 TimeOfStartupId(const std::string& id) {
  const size_t at = id.rfind("_TIME");
  if (at == std::string::npos) return GDK_CURRENT_TIME;
  const char* digits = id.c_str() + at + 5;
  char* end = nullptr;
  const unsigned long long time = std::strtoull(digits, &end, 10);
  return end != digits && *end == 0 && time <= G_MAXUINT32 ? static_cast<guint32>(time) : GDK_CURRENT_TIME;
}

gboolean OnTimeout(gpointer fired) {
  *static_cast<bool*>(fired) = true;
  return G_SOURCE_REMOVE;
}

// The toolkit window of a top-level or popup window, with its events.
GtkWidget* NewToplevelWidget(JX_HWND hwnd, const Jx_PortNativeInfo& info) {
  // The bridge's window class: its frame exposes the window's accessible
  // tree. Only a short-lived helper (a menu, a tooltip) lies outside the
  // window manager's care; every other window is one the desktop manages,
  // undecorated.
  GtkWidget* w = JxPortNewAccessibleWindow(JxPortIsHelperWindowStyle(info.style, info.exStyle) ? 1 : 0);
  g_object_ref_sink(w);
  g_object_set_data(G_OBJECT(w), kHwndKey, hwnd);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  gtk_widget_set_app_paintable(w, TRUE);
  if (info.exStyle & JX_WS_EX_NOACTIVATE) gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
  gchar* title = Utf8(info.title);
  if (title) gtk_window_set_title(GTK_WINDOW(w), title);
  g_free(title);
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK |
                               GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK | GDK_LEAVE_NOTIFY_MASK);
  return w;
}

// What a top-level window turns into messages beyond paint and input.
void ConnectToplevel(GtkWidget* w, JX_HWND hwnd, NativeWnd* n) {
  // Before the input's own handlers, which hit-test the pointer's point.
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnPointerOver), nullptr);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnPointerOver), nullptr);
  JxPortGtkConnectTouch(w, hwnd);
  ConnectPaintAndInput(w, n);
  g_signal_connect(w, "configure-event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(w, "map-event", G_CALLBACK(OnMapped), nullptr);
  g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
  g_signal_connect(w, "notify::scale-factor", G_CALLBACK(OnScaleFactor), nullptr);
  g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocus), nullptr);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(OnFocus), nullptr);
  AttachIme(n, w);
  g_signal_connect(w, "realize", G_CALLBACK(OnRealize), n);
}

// The region of a list of rectangles in CSS pixels, in the toolkit's
// (empty ones left out).
cairo_region_t* RegionOf(const std::vector<Jx_PortWndRect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const Jx_PortWndRect& css : rects) {
    const Jx_PortWndRect r = ToToolkit(css);
    const cairo_rectangle_int_t cr = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (cr.width > 0 && cr.height > 0) cairo_region_union_rectangle(region, &cr);
  }
  return region;
}

class GtkBackend final : public Jx_PortWndBackend {
 public:
  explicit GtkBackend(uint64_t thread) : m_Thread(thread) {}

  bool RunsToolkitOnThisThread() const override { return JxPortGetCurrentThreadId() == m_Thread; }

  void* CreateNative(JX_HWND hwnd, const Jx_PortNativeInfo& info) override {
    if (!RunsToolkitOnThisThread()) return nullptr;
    auto* n = new NativeWnd;
    n->presentPending = cairo_region_create();
    n->hasBackground = info.hasBackground;
    n->background = info.background;
    n->widget = NewToplevelWidget(hwnd, info);
    ConnectToplevel(n->widget, hwnd, n);
    if (info.exStyle & JX_WS_EX_LAYERED) SetLayered(n, true);
    JxPortWndNativeScale(hwnd, JxPortCssScale(), gtk_widget_get_scale_factor(n->widget));
    SetGeometry(n, info.x, info.y, info.width, info.height);
    return n;
  }

  void DestroyNative(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    ForgetFrame(n);
    if (n->stateTimer) g_source_remove(n->stateTimer);
    if (n->heldState) gdk_event_free(n->heldState);
    DetachIme(n);
    ForgetDropTarget(n);
    g_object_set_data(G_OBJECT(n->widget), kHwndKey, nullptr);
    g_signal_handlers_disconnect_by_data(n->widget, n);
    // A hosted widget goes with its window; the layer with its top-level.
    n->layer = nullptr;
    gtk_widget_destroy(n->widget);
    g_object_unref(n->widget);
    cairo_region_destroy(n->presentPending);
    if (n->shape) cairo_region_destroy(n->shape);
    if (n->staging) cairo_surface_destroy(n->staging);
    delete n;
  }

  void Show(void* native, bool show, bool activate) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    if (!show) {
      // An owned window that has the keyboard gives it back to its owner
      // as it goes, rather than to whatever the desktop picks next.
      GtkWindow* owner = GTK_IS_WINDOW(w) ? gtk_window_get_transient_for(GTK_WINDOW(w)) : nullptr;
      const bool hadKeyboard = GTK_IS_WINDOW(w) && gtk_window_is_active(GTK_WINDOW(w));
      gtk_widget_hide(w);
      if (owner && hadKeyboard && gtk_widget_get_visible(GTK_WIDGET(owner))) gtk_window_present(owner);
      return;
    }
    if (static_cast<NativeWnd*>(native)->child) {
      gtk_widget_show(w);
      // A size set while hidden was not measured again: the child would
      // keep its old size.
      gtk_widget_queue_resize(w);
      return;
    }
    gtk_window_set_focus_on_map(GTK_WINDOW(w), activate);
    gtk_widget_show(w);
  }

  void SetState(void* native, int state) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GtkWindow* w = GTK_WINDOW(static_cast<NativeWnd*>(native)->widget);
    if (state == JX_SW_MINIMIZE) {
      gtk_window_iconify(w);
    } else if (state == JX_SW_MAXIMIZE) {
      gtk_window_deiconify(w);
      gtk_window_maximize(w);
    } else {
      gtk_window_deiconify(w);
      gtk_window_unmaximize(w);
    }
  }

  bool PlacesStates(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    if (n->child) return false;
    GdkScreen* screen = gtk_widget_get_screen(n->widget);
    // A display without a window manager leaves the window where it is; a
    // compositor of another kind of display manages every window.
    if (GDK_IS_X11_SCREEN(screen))
      return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
    return true;
  }

  void Present(void* native, const std::string& startupId) override {
    auto* n = static_cast<NativeWnd*>(native);
    if (n->child || !gtk_widget_get_visible(n->widget)) return;
    GtkWindow* w = GTK_WINDOW(n->widget);
    GdkDisplay* display = gtk_widget_get_display(n->widget);
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      // The compositor lets a window forward only with an activation token
      // it gave out for a user's action; the toolkit's next focus request
      // hands it over. Without one the request carries this program's
      // last input, which the compositor weighs as it sees fit.
      if (!startupId.empty()) gdk_wayland_display_set_startup_notification_id(display, startupId.c_str());
      gtk_window_present_with_time(w, LastUserTime(n->widget));
      return;
    }
    // A desktop's own id ("_TIME" alone only carries a time): the launch
    // feedback of that start ends with this window.
    if (!startupId.empty() && startupId.compare(0, 5, "_TIME") != 0) gtk_window_set_startup_id(w, startupId.c_str());
    guint32 time = TimeOfStartupId(startupId);
    if (time == GDK_CURRENT_TIME) time = LastUserTime(n->widget);
    gtk_window_present_with_time(w, time);
  }

  void SetTopmost(void* native, bool topmost) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    gtk_window_set_keep_above(GTK_WINDOW(static_cast<NativeWnd*>(native)->widget), topmost ? TRUE : FALSE);
  }

  void SetRole(void* native, int role) override {
    auto* n = static_cast<NativeWnd*>(native);
    if (n->child || n->role == role) return;
    n->role = role;
    GtkWindow* w = GTK_WINDOW(n->widget);
    if (role == JX_WNDROLE_SPLASH) {
      gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    } else if (role == JX_WNDROLE_DIALOG) {
      gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
      if (gtk_widget_get_realized(n->widget))
        ApplyModalHint(n->widget, nullptr);
      else
        g_signal_connect(n->widget, "realize", G_CALLBACK(ApplyModalHint), nullptr);
    }
  }

  void SetOwner(void* native, void* ownerNative) override {
    auto* n = static_cast<NativeWnd*>(native);
    GtkWidget* owner = gtk_widget_get_toplevel(static_cast<NativeWnd*>(ownerNative)->widget);
    if (n->child || !GTK_IS_WINDOW(owner) || owner == n->widget) return;
    gtk_window_set_transient_for(GTK_WINDOW(n->widget), GTK_WINDOW(owner));
  }

  void SetUrgent(void* native, bool urgent) override {
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<NativeWnd*>(native)->widget);
    if (GTK_IS_WINDOW(top)) gtk_window_set_urgency_hint(GTK_WINDOW(top), urgent ? TRUE : FALSE);
  }

  void SetIcon(void* native, const std::vector<uint32_t>& pixels, int width, int height) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GtkWindow* w = GTK_WINDOW(static_cast<NativeWnd*>(native)->widget);
    if (pixels.empty() || width <= 0 || height <= 0) {
      gtk_window_set_icon(w, nullptr);
      return;
    }
    GdkPixbuf* pb = JxPortPixbufFromPixels(pixels.data(), width, height);
    if (!pb) return;
    gtk_window_set_icon(w, pb);
    g_object_unref(pb);
  }

  bool ShowMenu(void* native, const Jx_PortOpenMenu& items) override {
    return jx_portgtk::ShowMenu(static_cast<NativeWnd*>(native), items);
  }

  bool ChooseMenuItem(uint32_t id) override { return jx_portgtk::ChooseMenuItem(id); }

  void CloseMenu() override { jx_portgtk::CloseMenu(); }

  void SetSizeLimits(void* native, int minWidth, int minHeight, int maxWidth, int maxHeight) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GdkGeometry g{};
    g.min_width = minWidth > 0 ? JxPortCssToToolkit(minWidth) : 1;
    g.min_height = minHeight > 0 ? JxPortCssToToolkit(minHeight) : 1;
    // A maximum hint, even a huge one, makes window managers refuse to
    // maximise: only a real limit is given.
    const bool limited = maxWidth < JX_PORT_MAX_TRACK || maxHeight < JX_PORT_MAX_TRACK;
    maxWidth = maxWidth < JX_PORT_MAX_TRACK ? JxPortCssToToolkit(maxWidth) : INT_MAX;
    maxHeight = maxHeight < JX_PORT_MAX_TRACK ? JxPortCssToToolkit(maxHeight) : INT_MAX;
    g.max_width = maxWidth > g.min_width ? maxWidth : g.min_width;
    g.max_height = maxHeight > g.min_height ? maxHeight : g.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(static_cast<NativeWnd*>(native)->widget), nullptr, &g,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | (limited ? GDK_HINT_MAX_SIZE : 0)));
  }

  bool MonitorAt(int x, int y, Jx_PortWndRect* monitor, Jx_PortWndRect* work) override {
    if (!RunsToolkitOnThisThread()) return false;
    Jx_PortRect m{}, w{};
    bool primary = false;
    JX_HMONITOR found = JxPortMonitorFromPoint(x, y);
    if (!found || !JxPortGetMonitorInfo(found, &m, &w, &primary)) return false;
    *monitor = Jx_PortWndRect{m.left, m.top, m.right, m.bottom};
    *work = Jx_PortWndRect{w.left, w.top, w.right, w.bottom};
    return true;
  }

  void SetGeometry(void* native, int cssX, int cssY, int cssWidth, int cssHeight) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    const int x = JxPortCssToToolkit(cssX), y = JxPortCssToToolkit(cssY);
    const int width = JxPortCssToToolkit(cssWidth), height = JxPortCssToToolkit(cssHeight);
    if (static_cast<NativeWnd*>(native)->child) {
      // Client coordinates of the top-level; a child may be empty.
      if (GtkWidget* layer = gtk_widget_get_parent(w)) gtk_layout_move(GTK_LAYOUT(layer), w, x, y);
      gtk_widget_set_size_request(w, width > 0 ? width : 0, height > 0 ? height : 0);
      return;
    }
    gtk_window_move(GTK_WINDOW(w), x, y);
    // The toolkit has no empty windows: a size of 0 shows as 1.
    auto* n = static_cast<NativeWnd*>(native);
    const int asked[2] = {width > 0 ? width : 1, height > 0 ? height : 1};
    if (asked[0] != n->askedWidth || asked[1] != n->askedHeight) {
      if (n->askedWidth > 0 && n->overtaken.size() < 16) n->overtaken.emplace_back(n->askedWidth, n->askedHeight);
      n->askedWidth = asked[0];
      n->askedHeight = asked[1];
    }
    gtk_window_resize(GTK_WINDOW(w), asked[0], asked[1]);
  }

  void SetTitle(void* native, const std::u16string& title) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    gchar* t = Utf8(title);
    if (t) gtk_window_set_title(GTK_WINDOW(static_cast<NativeWnd*>(native)->widget), t);
    g_free(t);
  }

  // Keyboard focus inside the process needs nothing of the toolkit (its
  // own focus changes come back through OnFocus), except between a
  // top-level and the widgets it hosts: a child window takes the toolkit's
  // focus, and its top-level takes it back.
  void SetFocus(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    if (n->child)
      gtk_widget_grab_focus(n->widget);
    else if (gtk_window_get_focus(GTK_WINDOW(n->widget)))
      gtk_window_set_focus(GTK_WINDOW(n->widget), nullptr);
  }

  void Invalidate(void* native, const Jx_PortWndRect& css) override {
    static_cast<NativeWnd*>(native)->invalidPending = true;
    const Jx_PortWndRect r = ToToolkit(css);
    gtk_widget_queue_draw_area(static_cast<NativeWnd*>(native)->widget, r.left, r.top, r.right - r.left,
                               r.bottom - r.top);
  }

  // Paints run with the toolkit's next frame, which the next pump gives.
  void Update(void*) override { Pump(false, 0); }

  bool Pump(bool wait, int timeoutMs) override {
    if (!wait) return PumpReady();
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return WaitWhileOtherThreadRuns(timeoutMs);
    const bool ready = IterateOnce(context, timeoutMs);
    g_main_context_release(context);
    return ready;
  }

  void Wake() override { g_main_context_wakeup(nullptr); }

  void Flush() override {
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_sync(d);
  }

  bool Capture(void* native, std::vector<uint32_t>* pixels, int* width, int* height) override {
    return CaptureShown(static_cast<NativeWnd*>(native), pixels, width, height);
  }

  void SetCursor(void* native, uint32_t cursorId) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    gtk_widget_realize(w);
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), CursorName(cursorId));
    gdk_window_set_cursor(gw, cursor);
    if (cursor) g_object_unref(cursor);
  }

  void SetShape(void* native, const std::vector<Jx_PortWndRect>& rects) override {
    auto* n = static_cast<NativeWnd*>(native);
    GtkWidget* w = n->widget;
    if (n->shape) cairo_region_destroy(n->shape);
    n->shape = nullptr;
    if (n->child) gtk_widget_queue_draw(gtk_widget_get_toplevel(w));
    // A socket's foreign window is clipped only by a shape of its own.
    GtkWidget* inner = n->child && GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (inner && !GTK_IS_SOCKET(inner)) inner = nullptr;
    cairo_region_t* region = rects.empty() ? nullptr : RegionOf(rects);
    gtk_widget_shape_combine_region(w, region);
    gtk_widget_input_shape_combine_region(w, region);
    if (inner) gtk_widget_shape_combine_region(inner, region);
    if (region && n->child)
      n->shape = region;
    else if (region)
      cairo_region_destroy(region);
  }

  int MessageBox(void* owner, const std::u16string& text, const std::u16string& caption, uint32_t type) override {
    return jx_portgtk::MessageBox(static_cast<NativeWnd*>(owner), text, caption, type);
  }

  void Presented(JX_HWND hwnd, const Jx_PortWndRect& rect) override {
    ShowPresentedArea(hwnd, rect, RunsToolkitOnThisThread());
  }

  void SetLayered(void* native, bool layered) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    // The visual is fixed once the window is realized.
    if (gtk_widget_get_realized(w)) return;
    static_cast<NativeWnd*>(native)->layered = layered;
    GdkScreen* screen = gtk_widget_get_screen(w);
    GdkVisual* visual = layered ? gdk_screen_get_rgba_visual(screen) : nullptr;
    gtk_widget_set_visual(w, visual ? visual : gdk_screen_get_system_visual(screen));
  }

  bool RequestFrame(void* native, uint32_t msg, uint64_t wParam) override {
    AwaitFrame(static_cast<NativeWnd*>(native), msg, wParam);
    return true;
  }

  void SettlePicture(void* native) override { SettleStaging(static_cast<NativeWnd*>(native)); }

  void* ToolkitWindow(void* native) override { return gtk_widget_get_toplevel(static_cast<NativeWnd*>(native)->widget); }

  void* CreateChildNative(JX_HWND hwnd, void* parentNative, const Jx_PortNativeInfo& info) override {
    auto* parent = static_cast<NativeWnd*>(parentNative);
    // Children of child windows stay without a native side.
    if (!RunsToolkitOnThisThread() || parent->child) return nullptr;
    return CreateChild(hwnd, parent, info);
  }

  void* ToolkitHolder(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    return n->child ? n->widget : ChildLayer(n);
  }

  uint64_t ForeignWindowId(void* native) override {
    return jx_portgtk::ForeignWindowId(static_cast<NativeWnd*>(native));
  }

  bool SetDropTarget(void* native, JX_HWND hwnd, Jx_PortDropHandler handler, void* user) override {
    return jx_portgtk::SetDropTarget(static_cast<NativeWnd*>(native), hwnd, handler, user);
  }

 private:
  // Bounded, so that a source that is always ready cannot hold the queue
  // for ever. Each round looks at the sources once and runs what is ready:
  // asking first whether anything is would look twice.
  static bool PumpReady() {
    bool ran = false;
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) ran = true;
    return ran;
  }

  // Another thread runs the context: wait the toolkit's own way.
  static bool WaitWhileOtherThreadRuns(int timeoutMs) {
    bool fired = false;
    guint source = timeoutMs >= 0 ? g_timeout_add(static_cast<guint>(timeoutMs), OnTimeout, &fired) : 0;
    g_main_context_iteration(nullptr, TRUE);
    if (source && !fired) g_source_remove(source);
    return true;
  }

  // One iteration of the acquired context, as g_main_context_iteration
  // makes it, with the wait bounded by the caller's time instead of a
  // timeout source added and removed on every wait, and telling whether
  // any source was ready.
  bool IterateOnce(GMainContext* context, int timeoutMs) {
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    const gint count = QueryPollFds(context, priority, &timeout);
    if (timeoutMs >= 0 && (timeout < 0 || timeout > timeoutMs)) timeout = timeoutMs;
    // A source run below may wait again in a loop of its own and reuse
    // the descriptors: they are not read after the check.
    if (count > 0 || timeout != 0) g_main_context_get_poll_func(context)(m_PollFds.data(), static_cast<guint>(count), timeout);
    const bool ready = g_main_context_check(context, priority, m_PollFds.data(), count);
    g_main_context_dispatch(context);
    return ready;
  }

  // The descriptors to poll, in m_PollFds (grown to hold them all).
  gint QueryPollFds(GMainContext* context, gint priority, gint* timeout) {
    for (;;) {
      const gint count =
          g_main_context_query(context, priority, timeout, m_PollFds.data(), static_cast<gint>(m_PollFds.size()));
      if (count <= static_cast<gint>(m_PollFds.size())) return count;
      m_PollFds.resize(static_cast<size_t>(count));
    }
  }

  uint64_t m_Thread;
  // The descriptors a wait polls, kept between waits.
  std::vector<GPollFD> m_PollFds = std::vector<GPollFD>(16);
};

}  // namespace
}  // namespace jx_portgtk

namespace {
// The activation token the desktop handed this start on Wayland, taken
// before the toolkit starts: it reads the older name alone
// (DESKTOP_STARTUP_ID) and takes that out of the environment. Neither is
// passed on to the programs this one starts.
std::string& GivenActivationToken() {
  static std::string token;
  return token;
}

void TakeActivationToken() {
  const char* current = getenv("XDG_ACTIVATION_TOKEN");
  const char* older = getenv("DESKTOP_STARTUP_ID");
  if (current && *current)
    GivenActivationToken() = current;
  else if (older && *older)
    GivenActivationToken() = older;
  unsetenv("XDG_ACTIVATION_TOKEN");
}

// The class named before the toolkit started: its start takes it as its
// own option, since it names the class of the display's first window then
// (and would otherwise put the program's name in its place).
std::string& ClassForStart() {
  static std::string name;
  return name;
}
}  // namespace

void JxPortSetWindowClass(const std::string& name) {
  if (name.empty()) return;
  // The toolkit names its windows' class (and, on Wayland, their
  // application id) after these.
  g_set_prgname(name.c_str());
  gdk_set_program_class(name.c_str());
  if (!gdk_display_get_default()) ClassForStart() = name;
}

std::string JxPortStartupId() {
  if (!JxPortWndOnToolkitThread()) return std::string();
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return GivenActivationToken();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::string();
  // The toolkit took the desktop's id from the environment when it opened
  // the display.
  const gchar* given = gdk_x11_display_get_startup_notification_id(display);
  if (given && *given) return given;
  // Started by hand (a terminal): the time of the start is the display's
  // now, read from a property change on a window nobody sees.
  GdkWindowAttr attr{};
  attr.wclass = GDK_INPUT_ONLY;
  attr.window_type = GDK_WINDOW_TEMP;
  attr.width = attr.height = 1;
  attr.event_mask = GDK_PROPERTY_CHANGE_MASK;
  GdkWindow* probe = gdk_window_new(nullptr, &attr, 0);
  if (!probe) return std::string();
  const guint32 now = gdk_x11_get_server_time(probe);
  gdk_window_destroy(probe);
  return "_TIME" + std::to_string(now);
}

Jx_PortWndBackend* JxPortMakeGtkBackend() {
  if (!gdk_display_get_default()) {
    std::string program = g_get_prgname() ? g_get_prgname() : "drovana";
    std::string classOption = "--class=" + ClassForStart();
    char* args[] = {program.data(), classOption.data(), nullptr};
    int count = ClassForStart().empty() ? 1 : 2;
    char** argv = args;
    TakeActivationToken();
    const bool older = getenv("DESKTOP_STARTUP_ID") != nullptr;
    if (!gtk_init_check(&count, &argv)) return nullptr;
    // The first window of this start comes forward with the token.
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display) && !older && !GivenActivationToken().empty())
      gdk_wayland_display_set_startup_notification_id(display, GivenActivationToken().c_str());
  }
  if (!gdk_display_get_default()) return nullptr;
  // The thread that chooses the back end runs the toolkit.
  static jx_portgtk::GtkBackend backend(JxPortGetCurrentThreadId());
  return &backend;
}
