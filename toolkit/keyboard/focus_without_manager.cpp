#include "toolkit/keyboard/focus_without_manager.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/top_windows.h"
#include "toolkit/keyboard/x_keyboard_focus.h"
#include "toolkit/window_manager.h"

// One that takes the keyboard as it maps is given it.
void vesk_focus_window_mapped(top_window *w) {
  w->given_keyboard = false;
  GtkWindow *window = GTK_WINDOW(w->widget);
  if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
      w->rules.role != key_window::TAKES_KEYS || !gtk_window_get_accept_focus(window) ||
      !gtk_window_get_focus_on_map(window) ||
      vesk_window_manager_running(gtk_widget_get_screen(w->widget)))
    return;
  // No other client decides where the keyboard goes; the X server maps the window before it
  // takes this request.
  vesk_x_give_keyboard(w->widget, GDK_CURRENT_TIME);
  w->given_keyboard = true;
}

// One given the keyboard as it mapped hands it back when it holds it, or held it as it went (the
// X server has then given it to the root window): to the window it belongs to while that shows,
// as a window manager does, else to the home window.
void vesk_focus_window_unmapped(top_window *w) {
  if (!w->given_keyboard) return;
  w->given_keyboard = false;
  if (!gtk_window_has_toplevel_focus(GTK_WINDOW(w->widget)) && !vesk_x_keyboard_on_root(w->widget))
    return;
  top_window *owner = vesk_top_window_of(w->rules.owner);
  vesk_x_give_keyboard(owner && owner->rules.shown ? owner->widget : vesk_top_windows_home(),
                       GDK_CURRENT_TIME);
}

#endif
