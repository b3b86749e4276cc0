/*
 * Records which window is the keyboard's home and which frames only show output, by setting the
 * roles that key routing reads. Both setters start the watch themselves, so callers need no order
 * between them. Without GTK 3 only the home pointer is kept.
 */
#include "toolkit/keyboard/keyboard_home.h"

#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/key_snooper.h"
#include "toolkit/keyboard/top_windows.h"
#include "toolkit/keyboard/window_events.h"
#endif

namespace {

wxWindow *home = nullptr;

}  // namespace

void vesk_keyboard_watch() {
#ifdef __WXGTK3__
  vesk_key_snooper_install();
  vesk_window_events_watch();
#endif
}

void vesk_keyboard_set_home(wxWindow *window) {
  home = window;
#ifdef __WXGTK3__
  vesk_keyboard_watch();
  // The old home is demoted while the window table still names it. Setting the same window again
  // demotes it, then restores it below; null leaves no home.
  if (top_window *before = vesk_top_window_find(vesk_top_windows_home()))
    before->rules.role = key_window::TAKES_KEYS;
  GtkWindow *top = window ? vesk_toplevel_of(window->GetHandle()) : nullptr;
  vesk_top_windows_set_home(top ? GTK_WIDGET(top) : nullptr);
  if (top) vesk_top_window_watch(top)->rules.role = key_window::HOME;
#endif
}

wxWindow *vesk_keyboard_home() { return home; }

void vesk_keyboard_output_only(wxWindow *frame) {
#ifdef __WXGTK3__
  GtkWidget *widget = frame ? frame->GetHandle() : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  vesk_keyboard_watch();
  top_window *w = vesk_top_window_watch(GTK_WINDOW(widget));
  w->output_only = true;
  w->rules.role = vesk_top_window_role(w);
  // No window manager gives it the keyboard, as it maps or when the player clicks into it.
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
#else
  (void)frame;
#endif
}
