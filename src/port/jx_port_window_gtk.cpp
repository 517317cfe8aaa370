// The GTK back end: each top-level or popup window is an undecorated
// toolkit window. Toolkit events become posted messages of the window (so
// they come out of the queue in arrival order with everything else posted);
// paints run the window procedure at once from the toolkit's draw, the one
// moment it may draw.
//
// A child window (a hosted component's window) is a windowed widget placed
// in its top-level window's layer of children, above the painted surface;
// it can hold one toolkit widget of its own (a web page).
//
// The toolkit is single-threaded: only the thread that started it makes
// native windows, and operations on a native window run on that thread.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "port/jx_port_atk.h"
#include "port/jx_port_display.h"
#include "port/jx_port_gtkmenu.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_keyboard.h"
#include "port/jx_port_window_backend.h"

namespace {

const char kWindowGtkHwndKey[] = "jx-hwnd";
constexpr uint32_t JX_WM_COMMAND_MENU = 0x0111;  // WM_COMMAND

JX_HWND HwndOf(GtkWidget* w) { return static_cast<JX_HWND>(g_object_get_data(G_OBJECT(w), kWindowGtkHwndKey)); }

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

struct NativeWnd {
  GtkWidget* widget = nullptr;
  bool hasBackground = false;
  uint32_t background = 0;
  // Areas queued for drawing because a picture was presented there, and
  // whether the runtime asked for a paint: a draw that only shows
  // presented pixels runs no WM_PAINT (presenting is not painting).
  cairo_region_t* presentPending = nullptr;
  bool invalidPending = false;
  // The window's input method (its reports become IME messages).
  GtkIMContext* im = nullptr;
  // A child window's widget lies in its top-level's layer of children,
  // made with the first child.
  bool child = false;
  GtkWidget* layer = nullptr;
  // A child window's region: the toolkit draws children through their
  // parent's drawing, which knows nothing of a child's shape.
  cairo_region_t* shape = nullptr;
  // Set while the window takes dropped files.
  struct DropState* drop = nullptr;
};

// The drop target of a window and the drag now over it.
struct DropState {
  JX_HWND hwnd = nullptr;
  Jx_PortDropHandler handler = nullptr;
  void* user = nullptr;
  GdkDragContext* context = nullptr;  // one reference while a drag is over the window
  bool dataReady = false;  // the file list arrived and enter ran
  bool hasFiles = false;
  bool dropPending = false;  // dropped before the list arrived
  bool leavePending = false;
  int x = 0, y = 0;  // the last position (window coordinates)
  guint32 time = 0;
  std::vector<std::string> paths;
};

// The window a toolkit widget belongs to: the nearest child window around
// it, else its top-level.
JX_HWND HwndAround(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
    if (JX_HWND hwnd = HwndOf(w)) return hwnd;
  return nullptr;
}

GtkIMContext* ImOf(JX_HWND hwnd) {
  auto* n = static_cast<NativeWnd*>(JxPortWndNative(hwnd));
  return n ? n->im : nullptr;
}

std::u16string Utf16(const gchar* text) {
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(text ? text : "", -1, nullptr, &count, nullptr);
  std::u16string out(units ? reinterpret_cast<const char16_t*>(units) : u"", units ? count : 0);
  g_free(units);
  return out;
}

// UTF-16 units of the first `bytes` bytes of UTF-8 text.
int Utf16Length(const gchar* text, int bytes) {
  int units = 0;
  for (const gchar* p = text; *p && p < text + bytes; p = g_utf8_next_char(p))
    units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  return units;
}

void OnImPreeditStart(GtkIMContext*, gpointer widget) { JxPortImePreeditStart(HwndOf(GTK_WIDGET(widget))); }
void OnImPreeditEnd(GtkIMContext*, gpointer widget) { JxPortImePreeditEnd(HwndOf(GTK_WIDGET(widget))); }

void OnImCommit(GtkIMContext*, const gchar* text, gpointer widget) {
  JxPortImeCommit(HwndOf(GTK_WIDGET(widget)), Utf16(text));
}

// The pre-edit, its cursor and its target clause: the part the input
// method highlights with a background (or reverse video) is the target.
void OnImPreeditChanged(GtkIMContext* im, gpointer widget) {
  gchar* text = nullptr;
  PangoAttrList* attrs = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(im, &text, &attrs, &cursor);
  const std::u16string units = Utf16(text);
  std::vector<uint8_t> bytes(units.size(), JX_ATTR_INPUT);
  if (attrs) {
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    do {
      gint start = 0, end = 0;
      pango_attr_iterator_range(it, &start, &end);
      const int length = static_cast<int>(strlen(text));
      if (end > length) end = length;
      if (pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND)) {
        const int from = Utf16Length(text, start), to = Utf16Length(text, end);
        for (int i = from; i < to && i < static_cast<int>(bytes.size()); ++i) bytes[i] = JX_ATTR_TARGET_CONVERTED;
      }
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    pango_attr_list_unref(attrs);
  }
  const gchar* at = g_utf8_offset_to_pointer(text, cursor);
  JxPortImePreeditChanged(HwndOf(GTK_WIDGET(widget)), units, Utf16Length(text, static_cast<int>(at - text)), bytes);
  g_free(text);
}

// A frame's pixels wait in the connection's output buffer until the loop
// next looks for events, which a long piece of work in the same turn puts
// off: they go to the display as soon as the frame is painted.
void FlushAfterPaint(GdkFrameClock*, gpointer) {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
}

void OnRealize(GtkWidget* widget, gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  if (n->im) gtk_im_context_set_client_window(n->im, gtk_widget_get_window(widget));
  if (!n->child) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
      g_signal_connect(clock, "after-paint", G_CALLBACK(FlushAfterPaint), nullptr);
  }
}

void ImReset(JX_HWND hwnd) {
  if (GtkIMContext* im = ImOf(hwnd)) gtk_im_context_reset(im);
}

