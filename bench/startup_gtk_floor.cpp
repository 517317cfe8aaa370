// The start-up floor: the least a GTK 3 program does to show a form, one
// window whose draw handler paints the header's colour (#2457a6) as one
// rectangle with Cairo. bench/startup_bench.sh times it with the same poller
// as the other sides.
#include <gtk/gtk.h>

namespace {

gboolean Draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0x24 / 255.0, 0x57 / 255.0, 0xa6 / 255.0);
  cairo_rectangle(cr, 0, 0, 640, 64);
  cairo_fill(cr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(Draw), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
