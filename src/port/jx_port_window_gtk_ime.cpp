// The GTK back end's input method: each top-level window has a toolkit
// input-method context whose reports (pre-edit, commit) go to the window's
// input-method state (jx_port_ime.cpp), which makes the IME messages, and
// a composer of dead keys for the fields that allow no input method.
#include <cstring>
#include <vector>

#include "port/jx_port_ime.h"
#include "port/jx_port_window_gtk_internal.h"

namespace jx_portgtk {
namespace {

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

// Marks the target clause of the pre-edit: the part the input method
// highlights with a background (or reverse video).
void MarkTargetClause(const gchar* text, PangoAttrList* attrs, std::vector<uint8_t>* bytes) {
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  do {
    gint start = 0, end = 0;
    pango_attr_iterator_range(it, &start, &end);
    const int length = static_cast<int>(strlen(text));
    if (end > length) end = length;
    if (pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND)) {
      const int from = Utf16Length(text, start), to = Utf16Length(text, end);
      for (int i = from; i < to && i < static_cast<int>(bytes->size()); ++i) (*bytes)[i] = JX_ATTR_TARGET_CONVERTED;
    }
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
}

// The pre-edit, its cursor and its target clause.
void OnImPreeditChanged(GtkIMContext* im, gpointer widget) {
  gchar* text = nullptr;
  PangoAttrList* attrs = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(im, &text, &attrs, &cursor);
  const std::u16string units = Utf16(text);
  std::vector<uint8_t> bytes(units.size(), JX_ATTR_INPUT);
  if (attrs) {
    MarkTargetClause(text, attrs, &bytes);
    pango_attr_list_unref(attrs);
  }
  const gchar* at = g_utf8_offset_to_pointer(text, cursor);
  JxPortImePreeditChanged(HwndOf(GTK_WIDGET(widget)), units, Utf16Length(text, static_cast<int>(at - text)), bytes);
  g_free(text);
}

void ImReset(JX_HWND hwnd) {
  if (GtkIMContext* im = ImOf(hwnd)) gtk_im_context_reset(im);
}

// The caret rectangle in the coordinates of the context's client window
// (the top-level's own window, whose origin is the client area's). It comes
// in CSS pixels; the context wants the toolkit's own, which differ from
// them under a screen resolution other than 96 per inch.
void ImCursor(JX_HWND hwnd, int x, int y, int width, int height) {
  const Jx_PortWndRect t = ToToolkit(Jx_PortWndRect{x, y, x + width, y + height});
  GdkRectangle r = {t.left, t.top, t.right - t.left, t.bottom - t.top};
  if (GtkIMContext* im = ImOf(hwnd)) gtk_im_context_set_cursor_location(im, &r);
}

// The context has the focus while its window has it and it may take keys.
void ApplyImFocus(NativeWnd* n) {
  if (n->imFocus && n->imOn)
    gtk_im_context_focus_in(n->im);
  else
    gtk_im_context_focus_out(n->im);
}

// A field that allows no input method: the context gives up the focus, so
// the toolkit's input method (which may watch every key of the process
// while focused) lets the keys pass; a password field says so, as a
// toolkit entry does.
void ImEnable(JX_HWND hwnd, bool on, bool password) {
  NativeWnd* n = NativeWndOf(hwnd);
  if (!n || !n->im) return;
  g_object_set(n->im, "input-purpose", password ? GTK_INPUT_PURPOSE_PASSWORD : GTK_INPUT_PURPOSE_FREE_FORM, nullptr);
  // A dead key pressed in one field composes nothing in the next.
  if (n->composer) gtk_im_context_reset(n->composer);
  if (n->imOn == on) return;
  n->imOn = on;
  if (n->imFocus) ApplyImFocus(n);
}

}  // namespace

GtkIMContext* ImOf(JX_HWND hwnd) {
  NativeWnd* n = NativeWndOf(hwnd);
  return n ? n->im : nullptr;
}

GtkIMContext* KeyContextOf(JX_HWND hwnd) {
  NativeWnd* n = NativeWndOf(hwnd);
  if (!n) return nullptr;
  return JxPortImeIsAssociated(hwnd) ? n->im : n->composer;
}

void AttachIme(NativeWnd* n, GtkWidget* w) {
  n->im = gtk_im_multicontext_new();
  g_signal_connect(n->im, "preedit-start", G_CALLBACK(OnImPreeditStart), w);
  g_signal_connect(n->im, "preedit-changed", G_CALLBACK(OnImPreeditChanged), w);
  g_signal_connect(n->im, "preedit-end", G_CALLBACK(OnImPreeditEnd), w);
  g_signal_connect(n->im, "commit", G_CALLBACK(OnImCommit), w);
  // The composer's pre-edit (the pending accent) stays unseen, as a
  // password field shows none.
  n->composer = gtk_im_context_simple_new();
  g_signal_connect(n->composer, "commit", G_CALLBACK(OnImCommit), w);
  static const bool hooked = [] {
    Jx_PortImeHooks hooks;
    hooks.reset = ImReset;
    hooks.cursor = ImCursor;
    hooks.enable = ImEnable;
    JxPortImeSetHooks(hooks);
    return true;
  }();
  (void)hooked;
}

void FocusIme(NativeWnd* n, bool in) {
  if (!n || !n->im) return;
  if (!in && n->composer) gtk_im_context_reset(n->composer);
  n->imFocus = in;
  if (n->imOn) ApplyImFocus(n);
}

void DetachIme(NativeWnd* n) {
  JxPortImeForget(HwndOf(n->widget));
  if (n->composer) {
    g_signal_handlers_disconnect_by_data(n->composer, n->widget);
    g_object_unref(n->composer);
    n->composer = nullptr;
  }
  if (!n->im) return;
  g_signal_handlers_disconnect_by_data(n->im, n->widget);
  gtk_im_context_set_client_window(n->im, nullptr);
  g_object_unref(n->im);
  n->im = nullptr;
}

}  // namespace jx_portgtk