void ImCursor(JX_HWND hwnd, int x, int y, int width, int height) {
  GdkRectangle r = {x, y, width, height};
  if (GtkIMContext* im = ImOf(hwnd)) gtk_im_context_set_cursor_location(im, &r);
}

// The presented picture over the area being drawn.
void DrawPresented(JX_HWND hwnd, cairo_t* cr) {
  std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(hwnd);
  if (!shown) return;
  std::lock_guard<std::mutex> g(shown->mu);
  if (shown->width <= 0) return;
  // Only read: Cairo takes the data as writable but this is a source.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(shown->Data()), CAIRO_FORMAT_ARGB32,
                                          shown->width, shown->height, shown->Stride());
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, shown->width, shown->height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* n = static_cast<NativeWnd*>(data);
  // Left in force for the hosted widget that draws after this handler.
  if (n->shape) {
    gdk_cairo_region(cr, n->shape);
    cairo_clip(cr);
  }
  if (n->hasBackground) {
    const uint32_t c = n->background;
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  }
  const JX_HWND hwnd = HwndOf(widget);
  DrawPresented(hwnd, cr);
  GdkRectangle clip;
  bool onlyPresented = false;
  if (gdk_cairo_get_clip_rectangle(cr, &clip)) {
    const cairo_rectangle_int_t area = {clip.x, clip.y, clip.width, clip.height};
    onlyPresented = cairo_region_contains_rectangle(n->presentPending, &area) == CAIRO_REGION_OVERLAP_IN;
  }
  cairo_region_destroy(n->presentPending);
  n->presentPending = cairo_region_create();
  const bool paint = n->invalidPending || !onlyPresented;
  n->invalidPending = false;
  if (paint) JxPortWndNativePaint(hwnd);
  // Child windows draw over the picture. A child window's own toolkit
  // widget draws after it (the class handler runs on).
  if (n->layer) gtk_container_propagate_draw(GTK_CONTAINER(widget), n->layer, cr);
  return n->child ? FALSE : TRUE;
}

struct PresentedArea {
  JX_HWND hwnd;
  Jx_PortWndRect rect;
};

// On the toolkit's thread: the window shows the changed area next frame.
gboolean ShowPresented(gpointer data) {
  auto* a = static_cast<PresentedArea*>(data);
  if (auto* n = static_cast<NativeWnd*>(JxPortWndNative(a->hwnd))) {
    const cairo_rectangle_int_t r = {a->rect.left, a->rect.top, a->rect.right - a->rect.left,
                                     a->rect.bottom - a->rect.top};
    cairo_region_union_rectangle(n->presentPending, &r);
    gtk_widget_queue_draw_area(n->widget, r.x, r.y, r.width, r.height);
  }
  delete a;
  return G_SOURCE_REMOVE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* e, gpointer) {
  JxPortWndNativeMoved(HwndOf(widget), e->x, e->y, e->width, e->height);
  return FALSE;
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, gpointer) {
  if (e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))
    JxPortWndNativeState(HwndOf(widget), (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0,
                         (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  return FALSE;
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  JxPortWndPostInput(HwndOf(widget), JX_WM_CLOSE, 0, 0);
  return TRUE;  // the window procedure decides
}

// The window procedure's non-client answer for a pointer event at a screen
// point, which then chooses the cursor (WM_SETCURSOR). Top-level windows
// only: a child window lies inside another's client area.
int NcHitTest(JX_HWND hwnd, double xRoot, double yRoot, uint32_t mouseMsg) {
  if (!hwnd || (static_cast<uint64_t>(JxPortGetWindowLongPtr(hwnd, JX_GWL_STYLE)) & JX_WS_CHILD)) return JX_HTCLIENT;
  const int64_t hit =
      JxPortSendMessage(hwnd, JX_WM_NCHITTEST, 0, Pack(static_cast<int>(xRoot), static_cast<int>(yRoot)));
  if (!JxPortIsWindow(hwnd)) return JX_HTNOWHERE;
  JxPortSendMessage(hwnd, JX_WM_SETCURSOR, reinterpret_cast<uint64_t>(hwnd),
                    static_cast<int64_t>((static_cast<uint32_t>(mouseMsg) << 16) | static_cast<uint16_t>(hit)));
  return static_cast<int>(hit);
}

// The edge a border answer sizes; false for any other answer.
bool BorderEdge(int hit, GdkWindowEdge* edge) {
  switch (hit) {
    case JX_HTLEFT: *edge = GDK_WINDOW_EDGE_WEST; return true;
    case JX_HTRIGHT: *edge = GDK_WINDOW_EDGE_EAST; return true;
    case JX_HTTOP: *edge = GDK_WINDOW_EDGE_NORTH; return true;
    case JX_HTBOTTOM: *edge = GDK_WINDOW_EDGE_SOUTH; return true;
    case JX_HTTOPLEFT: *edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
    case JX_HTTOPRIGHT: *edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
    case JX_HTBOTTOMLEFT: *edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
    case JX_HTBOTTOMRIGHT: *edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
    default: return false;
  }
}

const char kUriList[] = "text/uri-list";

DropState* DropOf(GtkWidget* w) {
  auto* n = static_cast<NativeWnd*>(JxPortWndNative(HwndOf(w)));
  return n ? n->drop : nullptr;
}

void ForgetDrag(DropState* d) {
  if (d->context) g_object_unref(d->context);
  d->context = nullptr;
  d->dataReady = d->hasFiles = d->dropPending = d->leavePending = false;
  d->paths.clear();
}

// The event of the drag at a window point, with the keys held now.
Jx_PortDropEvent DropEvent(GtkWidget* widget, DropState* d, int kind) {
  Jx_PortDropEvent e;
  e.kind = kind;
  GdkWindow* gw = gtk_widget_get_window(widget);
  int ox = 0, oy = 0;
  if (gw) gdk_window_get_origin(gw, &ox, &oy);
  e.x = ox + d->x;
  e.y = oy + d->y;
  GdkModifierType mask = GdkModifierType(0);
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget)))
    if (gw) gdk_window_get_device_position(gw, gdk_seat_get_pointer(seat), nullptr, nullptr, &mask);
  e.keys = MouseFlags(mask);
  if (kind == JX_DROP_ENTER || kind == JX_DROP_DROP) e.paths = d->paths;
  return e;
}

