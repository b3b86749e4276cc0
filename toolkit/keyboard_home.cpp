#include "toolkit/keyboard_home.h"

#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

namespace {

wxWindow *home = nullptr;

#ifdef __WXGTK3__
// The mark of an output-only frame on its GtkWindow.
const char kOutputOnly[] = "vesk-keyboard-output-only";

GtkWidget *home_widget() { return home ? home->GetHandle() : nullptr; }

// The GtkWindow of a top-level window of the program, or null.
GtkWindow *toplevel_of(GtkWidget *widget) {
  GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Every key event of the program passes here before GTK delivers it.
gint snoop_key(GtkWidget *grab_widget, GdkEventKey *event, gpointer) {
  GtkWidget *home_top = home_widget();
  GtkWindow *target = toplevel_of(gtk_get_event_widget(reinterpret_cast<GdkEvent *>(event)));
  if (!home_top || !target || GTK_WIDGET(target) == home_top ||
      gtk_window_get_window_type(target) != GTK_WINDOW_TOPLEVEL)
    return FALSE;
  // A grab elsewhere (a modal chooser, a menu) takes the key by GTK's own rules.
  if (grab_widget && toplevel_of(grab_widget) != target) return FALSE;
  if (!g_object_get_data(G_OBJECT(target), kOutputOnly)) return FALSE;
  GdkWindow *home_window = gtk_widget_get_window(home_top);
  if (!home_window || !gdk_window_is_viewable(home_window)) return FALSE;
  GdkEvent *copy = gdk_event_copy(reinterpret_cast<GdkEvent *>(event));
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(home_window));
  gtk_main_do_event(copy);
  gdk_event_free(copy);
  return TRUE;
}

void start_watch() {
  static bool started = false;
  if (started) return;
  started = true;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The one place GTK shows every key event before it delivers it.
  gtk_key_snooper_install(&snoop_key, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}
#endif

}  // namespace

void vesk_keyboard_set_home(wxWindow *window) {
  home = window;
#ifdef __WXGTK3__
  if (home_widget()) start_watch();
#endif
}

wxWindow *vesk_keyboard_home() { return home; }

void vesk_keyboard_output_only(wxWindow *frame) {
#ifdef __WXGTK3__
  GtkWidget *widget = frame ? frame->GetHandle() : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  g_object_set_data(G_OBJECT(widget), kOutputOnly, GINT_TO_POINTER(1));
  // No window manager gives it the keyboard, as it maps or when the player clicks into it.
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
#else
  (void)frame;
#endif
}
