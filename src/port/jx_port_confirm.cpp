// The confirmation dialog on GTK.
#include "port/jx_port_confirm.h"

#include <gtk/gtk.h>

#include <atomic>
#include <string>

#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"

namespace {

std::atomic<JxPortConfirmBackEnd> g_backEnd{nullptr};

struct Answer {
  int response = GTK_RESPONSE_NONE;
  bool given = false;
  bool inQueue = false;  // the wait sleeps in the thread's message queue
};

void Give(Answer& answer, int response) {
  if (answer.given) return;
  answer.given = true;
  answer.response = response;
  if (answer.inQueue) JxPortPostMessage(nullptr, JX_WM_NULL, 0, 0);  // wakes the wait
}

void OnResponse(GtkDialog*, gint response, gpointer data) { Give(*static_cast<Answer*>(data), response); }

// Taken off the screen by anyone else: no answer, which is "No".
void OnUnmap(GtkWidget*, gpointer data) { Give(*static_cast<Answer*>(data), GTK_RESPONSE_NONE); }

// The close box answers (through "response"); the dialog stays until the
// wait below destroys it.
gboolean KeepOnDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// The modal wait. On the thread that runs the window layer's toolkit it
// runs the thread's messages: the toolkit's events (the dialog's own
// drawing and input among them), and the messages posted and sent to the
// application's windows and their timers, so that a form behind the
// dialog keeps painting what it is sent, and no worker that sends to this
// thread waits for the answer. The toolkit's modal grab keeps the user's
// input to the dialog. A WM_QUIT met on the way ends the wait as "No" and
// is put back for the loop outside.
void WaitForAnswer(GtkWidget* dialog, Answer& answer) {
  if (!JxPortWndHasToolkit() || !JxPortWndOnToolkitThread()) {
    // No application window lives on this thread: the toolkit's own loop.
    answer.response = gtk_dialog_run(GTK_DIALOG(dialog));
    return;
  }
  answer.inQueue = true;
  Jx_PortMsg m;
  while (!answer.given) {
    const int got = JxPortGetMessage(&m, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) JxPortPostQuitMessage(static_cast<int>(m.wParam));
      answer.response = GTK_RESPONSE_NO;
      return;
    }
    JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
  }
}

int RunGtkDialog(const Jx_ConfirmRequest& request, int& checked) {
  checked = 0;
  if (!gtk_init_check(nullptr, nullptr)) return JX_CONFIRM_NO;
  std::string message = request.message.ToUtf8();
  for (size_t p; (p = message.find("\r\n")) != std::string::npos;) message.erase(p, 1);

  GtkWidget* dialog = gtk_dialog_new();
  const std::string caption = request.caption.IsEmpty() ? std::string("Confirm") : request.caption.ToUtf8();
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (request.topmost) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 10);
  // No icon: a theme without image loaders would abort the process.
  GtkWidget* text = gtk_label_new(message.c_str());
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(content), text, TRUE, TRUE, 0);
  GtkWidget* box = gtk_check_button_new_with_label(request.label.ToUtf8().c_str());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), request.checked ? TRUE : FALSE);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(content), box, FALSE, FALSE, 0);
  if (request.label.IsEmpty()) gtk_widget_set_no_show_all(box, TRUE);  // a plain Yes/No question

  gtk_dialog_add_button(GTK_DIALOG(dialog), "Yes", GTK_RESPONSE_YES);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "No", GTK_RESPONSE_NO);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  // The two buttons sit side by side in the middle, not at the end.
  GtkWidget* actions = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES));
  if (GTK_IS_BUTTON_BOX(actions)) gtk_button_box_set_layout(GTK_BUTTON_BOX(actions), GTK_BUTTONBOX_CENTER);

  Answer answer;
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &answer);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(KeepOnDelete), nullptr);
  gtk_widget_show_all(dialog);
  g_signal_connect(dialog, "unmap", G_CALLBACK(OnUnmap), &answer);
  WaitForAnswer(dialog, answer);
  const int response = answer.response;
  checked = !request.label.IsEmpty() && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)) ? 1 : 0;
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return response == GTK_RESPONSE_YES ? JX_CONFIRM_YES : JX_CONFIRM_NO;
}

}  // namespace

int JxPortRunConfirmDialog(const Jx_ConfirmRequest& request, int& checked) {
  JxPortConfirmBackEnd backEnd = g_backEnd.load();
  if (backEnd) {
    checked = 0;
    return backEnd(request, checked) == JX_CONFIRM_YES ? JX_CONFIRM_YES : JX_CONFIRM_NO;
  }
  return RunGtkDialog(request, checked);
}

void JxPortSetConfirmBackEnd(JxPortConfirmBackEnd backEnd) { g_backEnd.store(backEnd); }
