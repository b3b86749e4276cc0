// What of a window the screen can show: the part of it that lies within the root window (the
// X screen, every monitor of it together). A window larger than the screen, or placed partly
// beyond its edges, is drawn only there: nothing else of it can ever be seen, and every pixel
// drawn costs the X server and the client alike.
//
// Worked out from what GDK already holds (each window's place and size, as the X server last
// reported them, and the root window's size), without asking the X server.
//
// Threads: GUI thread only.
#pragma once

#include <gdk/gdk.h>

// The size of screen (its root window): 1 and width and height; 0 when there is none. It is
// the size the X server last reported, which GDK takes in before it tells of the change (the
// root window's own size follows a moment later).
int vesk_screen_size(GdkScreen *screen, int *width, int *height);

// The part of window that lies on the screen, in the window's own coordinates (empty when none
// does): 1 and the rectangle in *shown; 0 when it cannot be told (a window of no screen, or not
// of X), and then *shown is the whole window.
int vesk_window_on_screen(GdkWindow *window, cairo_rectangle_int_t *shown);
