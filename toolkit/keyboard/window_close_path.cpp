#include "toolkit/keyboard/window_close_path.h"

#include <wx/window.h>

#include <vector>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/keyboard/top_windows.h"
#include "toolkit/keyboard/x_keyboard_focus.h"

namespace {

// The top-level window is about to hide (see the header).
void before_hide(GtkWidget *top) {
  top_window *w = top ? vesk_top_window_find(top) : nullptr;
  GtkWidget *home = vesk_top_windows_home();
  if (!w || !home || top == home || w->rules.role != key_window::TAKES_KEYS ||
      !vesk_widget_viewable(top))
    return;
  // The windows of its chain: top first, then those that belong to it, shown or not.
  std::vector<GtkWidget *> chain{top};
  for (const auto &entry : vesk_top_windows())
    if (entry.first != top && vesk_top_window_in_chain(&entry.second->rules, &w->rules))
      chain.push_back(entry.first);
  if (!vesk_x_keyboard_with_or_nowhere(chain)) return;
  GtkWidget *next = vesk_top_window_next_holder(w);
  vesk_x_give_keyboard(next, vesk_x_server_time_now(next));
}

gboolean destroy_later(gpointer data) {
  GtkWidget *widget = GTK_WIDGET(data);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  return G_SOURCE_REMOVE;
}

GtkWidget *top_widget_of(wxWindow *window) {
  GtkWindow *top = window ? vesk_toplevel_of(window->GetHandle()) : nullptr;
  return top ? GTK_WIDGET(top) : nullptr;
}

}  // namespace

void vesk_keyboard_hand_home(wxWindow *window) { before_hide(top_widget_of(window)); }

void vesk_keyboard_window_hidden(wxWindow *window) { vesk_x_round_trip(top_widget_of(window)); }

void vesk_keyboard_close_window(GtkWidget *window) {
  if (!window) return;
  vesk_keyboard_watch();
  before_hide(window);
  gtk_widget_hide(window);
  vesk_x_round_trip(window);
  // After the events now queued (the GUI's events come before what waits for an idle loop).
  g_idle_add_full(G_PRIORITY_LOW, &destroy_later, g_object_ref(window), nullptr);
}

#else
void vesk_keyboard_hand_home(wxWindow *) {}
void vesk_keyboard_window_hidden(wxWindow *) {}
void vesk_keyboard_close_window(GtkWidget *) {}
#endif