GdkDragAction GdkAction(uint32_t effect) {
  switch (effect) {
    case JX_DROPEFFECT_COPY: return GDK_ACTION_COPY;
    case JX_DROPEFFECT_MOVE: return GDK_ACTION_MOVE;
    case JX_DROPEFFECT_LINK: return GDK_ACTION_LINK;
    default: return GdkDragAction(0);
  }
}

// The answer to the drag's position: the keys' effect where the source
// offers it (its own suggestion otherwise), none without files; then the
// window hears of the move.
void DragOver(GtkWidget* widget, DropState* d, bool tell) {
  if (!d->hasFiles) {
    gdk_drag_status(d->context, GdkDragAction(0), d->time);
    return;
  }
  const Jx_PortDropEvent e = DropEvent(widget, d, JX_DROP_OVER);
  GdkDragAction action = GdkAction(JxPortDropEffectOfKeys(e.keys));
  if (!(gdk_drag_context_get_actions(d->context) & action)) action = gdk_drag_context_get_suggested_action(d->context);
  gdk_drag_status(d->context, action, d->time);
  if (tell) d->handler(d->hwnd, e, d->user);
}

void DropNow(GtkWidget* widget, DropState* d) {
  GdkDragContext* context = GDK_DRAG_CONTEXT(g_object_ref(d->context));
  const guint32 time = d->time;
  const bool files = d->hasFiles;
  const JX_HWND hwnd = d->hwnd;
  if (files) d->handler(hwnd, DropEvent(widget, d, JX_DROP_DROP), d->user);
  // The handler may have closed the window and its drop target with it.
  if (DropState* still = JxPortIsWindow(hwnd) ? DropOf(widget) : nullptr) ForgetDrag(still);
  gtk_drag_finish(context, files ? TRUE : FALSE, FALSE, time);
  g_object_unref(context);
}

gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  DropState* d = DropOf(widget);
  if (!d) return FALSE;
  d->leavePending = false;
  d->x = x;
  d->y = y;
  d->time = time;
  if (d->context != context) {
    ForgetDrag(d);
    d->context = GDK_DRAG_CONTEXT(g_object_ref(context));
    const GdkAtom uris = gdk_atom_intern_static_string(kUriList);
    if (g_list_find(gdk_drag_context_list_targets(context), uris)) {
      gtk_drag_get_data(widget, context, uris, time);
      return TRUE;  // answered once the list arrives
    }
    // Nothing that names files: the window hears nothing of it.
    d->dataReady = true;
  }
  if (d->dataReady) DragOver(widget, d, true);
  return TRUE;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint, gpointer) {
  DropState* d = DropOf(widget);
  if (!d || d->context != context || d->dataReady) return;
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  for (gchar** u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*u, &host, nullptr);
    // Local files only: a file on another machine is no path here.
    if (path && (!host || g_strcmp0(host, "localhost") == 0)) d->paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  d->dataReady = true;
  const JX_HWND hwnd = d->hwnd;
  d->hasFiles = d->handler(hwnd, DropEvent(widget, d, JX_DROP_ENTER), d->user) != 0;
  if (!JxPortIsWindow(hwnd) || (d = DropOf(widget)) == nullptr || d->context != context) return;
  if (d->dropPending)
    DropNow(widget, d);
  else
    DragOver(widget, d, false);
}

gboolean LeaveLater(gpointer data) {
  const auto hwnd = static_cast<JX_HWND>(data);
  auto* n = static_cast<NativeWnd*>(JxPortWndNative(hwnd));
  DropState* d = n ? n->drop : nullptr;
  if (!d || !d->leavePending) return G_SOURCE_REMOVE;
  d->leavePending = false;
  if (d->dataReady) d->handler(hwnd, DropEvent(n->widget, d, JX_DROP_LEAVE), d->user);
  if (JxPortIsWindow(hwnd) && (d = DropOf(n->widget)) != nullptr) ForgetDrag(d);
  return G_SOURCE_REMOVE;
}

// The toolkit reports a leave before every drop too: the leave waits for
// the next turn, and a drop meanwhile takes its place.
void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  DropState* d = DropOf(widget);
  if (!d || d->context != context) return;
  d->leavePending = true;
  g_idle_add(LeaveLater, d->hwnd);
}

gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  DropState* d = DropOf(widget);
  if (!d) return FALSE;
  d->leavePending = false;
  if (d->context != context) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  d->x = x;
  d->y = y;
  d->time = time;
  if (d->dataReady)
    DropNow(widget, d);
  else
    d->dropPending = true;
  return TRUE;
}

// The last press, for the double-click rule of the toolkit's settings.
struct LastPress {
  JX_HWND hwnd = nullptr;
  guint button = 0;
  guint32 time = 0;
  double x = 0, y = 0;
  bool wasDouble = false;
};
LastPress g_lastPress;

