// A window of the platform's toolkit that does nothing but wake on a 20 ms timer, as the
// client's main loop does when the game is silent. The idle bench runs it beside the client:
// what it costs is what any GTK program with that tick costs on this machine (the wake, the
// poll, GDK's look at the X connection), the least the client's idle share can come down to
// while its tick stays.
#include <gtk/gtk.h>

namespace {

gboolean on_tick(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 984, 728);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  g_timeout_add(20, on_tick, nullptr);
  gtk_main();
  return 0;
}
