// Dialogs and choosers where the player can see them: each lies wholly on the monitor of the
// window it belongs to (its parent), also when that window hangs partly off the screen. Window
// managers differ here: some (openbox, xfwm4) pull a dialog placed partly off the screen back,
// others (fluxbox) and the X server without one show it where it was asked for, and GTK's own
// choosers keep to the monitor without the frame a manager adds around them.
//
// Threads: GUI thread only.
#pragma once

#include <gdk/gdk.h>

// The monitor the window shows on (the one that holds most of it, or the nearest one when it
// shows on none), as a rectangle of the screen: 1; 0 when none is known.
int vesk_monitor_of(GdkWindow *window, GdkRectangle *monitor);

// Moves the outer top-left corner (x, y) of a window whose frame is width x height so that all
// of it lies within monitor; a window larger than the monitor keeps its top-left corner on it.
void vesk_keep_within(const GdkRectangle &monitor, int width, int height, int *x, int *y);

// From now on, a dialog (a top-level window that belongs to another: a dialog of the program's
// own, a chooser, a chooser's own question) that maps partly off the monitor of the window it
// belongs to is moved onto it at once, frame and all. Once per map: a dialog the player moves
// afterwards stays where the player put it.
void vesk_keep_dialogs_on_monitor();
