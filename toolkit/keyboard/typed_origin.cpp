/*
 * Finds the origin of the event GTK is handling from one of three sources: the router for a key it
 * has routed, the key record for another event, and otherwise the present side and edges of the
 * prompt's window.
 */
#include "toolkit/keyboard/typed_origin.h"

#include <wx/window.h>

#include "toolkit/keyboard/key_record.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/keyboard/prompt_edges.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/key_snooper.h"
#endif

input_origin vesk_keyboard_origin(wxWindow *within) {
  input_origin now;
#ifdef __WXGTK3__
  vesk_keyboard_watch();
  GdkEvent *event = gtk_get_current_event();
  const bool key = event && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE);
  // A key as it was routed; another event as the record has it; a key the program made, now.
  if (event && !key) {
    now = vesk_key_record().take(event);
  } else if (!key || !vesk_key_snooper_routed_origin(event, &now)) {
    const key_window *w = vesk_prompt_window_of(within);
    now.side.prompt = w->side;
    now.edge = w->edges;
  }
  // GTK hands out a copy of the current event, which belongs to this function, so it is freed
  // whichever source answered.
  if (event) gdk_event_free(event);
#else
  (void)within;
#endif
  return now;
}

held_input_listener *vesk_keyboard_paste_begins(int *paste) {
#ifdef __WXGTK3__
  vesk_keyboard_watch();
  *paste = vesk_key_record().begin_paste();
  return &vesk_key_record();
#else
  *paste = 0;
  return nullptr;
#endif
}
