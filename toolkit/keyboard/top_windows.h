// The program's top-level windows as the keyboard's rules know them: each window watched from its
// first showing (or from the first key, prompt or question that names it), with its key_window
// (toolkit/keyboard/key_route.h) and what the GTK side keeps beside it; the home window among
// them; and the chains of windows that belong to one another (a question over a chooser over the
// main window). What changes a window's rules is elsewhere: its events
// (toolkit/keyboard/window_events.h), its settling (toolkit/keyboard/settling_windows.h).
//
// Threads: GUI thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "toolkit/keyboard/key_route.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef union _GdkEvent GdkEvent;

// A watched top-level window.
struct top_window {
  key_window rules;
  GtkWidget *widget = nullptr;
  // Made an output-only frame before it was first watched.
  bool output_only = false;
  // Asked for its answer (its response emitted); whether the answer came is seen afterwards.
  bool asked = false;
  // Given the keyboard as it mapped, because no window manager runs.
  bool given_keyboard = false;
  // When it began to settle: to decide, or to wait to be hidden once answered (monotonic
  // microseconds).
  long long settling_since = 0;
  // The key events kept back for it while it settles, in their order (copies it owns).
  std::deque<GdkEvent *> held;
  // Its kept events may be routed again.
  bool ready = false;
};

using top_window_map = std::map<GtkWidget *, std::unique_ptr<top_window>>;

// Every watched window.
top_window_map &vesk_top_windows();

// What is done for every window as it is first watched (the signals of its own to connect):
// set once, by the watch of the windows' events.
void vesk_top_windows_on_watch(void (*watched)(top_window *w));

// The watched window of the top-level widget, or null.
top_window *vesk_top_window_find(GtkWidget *top);
// The same, watched from now on when it was not (null for null).
top_window *vesk_top_window_watch(GtkWindow *window);
// The rules of the top-level widget's window, watched from now on (null: no GtkWindow).
key_window *vesk_top_window_rules(GtkWidget *top);
// The watched window whose rules these are, or null.
top_window *vesk_top_window_of(const key_window *rules);
// The rules of the window it belongs to: the one it is transient for (watched from now on).
key_window *vesk_top_window_owner_of(GtkWindow *window);
// The window's role from what is known of it: home, output-only, or one that takes keys.
key_window::role_kind vesk_top_window_role(const top_window *w);
// The window forgotten (it is being destroyed); null when it was not watched.
std::unique_ptr<top_window> vesk_top_window_forget(GtkWidget *top);

// The home window's top-level widget (null: none), and setting it.
GtkWidget *vesk_top_windows_home();
void vesk_top_windows_set_home(GtkWidget *top);

// The top-level GtkWindow of the widget, or null.
GtkWindow *vesk_toplevel_of(GtkWidget *widget);
// Whether the widget's window is mapped and can be seen.
bool vesk_widget_viewable(GtkWidget *widget);

// Whether a window of the program that belongs to it shows (a question it asks).
bool vesk_top_window_asks_question(const top_window *w);
// Whether w is top or belongs to it (a question top asks, or one of that question's).
bool vesk_top_window_in_chain(const key_window *w, const key_window *top);
// Where the keyboard goes after the window: the nearest window it belongs to that takes keys and
// shows (a question's chooser), else the home window (the last window of a chain).
GtkWidget *vesk_top_window_next_holder(const top_window *w);
