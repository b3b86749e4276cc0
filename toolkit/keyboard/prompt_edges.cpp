/*
 * Counts a prompt's coming and going as edges on the rules of its top-level window, or on one
 * shared record for controls outside any.
 */
#include "toolkit/keyboard/prompt_edges.h"

#include <wx/window.h>

#include "toolkit/keyboard/key_route.h"
#include "toolkit/keyboard/keyboard_home.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/top_windows.h"
#endif

namespace {

// For a control that is in no top-level window yet.
key_window loose;

}  // namespace

key_window *vesk_prompt_window_of(wxWindow *within) {
#ifdef __WXGTK3__
  vesk_keyboard_watch();
  GtkWindow *top = within ? vesk_toplevel_of(within->GetHandle()) : nullptr;
  if (top) return vesk_top_window_rules(GTK_WIDGET(top));
#else
  (void)within;
#endif
  return &loose;
}

int vesk_keyboard_prompt_edge(wxWindow *within, int comes) {
  key_window *w = vesk_prompt_window_of(within);
  // Counted first, so even a window's first prompt gets 1, as 0 means none.
  w->edges++;
  w->side = comes ? w->edges : 0;
  return w->side;
}