bool IsDoublePress(GtkWidget* widget, JX_HWND hwnd, const GdkEventButton* e) {
  gint time = 400, distance = 5;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time, "gtk-double-click-distance",
               &distance, nullptr);
  const LastPress& l = g_lastPress;
  return !l.wasDouble && l.hwnd == hwnd && l.button == e->button && e->time - l.time <= static_cast<guint32>(time) &&
         std::abs(e->x - l.x) <= distance && std::abs(e->y - l.y) <= distance;
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
  static const uint32_t kDown[] = {JX_WM_LBUTTONDOWN, JX_WM_MBUTTONDOWN, JX_WM_RBUTTONDOWN};
  static const uint32_t kUp[] = {JX_WM_LBUTTONUP, JX_WM_MBUTTONUP, JX_WM_RBUTTONUP};
  static const uint32_t kDbl[] = {JX_WM_LBUTTONDBLCLK, JX_WM_MBUTTONDBLCLK, JX_WM_RBUTTONDBLCLK};
  static const uint64_t kFlag[] = {JX_MK_LBUTTON, JX_MK_MBUTTON, JX_MK_RBUTTON};
  // The toolkit's own double-press events repeat a press already posted.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool xButton = e->button == 8 || e->button == 9;
  if ((e->button < 1 || e->button > 3) && !xButton) return FALSE;
  const JX_HWND hwnd = HwndOf(widget);
  // A press on the form itself takes the keyboard back from a hosted
  // widget, as a click on a window focuses it.
  if (e->type == GDK_BUTTON_PRESS && GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget)))
    JxPortSetFocus(hwnd);
  uint64_t flags = MouseFlags(e->state);
  uint32_t down, up, dbl;
  if (xButton) {
    down = JX_WM_XBUTTONDOWN;
    up = JX_WM_XBUTTONUP;
    dbl = JX_WM_XBUTTONDBLCLK;
    flags |= (e->button == 8 ? JX_XBUTTON1 : JX_XBUTTON2) << 16;
  } else {
    const int i = static_cast<int>(e->button) - 1;
    down = kDown[i];
    up = kUp[i];
    dbl = kDbl[i];
    if (e->type == GDK_BUTTON_PRESS)
      flags |= kFlag[i];
    else
      flags &= ~kFlag[i];
  }
  uint32_t msg = up;
  if (e->type == GDK_BUTTON_PRESS) {
    const bool twice = IsDoublePress(widget, hwnd, e);
    msg = twice ? dbl : down;
    g_lastPress = LastPress{hwnd, e->button, e->time, e->x, e->y, twice};
    const int hit = NcHitTest(hwnd, e->x_root, e->y_root, msg);
    if (!JxPortIsWindow(hwnd)) return TRUE;
    // A left press on the window's own caption or border is the frame's:
    // the desktop moves or sizes the window (the toolkit does it itself
    // where no window manager offers it).
    GdkWindowEdge edge;
    if (e->button == 1 && hit == JX_HTCAPTION) {
      if (twice) {
        constexpr uint32_t kWmSysCommand = 0x0112;
        JxPortWndPostInput(hwnd, kWmSysCommand, JxPortIsZoomed(hwnd) ? JX_SC_RESTORE_DBL : JX_SC_MAXIMIZE_DBL,
                           Pack(static_cast<int>(e->x), static_cast<int>(e->y)));
      } else {
        gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, static_cast<gint>(e->x_root), static_cast<gint>(e->y_root),
                                   e->time);
      }
      return TRUE;
    }
    if (e->button == 1 && BorderEdge(hit, &edge)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(widget), edge, 1, static_cast<gint>(e->x_root),
                                   static_cast<gint>(e->y_root), e->time);
      return TRUE;
    }
  }
  JxPortWndPostInput(hwnd, msg, flags, Pack(static_cast<int>(e->x), static_cast<int>(e->y)));
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer) {
  GdkWindowEdge edge;
  const int hit = NcHitTest(HwndOf(widget), e->x_root, e->y_root, JX_WM_MOUSEMOVE);
  // Over the frame's own parts the pointer is outside the client area.
  if (!HwndOf(widget) || hit == JX_HTCAPTION || BorderEdge(hit, &edge)) return TRUE;
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSEMOVE, MouseFlags(e->state),
                     Pack(static_cast<int>(e->x), static_cast<int>(e->y)));
  return TRUE;
}

gboolean OnLeave(GtkWidget* widget, GdkEventCrossing*, gpointer) {
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer) {
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = 120;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * 120);
  if (!delta) return FALSE;
  // The delta travels in 16 signed bits: a fling of a smooth wheel may not
  // wrap around to the other direction.
  delta = delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta;
  // The wheel gives screen coordinates, the delta in the high word.
  const uint64_t w = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | MouseFlags(e->state);
  JxPortWndPostInput(HwndOf(widget), JX_WM_MOUSEWHEEL, w,
                     Pack(static_cast<int>(e->x_root), static_cast<int>(e->y_root)));
  return TRUE;
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer) {
  // While a hosted widget has the keyboard, the toolkit hands it the key
  // (a child window's own handler then posts what it does not take).
  if (GTK_IS_WINDOW(widget) && gtk_window_get_focus(GTK_WINDOW(widget))) return FALSE;
  const JX_HWND hwnd = HwndOf(widget);
  const uint32_t vk = JxPortKeyVirtualKey(e->keyval, e->hardware_keycode);
  const int64_t scan = static_cast<int64_t>((e->hardware_keycode > 8 ? e->hardware_keycode - 8 : 0) & 0xFF) << 16;
  GtkIMContext* im = JxPortImeIsAssociated(hwnd) ? ImOf(hwnd) : nullptr;
  if (e->type == GDK_KEY_RELEASE) {
    if (vk) JxPortWndPostInput(hwnd, JX_WM_KEYUP, vk, scan | 1 | (1LL << 30) | (1LL << 31));
    if (im) {
      JxPortImeBeginKey(hwnd);
      gtk_im_context_filter_keypress(im, e);
      JxPortImeEndKey(hwnd, false, 0, 0);
    }
    return TRUE;
  }
  if (im) {
    // The input method sees the key first; what it reports follows the
    // key's own message.
    JxPortImeBeginKey(hwnd);
    const bool consumed = gtk_im_context_filter_keypress(im, e) != FALSE;
    if (JxPortImeEndKey(hwnd, consumed, vk, scan | 1)) return TRUE;
  } else if (vk) {
    JxPortWndPostInput(hwnd, JX_WM_KEYDOWN, vk, scan | 1);
  }
  // The Menu key and Shift+F10 ask for the context menu, at the pointer.
  if (e->keyval == GDK_KEY_Menu || (e->keyval == GDK_KEY_F10 && (e->state & GDK_SHIFT_MASK))) {
    int x = 0, y = 0;
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget)))
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    JxPortWndPostInput(hwnd, JX_WM_CONTEXTMENU, reinterpret_cast<uint64_t>(hwnd), Pack(x, y));
  }
  // The character follows its key, as a translated key would give it.
  const uint32_t ch = JxPortKeyCharacter(e->keyval, (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0);
  if (ch >= 0x10000) {
    JxPortWndPostInput(hwnd, JX_WM_CHAR, 0xD800 + ((ch - 0x10000) >> 10), scan | 1);
    JxPortWndPostInput(hwnd, JX_WM_CHAR, 0xDC00 + ((ch - 0x10000) & 0x3FF), scan | 1);
  } else if (ch) {
    JxPortWndPostInput(hwnd, JX_WM_CHAR, ch, scan | 1);
  }
  return TRUE;
}

