// The GTK back end's message boxes: a modal toolkit dialog with the box's
// icon and buttons, placed over the window the user is in; the answer is
// the chosen button's id.
#include "port/jx_port_gtkdialog.h"
#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {
namespace {

GtkWindow* ActiveToplevel() {
  GtkWindow* active = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !active; l = l->next)
    if (gtk_window_is_active(GTK_WINDOW(l->data))) active = GTK_WINDOW(l->data);
  g_list_free(tops);
  return active;
}

void PlaceMessageBox(GtkWidget* box, gpointer data) {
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

GtkMessageType MessageKind(uint32_t type) {
  switch (type & 0xF0) {
    case JX_MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case JX_MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case JX_MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case JX_MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

void AddButtons(GtkWidget* dialog, uint32_t type) {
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
}

GtkWidget* NewMessageDialog(GtkWindow* parent, const std::u16string& text, const std::u16string& caption,
                            uint32_t type) {
  gchar* body = Utf8(text);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageKind(type), GTK_BUTTONS_NONE, "%s", body ? body : "");
  g_free(body);
  gchar* title = Utf8(caption);
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_free(title);
  return dialog;
}

}  // namespace

int MessageBox(NativeWnd* owner, const std::u16string& text, const std::u16string& caption, uint32_t type) {
  // A box without an owner belongs to the window the user is in.
  GtkWindow* parent = owner ? GTK_WINDOW(gtk_widget_get_toplevel(owner->widget)) : ActiveToplevel();
  GtkWidget* dialog = NewMessageDialog(parent, text, caption, type);
  // Over the window the user is in (its owner, else the process's active
  // window) the box is placed once it has its size, before it shows;
  // without one the toolkit centres it on the screen.
  GtkWindow* over = parent;
  if (over && gtk_widget_get_window(GTK_WIDGET(over))) {
    g_signal_connect_after(dialog, "realize", G_CALLBACK(PlaceMessageBox), over);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  AddButtons(dialog, type);
  const int answer = JxPortRunGtkDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer > 0 ? answer : -1;
}

}  // namespace jx_portgtk

void* JxPortWndDialogParent(JX_HWND owner) {
  auto* top = static_cast<GtkWidget*>(owner ? JxPortWndToolkitWindow(owner) : nullptr);
  if (top && GTK_IS_WINDOW(top) && gtk_widget_get_visible(top)) return top;
  return jx_portgtk::ActiveToplevel();
}
