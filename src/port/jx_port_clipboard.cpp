/*
 * Reads, replaces, empties and hands over the desktop's CLIPBOARD selection through GTK. Each
 * public call first asks Clipboard() for the selection and ends early when there is no display.
 * Comma-separated text that is set lives on in a heap string, which GTK serves and releases
 * through the two callbacks. The hand-over runs a main loop of its own, which either the manager's
 * answer or a timer ends.
 */
#include "port/jx_port_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_display.h"
#include "port/jx_port_error.h"

namespace {

GtkClipboard* Clipboard() {
  if (!JxPortDisplayAvailable()) return nullptr;
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// The order is the order of preference when reading: the first target that yields data wins.
const char* const kCsvTargets[] = {"Csv", "text/csv"};

// Runs whenever a reader asks for the content. The reply carries the target that was asked for, so
// one string serves both names; 8 is the number of bits per data unit.
void ProvideCsv(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const std::string* text = static_cast<const std::string*>(data);
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text->data()), static_cast<gint>(text->size()));
}

// GTK calls this once the content is replaced or cleared, which ends the string's life.
void FreeCsv(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

// The wait for the clipboard manager's answer to a hand-over.
struct HandOver {
  GMainLoop* loop;
  GdkAtom manager;
  guint bound;  // the source that ends the wait; 0 once it did
};

// Answers for other selections can reach the same widget, hence the test. FALSE lets GTK's own
// handling of the event go on.
gboolean OnManagerAnswer(GtkWidget*, GdkEventSelection* e, gpointer data) {
  auto* h = static_cast<HandOver*>(data);
  if (e->selection == h->manager) g_main_loop_quit(h->loop);
  return FALSE;
}

gboolean OnHandOverBound(gpointer data) {
  auto* h = static_cast<HandOver*>(data);
  // Returning G_SOURCE_REMOVE destroys the source, so its id must not be removed again after the
  // loop.
  h->bound = 0;
  g_main_loop_quit(h->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

uint32_t JxPortClipboardGetText(Jx_PortClipFormat format, Jx_XString& out, bool* available) {
  if (available) *available = false;
  GtkClipboard* cb = Clipboard();
  if (!cb) return JX_ERROR_CLIPBOARD_NOT_OPEN;
  if (format == Jx_PortClipFormat::kText) {
    gchar* text = gtk_clipboard_wait_for_text(cb);
    if (!text) return JX_ERROR_SUCCESS;
    out = Jx_XString::FromUtf8(text);
    g_free(text);
    if (available) *available = true;
    return JX_ERROR_SUCCESS;
  }
  for (const char* target : kCsvTargets) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern(target, FALSE));
    if (!data) continue;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    // GTK reports a negative length for a failed transfer; the next target is then tried.
    if (bytes && length >= 0) {
      // The 8-bit text ends at its first zero, if any.
      const char* chars = reinterpret_cast<const char*>(bytes);
      size_t n = strnlen(chars, static_cast<size_t>(length));
      out = Jx_XString::FromUtf8(std::string_view(chars, n));
      if (available) *available = true;
      gtk_selection_data_free(data);
      return JX_ERROR_SUCCESS;
    }
    gtk_selection_data_free(data);
  }
  return JX_ERROR_SUCCESS;
}

uint32_t JxPortClipboardSetText(Jx_PortClipFormat format, const char16_t* text, int length) {
  GtkClipboard* cb = Clipboard();
  if (!cb) return JX_ERROR_CLIPBOARD_NOT_OPEN;
  std::string utf8 = Jx_XString(text ? text : u"", length < 0 ? -1 : length).ToUtf8();
  if (format == Jx_PortClipFormat::kText) {
    gtk_clipboard_set_text(cb, utf8.data(), static_cast<gint>(utf8.size()));
  } else {
    GtkTargetEntry targets[2] = {{const_cast<gchar*>(kCsvTargets[0]), 0, 0},
                                 {const_cast<gchar*>(kCsvTargets[1]), 0, 0}};
    // GTK asks for the bytes long after this call returns, so they need their own heap copy. GTK
    // owns it on success; on failure it ignores both callbacks, so the copy is deleted here.
    std::string* held = new std::string(std::move(utf8));
    if (!gtk_clipboard_set_with_data(cb, targets, 2, ProvideCsv, FreeCsv, held)) {
      delete held;
      return JX_ERROR_CLIPBOARD_NOT_OPEN;
    }
  }
  return JX_ERROR_SUCCESS;
}

void JxPortClipboardHandOver(uint32_t boundMs) {
  GtkClipboard* cb = Clipboard();
  if (!cb) return;
  GdkDisplay* display = gtk_clipboard_get_display(cb);
  if (!gdk_display_supports_clipboard_persistence(display)) return;
  // The window that serves the clipboard is one of this process's only
  // while the process owns it.
  GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gpointer widget = nullptr;
  if (owner) gdk_window_get_user_data(owner, &widget);
  if (!widget || !GTK_IS_WIDGET(widget)) return;
  // The manager reads the content from that window, then answers it; the
  // loop serves the reads. No target list: the manager keeps every one.
  HandOver h{g_main_loop_new(nullptr, FALSE), gdk_atom_intern_static_string("CLIPBOARD_MANAGER"), 0};
  // The handler and the timer are in place before the request goes out, so no answer can be
  // missed.
  const gulong answer = g_signal_connect(widget, "selection-notify-event", G_CALLBACK(OnManagerAnswer), &h);
  h.bound = g_timeout_add(boundMs, OnHandOverBound, &h);
  gdk_display_store_clipboard(display, owner, GDK_CURRENT_TIME, nullptr, 0);
  g_main_loop_run(h.loop);
  // After an answer the timer is still pending and points at `h` on this stack frame, so it has to
  // go before the return, as does the signal handler.
  if (h.bound) g_source_remove(h.bound);
  g_signal_handler_disconnect(widget, answer);
  g_main_loop_unref(h.loop);
}

uint32_t JxPortClipboardClear() {
  GtkClipboard* cb = Clipboard();
  if (!cb) return JX_ERROR_CLIPBOARD_NOT_OPEN;
  // Take the clipboard over from its owner, then give it up: it is empty.
  gtk_clipboard_set_text(cb, "", 0);
  gtk_clipboard_clear(cb);
  return JX_ERROR_SUCCESS;
}
