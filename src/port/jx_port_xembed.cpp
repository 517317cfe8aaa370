/*
 * Reports the X display and puts an XEmbed socket into a child window's holder widget. Each public
 * call asks XDisplay first, so with another back end or a display that is not X11 it answers false
 * or 0 before any X call is made. The socket is not remembered here: the holder's only child is
 * the record of it, and that is how a later call finds the first one's socket.
 */
#include "port/jx_port_xembed.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include "port/jx_port_webview.h"

namespace {

GdkDisplay* XDisplay() {
  GdkDisplay* display = JxPortWndGetBackend() == JX_PORT_WND_GTK ? gdk_display_get_default() : nullptr;
  return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

GtkSocket* SocketOf(JX_HWND hwnd) {
  auto* holder = static_cast<GtkWidget*>(JxPortWndToolkitHolder(hwnd));
  if (!holder || !GTK_IS_BIN(holder)) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(holder));
  return child && GTK_IS_SOCKET(child) ? GTK_SOCKET(child) : nullptr;
}

}  // namespace

bool JxPortGetXDisplayInfo(Jx_PortXDisplayInfo* info) {
  GdkDisplay* display = XDisplay();
  if (!info || !display) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  GdkVisual* visual = gdk_screen_get_system_visual(screen);
  Screen* x = gdk_x11_screen_get_xscreen(screen);
  info->display = gdk_x11_display_get_xdisplay(display);
  info->visual = gdk_x11_visual_get_xvisual(visual);
  info->colormap = DefaultColormapOfScreen(x);
  info->depth = static_cast<uint32_t>(gdk_visual_get_depth(visual));
  return true;
}

uint64_t JxPortXEmbedSocket(JX_HWND hwnd) {
  if (!XDisplay()) return 0;
  if (GtkSocket* socket = SocketOf(hwnd)) return gtk_socket_get_id(socket);
  auto* holder = static_cast<GtkWidget*>(JxPortWndToolkitHolder(hwnd));
  // Only a child window (an empty holder of one widget) takes a socket.
  if (!holder || !GTK_IS_BIN(holder) || gtk_bin_get_child(GTK_BIN(holder))) return 0;
  GtkWidget* socket = gtk_socket_new();
  gtk_container_add(GTK_CONTAINER(holder), socket);
  gtk_widget_show(socket);
  // The id is that of the socket's X window, which exists only once the widget is realized, and
  // realizing needs the socket inside the holder first.
  gtk_widget_realize(socket);
  return gtk_socket_get_id(GTK_SOCKET(socket));
}

uint64_t JxPortXWindowId(JX_HWND hwnd) { return XDisplay() ? JxPortGetForeignWindowId(hwnd) : 0; }
