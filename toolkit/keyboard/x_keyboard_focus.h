// The X server's keyboard focus and key state, as the keyboard's rules ask for them: who holds the
// keyboard, giving it to a top-level window with a time the server honours, and which physical
// keys are down. On a display other than X11 nothing is asked and nothing moves.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

typedef struct _GtkWidget GtkWidget;

// Gives the X server's keyboard focus to the top-level widget, as of time (the event that caused
// it, or 0 for the server's current time). Nothing while it does not show.
void vesk_x_give_keyboard(GtkWidget *top, unsigned time);

// Whether the X server has left the keyboard to no window, or to the root window (widget: any
// window of the display).
bool vesk_x_keyboard_on_root(GtkWidget *widget);

// Whether the X server has the keyboard with one of the top-level widgets given (the first stands
// for the display), the frame a window manager put around one, or with no client's window: none,
// the root window, or the window manager's own (where some put it when no window is to have it).
bool vesk_x_keyboard_with_or_nowhere(const std::vector<GtkWidget *> &tops);

// The X server's time now: a time it honours for a move of the keyboard, later than any move made
// before (a round trip). 0 (the server's current time) for a widget not on an X display.
unsigned vesk_x_server_time_now(GtkWidget *widget);

// Has the X server done what was asked of it: the events it sent before are in the queue.
void vesk_x_round_trip(GtkWidget *widget);

// The physical keys that are down now, a bit each by X key code (1), or 0 when the display is no
// X display.
int vesk_x_keys_down(char keys[32]);