bool MenuShown();

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, gpointer) {
  const JX_HWND hwnd = HwndOf(widget);
  // A popup menu grabs the input but, like a system menu, takes no focus
  // from its owner.
  if (!e->in && MenuShown()) return FALSE;
  if (GtkIMContext* im = ImOf(hwnd)) {
    if (e->in)
      gtk_im_context_focus_in(im);
    else
      gtk_im_context_focus_out(im);
  }
  // Inside the top-level the focus may rest on a hosted widget.
  GtkWidget* inner = GTK_IS_WINDOW(widget) ? gtk_window_get_focus(GTK_WINDOW(widget)) : nullptr;
  const JX_HWND focus = JxPortGetFocus();
  if (e->in)
    JxPortSetFocus(inner ? HwndAround(inner) : hwnd);
  else if (focus == hwnd || (focus && JxPortGetParent(focus) == hwnd))
    JxPortSetFocus(nullptr);
  return FALSE;
}

// The toolkit moved the keyboard inside a top-level: to a child window's
// widget (or a widget it holds), or back to the form.
void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer) {
  const JX_HWND top = HwndOf(GTK_WIDGET(window));
  if (!top) return;
  if (focus) {
    if (JX_HWND inner = HwndAround(focus); inner && inner != top) JxPortSetFocus(inner);
    return;
  }
  const JX_HWND was = JxPortGetFocus();
  if (was && JxPortGetParent(was) == top) JxPortSetFocus(top);
}

const char* CursorName(uint32_t id) {
  switch (id) {
    case JX_IDC_IBEAM: return "text";
    case JX_IDC_WAIT: return "wait";
    case JX_IDC_CROSS: return "crosshair";
    case JX_IDC_SIZENWSE: return "nwse-resize";
    case JX_IDC_SIZENESW: return "nesw-resize";
    case JX_IDC_SIZEWE: return "ew-resize";
    case JX_IDC_SIZENS: return "ns-resize";
    case JX_IDC_SIZEALL: return "move";
    case JX_IDC_NO: return "not-allowed";
    case JX_IDC_HAND: return "pointer";
    case JX_IDC_APPSTARTING: return "progress";
    case JX_IDC_HELP: return "help";
    // The core library's own cursors.
    case 105: return "copy";
    case 106: return "no-drop";
    case 121: return "col-resize";
    case 124: return "row-resize";
    default: return "default";
  }
}

gchar* WindowGtkUtf8(const std::u16string& text) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.c_str()), static_cast<glong>(text.size()), nullptr,
                         nullptr, nullptr);
}

gboolean OnTimeout(gpointer fired) {
  *static_cast<bool*>(fired) = true;
  return G_SOURCE_REMOVE;
}

// The popup menu shown now, and its owner's commands.
struct ShownMenu {
  GtkWidget* menu = nullptr;
};
ShownMenu g_menu;

bool MenuShown() { return g_menu.menu != nullptr; }
const char kCommandKey[] = "jx-command";
const char kOwnerKey[] = "jx-owner";

void WindowGtkOnMenuItem(GtkMenuItem* item, gpointer) {
  const uint32_t id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
  // The menu has closed already (a shell closes before its item runs).
  const auto owner = static_cast<JX_HWND>(g_object_get_data(G_OBJECT(item), kOwnerKey));
  if (owner) JxPortPostMessage(owner, JX_WM_COMMAND_MENU, id, 0);
}

gboolean DestroyMenuLater(gpointer menu) {
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

}  // namespace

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

void JxPortGtkBindMenuCommand(GtkWidget* item, JX_HWND owner, uint32_t id) {
  g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(id));
  g_object_set_data(G_OBJECT(item), kOwnerKey, owner);
  g_signal_connect(item, "activate", G_CALLBACK(WindowGtkOnMenuItem), nullptr);
}

void JxPortGtkDestroyMenuLater(GtkWidget* menu) { g_idle_add(DestroyMenuLater, menu); }

