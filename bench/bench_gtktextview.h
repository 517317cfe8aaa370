// The peer of the editing benchmarks: a GtkTextView of 600 x 400 in an
// off-screen window, word-wrapped, with 16 px DejaVu Sans.
#ifndef BENCH_BENCH_GTKTEXTVIEW_H
#define BENCH_BENCH_GTKTEXTVIEW_H

#include <gtk/gtk.h>

// The editing benchmarks' font on a text view: 16 px DejaVu Sans.
inline void BenchTextViewFont(GtkWidget* view) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "textview { font: 16px \"DejaVu Sans\"; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

struct BenchGtkTextView {
  GtkWidget* window;
  GtkWidget* view;
  GtkTextBuffer* buffer;
  // With `focus` the view takes the keyboard focus, as a typed-into view has.
  explicit BenchGtkTextView(bool focus) {
    window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    BenchTextViewFont(view);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    if (focus) gtk_widget_grab_focus(view);
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  }
  ~BenchGtkTextView() { gtk_widget_destroy(window); }
  BenchGtkTextView(const BenchGtkTextView&) = delete;
  BenchGtkTextView& operator=(const BenchGtkTextView&) = delete;
  // Runs the idle handlers that validate the layout.
  static void Settle() {
    while (gtk_events_pending()) gtk_main_iteration();
  }
};

#endif  // BENCH_BENCH_GTKTEXTVIEW_H
