// The toolkit's dialogs run to their answer or to the session's end.
#include "port/jx_port_gtkdialog.h"

#include "port/jx_port_endsignal.h"

namespace {

struct Run {
  gint response = GTK_RESPONSE_NONE;
  bool done = false;
};

void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->done) return;
  run->response = response;
  run->done = true;
}

void OnGone(GtkWidget*, gpointer data) { static_cast<Run*>(data)->done = true; }

// The close box answers as the toolkit's own run has it answer; the dialog
// stays for its caller.
gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer data) {
  OnResponse(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT, data);
  return TRUE;
}

}  // namespace

gint JxPortRunGtkDialog(GtkDialog* dialog) {
  Run run;
  GtkWindow* window = GTK_WINDOW(dialog);
  g_object_ref(dialog);
  const gulong handlers[] = {
      g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &run),
      g_signal_connect(dialog, "unmap", G_CALLBACK(OnGone), &run),
      g_signal_connect(dialog, "destroy", G_CALLBACK(OnGone), &run),
      g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDelete), &run),
  };
  const bool wasModal = gtk_window_get_modal(window);
  if (!wasModal) gtk_window_set_modal(window, TRUE);
  if (!gtk_widget_get_visible(GTK_WIDGET(dialog))) gtk_widget_show(GTK_WIDGET(dialog));
  // The end signal's quit wakes the toolkit's wait (the thread's queue
  // wakes its context whenever something is posted to it).
  while (!run.done && JxPortGetEndSignal() == 0) g_main_context_iteration(nullptr, TRUE);
  if (!wasModal && !gtk_widget_in_destruction(GTK_WIDGET(dialog))) gtk_window_set_modal(window, FALSE);
  // A destroyed dialog has lost its handlers already.
  for (gulong id : handlers)
    if (g_signal_handler_is_connected(dialog, id)) g_signal_handler_disconnect(dialog, id);
  g_object_unref(dialog);
  return run.response;
}
