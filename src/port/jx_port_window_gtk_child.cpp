// The GTK back end's child windows (a hosted component's window): a
// windowed widget placed in its top-level's layer of children, above the
// painted surface, with the same paint and input as a top-level; it can
// hold one toolkit widget of its own (a web page), or a foreign client
// that embeds into its real display window.
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {

NativeWnd* CreateChild(JX_HWND hwnd, NativeWnd* parent, const Jx_PortNativeInfo& info) {
  auto* n = new NativeWnd;
  n->child = true;
  n->presentPending = cairo_region_create();
  n->hasBackground = info.hasBackground;
  n->background = info.background;
  GtkWidget* w = gtk_event_box_new();
  n->widget = w;
  g_object_ref_sink(w);
  g_object_set_data(G_OBJECT(w), kHwndKey, hwnd);
  gtk_widget_set_app_paintable(w, TRUE);
  gtk_widget_set_can_focus(w, TRUE);
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
  ConnectPaintAndInput(w, n);
  // Its picture is made at its top-level's ratio.
  JxPortWndNativeScale(hwnd, JxPortCssScale(), gtk_widget_get_scale_factor(parent->widget));
  gtk_layout_put(GTK_LAYOUT(ChildLayer(parent)), w, JxPortCssToToolkit(info.x), JxPortCssToToolkit(info.y));
  gtk_widget_set_size_request(w, info.width > 0 ? JxPortCssToToolkit(info.width) : 0,
                              info.height > 0 ? JxPortCssToToolkit(info.height) : 0);
  return n;
}

// It asks for no size of its own and takes no input: the form's own
// handlers still see everything outside its children.
GtkWidget* ChildLayer(NativeWnd* top) {
  if (!top->layer) {
    top->layer = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(top->widget), top->layer);
    gtk_widget_show(top->layer);
    g_signal_connect(top->widget, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
  }
  return top->layer;
}

uint64_t ForeignWindowId(NativeWnd* n) {
  GtkWidget* w = n->widget;
  gtk_widget_realize(w);
  GdkWindow* gw = gtk_widget_get_window(w);
  // A foreign client embeds into a real X window of its own.
  if (!gw || !GDK_IS_X11_WINDOW(gw) || !gdk_window_ensure_native(gw)) return 0;
  return gdk_x11_window_get_xid(gw);
}

}  // namespace jx_portgtk
