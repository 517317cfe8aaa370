// The GTK 3 side of bench/motion_bench.sh: an undecorated window of the
// sample's size and look (a header, a card, labels, buttons, two entries
// on #f4f6f8), laid out by GTK itself.
//
//   motion_gtk_peer            the form, still (the resize rows)
//   motion_gtk_peer --animate  a box crosses the card one step in every
//                              tick of the window's frame clock; every half
//                              second the title tells the frames so far
//                              ("Motion bench <frames>")
//   motion_gtk_peer --edge     a header, a card and a marker that the layout
//                              keeps 8 pixels in from the right edge at
//                              every size ("Motion resize")
//   motion_gtk_peer --centred  the form laid out by its size as the sample
//                              lays itself out: the header stretched across
//                              the window, the rest centred in what the
//                              window adds to 640 x 720
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

const char kCss[] =
    "window { background: #f4f6f8; }"
    ".header { background: #2457a6; color: #ffffff; font: bold 20px sans-serif; }"
    ".card { background: #ffffff; border: 1px solid #c9d1dc; border-radius: 8px; }"
    ".hello { color: #1d2733; font: 16px sans-serif; }"
    ".label { color: #1d2733; font: 14px sans-serif; }"
    "button { background: #2e8b57; color: #ffffff; font: 14px sans-serif; border-radius: 4px; }"
    ".secondary { background: #e0e6ee; color: #1d2733; }"
    "entry { background: #ffffff; color: #1d2733; font: 15px sans-serif; border: 1px solid #8a99ad; }"
    ".mover { background: #2e8b57; }";

GtkWidget* Classed(GtkWidget* w, const char* name) {
  gtk_style_context_add_class(gtk_widget_get_style_context(w), name);
  return w;
}

GtkWidget* Box(GtkWidget* fixed, const char* cls, int x, int y, int width, int height) {
  GtkWidget* b = Classed(gtk_event_box_new(), cls);
  gtk_widget_set_size_request(b, width, height);
  gtk_fixed_put(GTK_FIXED(fixed), b, x, y);
  return b;
}

GtkWidget* Text(GtkWidget* fixed, const char* cls, const char* text, int x, int y, int width, int height) {
  GtkWidget* l = Classed(gtk_label_new(text), cls);
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  gtk_widget_set_size_request(l, width, height);
  gtk_fixed_put(GTK_FIXED(fixed), l, x, y);
  return l;
}

struct Motion {
  GtkWidget* window;
  GtkWidget* fixed;
  GtkWidget* mover;
  long frames = 0;
  gint64 shown = 0;
};

gboolean Tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* m = static_cast<Motion*>(data);
  ++m->frames;
  gtk_fixed_move(GTK_FIXED(m->fixed), m->mover, 24 + static_cast<int>(m->frames % 528), 88 + 78);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (now - m->shown >= 500000) {
    m->shown = now;
    char title[64];
    std::snprintf(title, sizeof title, "Motion bench %ld", m->frames);
    gtk_window_set_title(GTK_WINDOW(m->window), title);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
  const bool edge = argc > 1 && std::strcmp(argv[1], "--edge") == 0;
  const bool centred = argc > 1 && std::strcmp(argv[1], "--centred") == 0;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Motion m;
  m.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(m.window), animate ? "Motion bench 0" : edge ? "Motion resize" : "Drovana sample");
  gtk_window_set_decorated(GTK_WINDOW(m.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(m.window), 640, 720);
  m.fixed = gtk_fixed_new();
  GtkWidget* header = nullptr;
  if (centred) {
    // The header across the top, the rest of the form (its own size)
    // centred over the background: the toolkit places both at each size.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m.window), overlay);
    gtk_container_add(GTK_CONTAINER(overlay), gtk_fixed_new());
    header = Classed(gtk_event_box_new(), "header");
    gtk_widget_set_size_request(header, 640, 64);
    gtk_widget_set_valign(header, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), header);
    gtk_widget_set_size_request(m.fixed, 640, 720);
    gtk_widget_set_halign(m.fixed, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m.fixed, GTK_ALIGN_CENTER);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m.fixed);
  } else if (edge) {
    // The marker is the toolkit's to place at each size.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m.window), overlay);
    gtk_container_add(GTK_CONTAINER(overlay), m.fixed);
    GtkWidget* marker = Classed(gtk_event_box_new(), "mover");
    gtk_widget_set_size_request(marker, 12, 40);
    gtk_widget_set_halign(marker, GTK_ALIGN_END);
    gtk_widget_set_valign(marker, GTK_ALIGN_START);
    gtk_widget_set_margin_end(marker, 8);
    gtk_widget_set_margin_top(marker, 8);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), marker);
  } else {
    gtk_container_add(GTK_CONTAINER(m.window), m.fixed);
  }
  if (!header) header = Box(m.fixed, "header", 0, 0, 640, 64);
  GtkWidget* title =
      Classed(gtk_label_new(animate ? "Motion bench" : edge ? "Motion resize" : "Drovana sample"), "header");
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_set_margin_start(title, 24);
  gtk_container_add(GTK_CONTAINER(header), title);
  Box(m.fixed, "card", 24, 88, 592, 220);
  if (animate) {
    m.mover = Box(m.fixed, "mover", 24, 88 + 78, 64, 64);
    gtk_widget_add_tick_callback(m.window, Tick, &m, nullptr);
  } else if (!edge) {
    Text(m.fixed, "hello", "Hello from the sample application", 168, 116, 424, 24);
    Text(m.fixed, "label", "Pressed 0 times", 168, 152, 424, 20);
    GtkWidget* press = gtk_button_new_with_label("Press me");
    gtk_widget_set_size_request(press, 140, 36);
    gtk_fixed_put(GTK_FIXED(m.fixed), press, 168, 200);
    GtkWidget* about = Classed(gtk_button_new_with_label("About"), "secondary");
    gtk_widget_set_size_request(about, 100, 36);
    gtk_fixed_put(GTK_FIXED(m.fixed), about, 324, 200);
    Box(m.fixed, "card", 24, 332, 592, 364);
    Text(m.fixed, "hello", "Guest book", 48, 348, 544, 24);
    Text(m.fixed, "label", "Name", 48, 388, 92, 30);
    Text(m.fixed, "label", "Password", 48, 430, 92, 30);
    for (int i = 0; i < 2; ++i) {
      GtkWidget* entry = gtk_entry_new();
      if (i) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
      gtk_widget_set_size_request(entry, 300, 30);
      gtk_fixed_put(GTK_FIXED(m.fixed), entry, 144, 388 + 42 * i);
    }
  }
  g_signal_connect(m.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(m.window);
  gtk_main();
  return 0;
}
