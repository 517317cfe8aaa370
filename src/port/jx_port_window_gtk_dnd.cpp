// The GTK back end's dropped files: a window that takes drops answers each
// step of a drag itself. The file list of a drag over it is asked for once;
// the window's handler hears of the drag's enter (with the list), moves,
// leave and drop, and its answer to the enter says whether it takes files.
#include <string>
#include <vector>

#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {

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

namespace {

const char kUriList[] = "text/uri-list";

DropState* DropOf(GtkWidget* w) {
  NativeWnd* n = NativeWndOf(HwndOf(w));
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
  e.x = JxPortToolkitPointToCss(ox + d->x);
  e.y = JxPortToolkitPointToCss(oy + d->y);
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

// The local files among the drag's addresses: a file on another machine
// is no path here.
void TakeLocalPaths(GtkSelectionData* data, std::vector<std::string>* paths) {
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  for (gchar** u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*u, &host, nullptr);
    if (path && (!host || g_strcmp0(host, "localhost") == 0)) paths->emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint, gpointer) {
  DropState* d = DropOf(widget);
  if (!d || d->context != context || d->dataReady) return;
  TakeLocalPaths(data, &d->paths);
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
  NativeWnd* n = NativeWndOf(hwnd);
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

// The widget takes file lists, and its drag signals come here (once).
void BecomeDropTarget(NativeWnd* n) {
  if (!n->drop) {
    n->drop = new DropState;
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>(kUriList), 0, 0}};
    // The window answers every step itself.
    gtk_drag_dest_set(n->widget, GtkDestDefaults(0), kTargets, 1,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  }
  if (g_object_get_data(G_OBJECT(n->widget), "jx-drop-signals")) return;
  g_object_set_data(G_OBJECT(n->widget), "jx-drop-signals", GINT_TO_POINTER(1));
  g_signal_connect(n->widget, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
  g_signal_connect(n->widget, "drag-leave", G_CALLBACK(OnDragLeave), nullptr);
  g_signal_connect(n->widget, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
  g_signal_connect(n->widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
}

}  // namespace

void ForgetDropTarget(NativeWnd* n) {
  if (!n->drop) return;
  ForgetDrag(n->drop);
  delete n->drop;
  n->drop = nullptr;
}

bool SetDropTarget(NativeWnd* n, JX_HWND hwnd, Jx_PortDropHandler handler, void* user) {
  if (!handler) {
    if (!n->drop) return true;
    gtk_drag_dest_unset(n->widget);
    ForgetDropTarget(n);
    return true;
  }
  BecomeDropTarget(n);
  n->drop->hwnd = hwnd;
  n->drop->handler = handler;
  n->drop->user = user;
  return true;
}

}  // namespace jx_portgtk
