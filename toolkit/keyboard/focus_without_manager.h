// Without a window manager (toolkit/window_manager.h) the program does what one would: a dialog or
// chooser that maps takes the keyboard, and when it unmaps holding it the keyboard goes to the
// window it belongs to while that shows (a chooser's own question goes back to the chooser), else
// to the home window. With a window manager that is the manager's to do.
//
// Threads: GUI thread only.
#pragma once

struct top_window;

// The watched window maps (GTK has asked the X server to map it).
void vesk_focus_window_mapped(top_window *w);
// The watched window unmaps (GTK has asked the X server to unmap it).
void vesk_focus_window_unmapped(top_window *w);