namespace {

// The menu closed, with or without a choice. The chosen item runs after
// this, so the widget goes only later.
void OnMenuDone(GtkMenuShell* shell, gpointer) {
  if (g_menu.menu != GTK_WIDGET(shell)) return;
  g_menu = ShownMenu();
  g_idle_add(DestroyMenuLater, shell);
  JxPortWndMenuClosed();
}

// What top-level and child windows alike turn into messages.
void ConnectPaintAndInput(GtkWidget* w, NativeWnd* n) {
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), n);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), nullptr);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(w, "key-release-event", G_CALLBACK(OnKey), nullptr);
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
    // The bridge's window class: its frame exposes the window's accessible tree.
    GtkWidget* w = JxPortNewAccessibleWindow((info.style & JX_WS_POPUP) ? 1 : 0);
    n->widget = w;
    g_object_ref_sink(w);
    g_object_set_data(G_OBJECT(w), kWindowGtkHwndKey, hwnd);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_widget_set_app_paintable(w, TRUE);
    if (info.exStyle & JX_WS_EX_NOACTIVATE) gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
    gchar* title = WindowGtkUtf8(info.title);
    if (title) gtk_window_set_title(GTK_WINDOW(w), title);
    g_free(title);
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK |
                                 GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK | GDK_LEAVE_NOTIFY_MASK);
    JxPortGtkConnectTouch(w, hwnd);
    ConnectPaintAndInput(w, n);
    g_signal_connect(w, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
    g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocus), nullptr);
    g_signal_connect(w, "focus-out-event", G_CALLBACK(OnFocus), nullptr);
    n->im = gtk_im_multicontext_new();
    g_signal_connect(n->im, "preedit-start", G_CALLBACK(OnImPreeditStart), w);
    g_signal_connect(n->im, "preedit-changed", G_CALLBACK(OnImPreeditChanged), w);
    g_signal_connect(n->im, "preedit-end", G_CALLBACK(OnImPreeditEnd), w);
    g_signal_connect(n->im, "commit", G_CALLBACK(OnImCommit), w);
    g_signal_connect(w, "realize", G_CALLBACK(OnRealize), n);
    static const bool hooked = [] {
      Jx_PortImeHooks hooks;
      hooks.reset = ImReset;
      hooks.cursor = ImCursor;
      JxPortImeSetHooks(hooks);
      return true;
    }();
    (void)hooked;
    if (info.exStyle & JX_WS_EX_LAYERED) SetLayered(n, true);
    SetGeometry(n, info.x, info.y, info.width, info.height);
    return n;
  }

  void DestroyNative(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    JxPortImeForget(HwndOf(n->widget));
    if (n->im) {
      g_signal_handlers_disconnect_by_data(n->im, n->widget);
      gtk_im_context_set_client_window(n->im, nullptr);
      g_object_unref(n->im);
      n->im = nullptr;
    }
    if (n->drop) {
      ForgetDrag(n->drop);
      delete n->drop;
      n->drop = nullptr;
    }
    g_object_set_data(G_OBJECT(n->widget), kWindowGtkHwndKey, nullptr);
    g_signal_handlers_disconnect_by_data(n->widget, n);
    // A hosted widget goes with its window; the layer with its top-level.
    n->layer = nullptr;
    gtk_widget_destroy(n->widget);
    g_object_unref(n->widget);
    cairo_region_destroy(n->presentPending);
    if (n->shape) cairo_region_destroy(n->shape);
    delete n;
  }

  void Show(void* native, bool show, bool activate) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    if (!show) {
      gtk_widget_hide(w);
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

  void SetTopmost(void* native, bool topmost) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    gtk_window_set_keep_above(GTK_WINDOW(static_cast<NativeWnd*>(native)->widget), topmost ? TRUE : FALSE);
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
    CloseMenu();
    GtkWidget* owner = static_cast<NativeWnd*>(native)->widget;
    GdkWindow* gw = gtk_widget_get_window(owner);
    if (!gw || !gtk_widget_get_visible(owner)) return false;
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (size_t i = 0; i < items.ids.size(); ++i) {
      GtkWidget* item;
      if (!items.ids[i]) {
        item = gtk_separator_menu_item_new();
      } else {
        gchar* text = WindowGtkUtf8(items.texts[i]);
        const bool checked = i < items.checked.size() && items.checked[i];
        item = checked ? gtk_check_menu_item_new_with_label(text ? text : "")
                       : gtk_menu_item_new_with_label(text ? text : "");
        if (checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_free(text);
        g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(items.ids[i]));
        g_object_set_data(G_OBJECT(item), kOwnerKey, items.owner);
        gtk_widget_set_sensitive(item, items.enabled[i] ? TRUE : FALSE);
        g_signal_connect(item, "activate", G_CALLBACK(WindowGtkOnMenuItem), nullptr);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), owner, nullptr);
    g_menu.menu = menu;
    g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuDone), nullptr);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    const GdkRectangle at = {items.x - ox, items.y - oy, 1, 1};
    // Menus open on a press: without one in hand (a call from script), a
    // press of the pointer on the owner stands for it.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
      trigger = gdk_event_new(GDK_BUTTON_PRESS);
      trigger->button.window = GDK_WINDOW(g_object_ref(gw));
      trigger->button.time = GDK_CURRENT_TIME;
      trigger->button.button = 3;
      trigger->button.x = at.x;
      trigger->button.y = at.y;
      if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw)))
        gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), gw, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    if (g_menu.menu == menu && gtk_widget_get_visible(menu)) return true;
    // Not shown (no pointer grab): the record answers choices itself.
    if (g_menu.menu == menu) {
      g_menu = ShownMenu();
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    return false;
  }

  bool ChooseMenuItem(uint32_t id) override {
    if (!g_menu.menu) return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(g_menu.menu));
    GtkWidget* chosen = nullptr;
    for (GList* l = children; l; l = l->next)
      if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(l->data), kCommandKey)) == id) chosen = GTK_WIDGET(l->data);
    g_list_free(children);
    if (!chosen) return false;
    // As a click on the item: the menu closes, then the item activates.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(g_menu.menu), chosen, TRUE);
    return true;
  }

  void CloseMenu() override {
    if (g_menu.menu) gtk_menu_shell_deactivate(GTK_MENU_SHELL(g_menu.menu));
  }

  void SetSizeLimits(void* native, int minWidth, int minHeight, int maxWidth, int maxHeight) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GdkGeometry g{};
    g.min_width = minWidth > 0 ? minWidth : 1;
    g.min_height = minHeight > 0 ? minHeight : 1;
    // A maximum hint, even a huge one, makes window managers refuse to
    // maximise: only a real limit is given.
    const bool limited = maxWidth < JX_PORT_MAX_TRACK || maxHeight < JX_PORT_MAX_TRACK;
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

  void SetGeometry(void* native, int x, int y, int width, int height) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    if (static_cast<NativeWnd*>(native)->child) {
      // Client coordinates of the top-level; a child may be empty.
      if (GtkWidget* layer = gtk_widget_get_parent(w)) gtk_layout_move(GTK_LAYOUT(layer), w, x, y);
      gtk_widget_set_size_request(w, width > 0 ? width : 0, height > 0 ? height : 0);
      return;
    }
    gtk_window_move(GTK_WINDOW(w), x, y);
    // The toolkit has no empty windows: a size of 0 shows as 1.
    gtk_window_resize(GTK_WINDOW(w), width > 0 ? width : 1, height > 0 ? height : 1);
  }

  void SetTitle(void* native, const std::u16string& title) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    gchar* t = WindowGtkUtf8(title);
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

  void Invalidate(void* native, const Jx_PortWndRect& r) override {
    static_cast<NativeWnd*>(native)->invalidPending = true;
    gtk_widget_queue_draw_area(static_cast<NativeWnd*>(native)->widget, r.left, r.top, r.right - r.left,
                               r.bottom - r.top);
  }

  // Paints run with the toolkit's next frame, which the next pump gives.
  void Update(void*) override { Pump(false, 0); }

  bool Pump(bool wait, int timeoutMs) override {
    if (!wait) {
      // Bounded, so that a source that is always ready cannot hold the
      // queue for ever. Each round looks at the sources once and runs
      // what is ready: asking first whether anything is would look twice.
      bool ran = false;
      for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) ran = true;
      return ran;
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
      // Another thread runs the context: wait the toolkit's own way.
      bool fired = false;
      guint source = timeoutMs >= 0 ? g_timeout_add(static_cast<guint>(timeoutMs), OnTimeout, &fired) : 0;
      g_main_context_iteration(nullptr, TRUE);
      if (source && !fired) g_source_remove(source);
      return true;
    }
    // One iteration of the context, as g_main_context_iteration makes it,
    // with the wait bounded by the caller's time instead of a timeout
    // source added and removed on every wait, and telling whether any
    // source was ready.
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    gint count = 0;
    for (;;) {
      count = g_main_context_query(context, priority, &timeout, m_PollFds.data(), static_cast<gint>(m_PollFds.size()));
      if (count <= static_cast<gint>(m_PollFds.size())) break;
      m_PollFds.resize(static_cast<size_t>(count));
    }
    if (timeoutMs >= 0 && (timeout < 0 || timeout > timeoutMs)) timeout = timeoutMs;
    // A source run below may wait again in a loop of its own and reuse
    // the descriptors: they are not read after the check.
    if (count > 0 || timeout != 0) g_main_context_get_poll_func(context)(m_PollFds.data(), static_cast<guint>(count), timeout);
    const bool ready = g_main_context_check(context, priority, m_PollFds.data(), count);
    g_main_context_dispatch(context);
    g_main_context_release(context);
    return ready;
  }

  void Wake() override { g_main_context_wakeup(nullptr); }

  void Flush() override {
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_sync(d);
  }

  bool Capture(void* native, std::vector<uint32_t>* pixels, int* width, int* height) override {
    GdkWindow* gw = gtk_widget_get_window(static_cast<NativeWnd*>(native)->widget);
    if (!gw || !gdk_window_is_visible(gw)) return false;
    const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
    if (!pb) return false;
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* base = gdk_pixbuf_read_pixels(pb);
    pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const guchar* p = base + y * stride + x * channels;
        const uint32_t a = channels == 4 ? p[3] : 0xFF;
        (*pixels)[static_cast<size_t>(y) * w + x] = (a << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      }
    }
    g_object_unref(pb);
    *width = w;
    *height = h;
    return true;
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
    if (rects.empty()) {
      gtk_widget_shape_combine_region(w, nullptr);
      gtk_widget_input_shape_combine_region(w, nullptr);
      if (inner) gtk_widget_shape_combine_region(inner, nullptr);
      return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const Jx_PortWndRect& r : rects) {
      const cairo_rectangle_int_t cr = {r.left, r.top, r.right - r.left, r.bottom - r.top};
      if (cr.width > 0 && cr.height > 0) cairo_region_union_rectangle(region, &cr);
    }
    gtk_widget_shape_combine_region(w, region);
    gtk_widget_input_shape_combine_region(w, region);
    if (inner) gtk_widget_shape_combine_region(inner, region);
    if (n->child)
      n->shape = region;
    else
      cairo_region_destroy(region);
  }

  static GtkWindow* ActiveToplevel() {
    GtkWindow* active = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !active; l = l->next)
      if (gtk_window_is_active(GTK_WINDOW(l->data))) active = GTK_WINDOW(l->data);
    g_list_free(tops);
    return active;
  }

  static void PlaceMessageBox(GtkWidget* box, gpointer data) {
    GdkWindow* over = gtk_widget_get_window(GTK_WIDGET(data));
    if (!over || !gdk_window_is_visible(over)) return;
    GdkRectangle frame, work;
    gdk_window_get_frame_extents(over, &frame);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(over), over);
    if (!monitor) return;
    gdk_monitor_get_workarea(monitor, &work);
    int x = 0, y = 0;
    JxPortPlaceMessageBox(Jx_PortWndRect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height},
                          Jx_PortWndRect{work.x, work.y, work.x + work.width, work.y + work.height},
                          gtk_widget_get_allocated_width(box), gtk_widget_get_allocated_height(box), &x, &y);
    gtk_window_move(GTK_WINDOW(box), x, y);
  }

  int MessageBox(void* owner, const std::u16string& text, const std::u16string& caption, uint32_t type) override {
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    switch (type & 0xF0) {
      case JX_MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
      case JX_MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
      case JX_MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
      case JX_MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
      default: break;
    }
    GtkWindow* parent = owner ? GTK_WINDOW(gtk_widget_get_toplevel(static_cast<NativeWnd*>(owner)->widget)) : nullptr;
    gchar* body = WindowGtkUtf8(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", body ? body : "");
    g_free(body);
    gchar* title = WindowGtkUtf8(caption);
    if (title) gtk_window_set_title(GTK_WINDOW(dialog), title);
    g_free(title);
    // Over the window the user is in (its owner, else the process's active
    // window) the box is placed once it has its size, before it shows;
    // without one the toolkit centres it on the screen.
    GtkWindow* over = parent ? parent : ActiveToplevel();
    if (over && gtk_widget_get_window(GTK_WIDGET(over))) {
      g_signal_connect_after(dialog, "realize", G_CALLBACK(PlaceMessageBox), over);
    } else {
      gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    }
    switch (type & 0xF) {
      case JX_MB_OKCANCEL:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_OK", JX_IDOK, "_Cancel", JX_IDCANCEL, nullptr);
        break;
      case JX_MB_YESNOCANCEL:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", JX_IDYES, "_No", JX_IDNO, "_Cancel", JX_IDCANCEL, nullptr);
        break;
      case JX_MB_YESNO:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", JX_IDYES, "_No", JX_IDNO, nullptr);
        break;
      default:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_OK", JX_IDOK, nullptr);
        break;
    }
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer > 0 ? answer : -1;
  }

  void Presented(JX_HWND hwnd, const Jx_PortWndRect& rect) override {
    // Runs at once on the toolkit's thread, else with its next turn. (An
    // invoke of the context from another thread would run it on that thread
    // whenever the toolkit's thread is not in its loop, and hold the loop
    // from the toolkit's thread meanwhile.)
    auto* area = new PresentedArea{hwnd, rect};
    if (RunsToolkitOnThisThread())
      ShowPresented(area);
    else
      g_idle_add_full(G_PRIORITY_DEFAULT, ShowPresented, area, nullptr);
  }

  void SetLayered(void* native, bool layered) override {
    if (static_cast<NativeWnd*>(native)->child) return;
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    // The visual is fixed once the window is realized.
    if (gtk_widget_get_realized(w)) return;
    GdkScreen* screen = gtk_widget_get_screen(w);
    GdkVisual* visual = layered ? gdk_screen_get_rgba_visual(screen) : nullptr;
    gtk_widget_set_visual(w, visual ? visual : gdk_screen_get_system_visual(screen));
  }

  void* ToolkitWindow(void* native) override { return gtk_widget_get_toplevel(static_cast<NativeWnd*>(native)->widget); }

  void* CreateChildNative(JX_HWND hwnd, void* parentNative, const Jx_PortNativeInfo& info) override {
    auto* parent = static_cast<NativeWnd*>(parentNative);
    // Children of child windows stay without a native side.
    if (!RunsToolkitOnThisThread() || parent->child) return nullptr;
    auto* n = new NativeWnd;
    n->child = true;
    n->presentPending = cairo_region_create();
    n->hasBackground = info.hasBackground;
    n->background = info.background;
    GtkWidget* w = gtk_event_box_new();
    n->widget = w;
    g_object_ref_sink(w);
    g_object_set_data(G_OBJECT(w), kWindowGtkHwndKey, hwnd);
    gtk_widget_set_app_paintable(w, TRUE);
    gtk_widget_set_can_focus(w, TRUE);
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
    ConnectPaintAndInput(w, n);
    gtk_layout_put(GTK_LAYOUT(Layer(parent)), w, info.x, info.y);
    gtk_widget_set_size_request(w, info.width > 0 ? info.width : 0, info.height > 0 ? info.height : 0);
    return n;
  }

  void* ToolkitHolder(void* native) override {
    auto* n = static_cast<NativeWnd*>(native);
    return n->child ? n->widget : Layer(n);
  }

  uint64_t ForeignWindowId(void* native) override {
    GtkWidget* w = static_cast<NativeWnd*>(native)->widget;
    gtk_widget_realize(w);
    GdkWindow* gw = gtk_widget_get_window(w);
    // A foreign client embeds into a real X window of its own.
    if (!gw || !GDK_IS_X11_WINDOW(gw) || !gdk_window_ensure_native(gw)) return 0;
    return gdk_x11_window_get_xid(gw);
  }

  bool SetDropTarget(void* native, JX_HWND hwnd, Jx_PortDropHandler handler, void* user) override {
    auto* n = static_cast<NativeWnd*>(native);
    if (!handler) {
      if (!n->drop) return true;
      gtk_drag_dest_unset(n->widget);
      ForgetDrag(n->drop);
      delete n->drop;
      n->drop = nullptr;
      return true;
    }
    if (!n->drop) {
      n->drop = new DropState;
      static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>(kUriList), 0, 0}};
      // The window answers every step itself.
      gtk_drag_dest_set(n->widget, GtkDestDefaults(0), kTargets, 1,
                        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    }
    if (n->drop && !g_object_get_data(G_OBJECT(n->widget), "jx-drop-signals")) {
      g_object_set_data(G_OBJECT(n->widget), "jx-drop-signals", GINT_TO_POINTER(1));
      g_signal_connect(n->widget, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
      g_signal_connect(n->widget, "drag-leave", G_CALLBACK(OnDragLeave), nullptr);
      g_signal_connect(n->widget, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
      g_signal_connect(n->widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
    }
    n->drop->hwnd = hwnd;
    n->drop->handler = handler;
    n->drop->user = user;
    return true;
  }

 private:
  // The top-level's layer of children, made with the first one. It asks
  // for no size of its own and takes no input: the form's own handlers
  // still see everything outside its children.
  static GtkWidget* Layer(NativeWnd* top) {
    if (!top->layer) {
      top->layer = gtk_layout_new(nullptr, nullptr);
      gtk_container_add(GTK_CONTAINER(top->widget), top->layer);
      gtk_widget_show(top->layer);
      g_signal_connect(top->widget, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
    }
    return top->layer;
  }

  uint64_t m_Thread;
  // The descriptors a wait polls, kept between waits.
  std::vector<GPollFD> m_PollFds = std::vector<GPollFD>(16);
};

}  // namespace

Jx_PortWndBackend* JxPortMakeGtkBackend() {
  if (!gdk_display_get_default() && !gtk_init_check(nullptr, nullptr)) return nullptr;
  if (!gdk_display_get_default()) return nullptr;
  // The thread that chooses the back end runs the toolkit.
  static GtkBackend backend(JxPortGetCurrentThreadId());
  return &backend;
}
