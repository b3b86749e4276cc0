// Whether a window manager runs on a screen. Most of what the client's windows do is a window
// manager's to decide (where a window maps, which one has the keyboard); without one the client
// does some of it itself (toolkit/keyboard/focus_without_manager.h).
//
// Threads: GUI thread only.
#pragma once

typedef struct _GdkScreen GdkScreen;

// 1 when a window manager runs on screen: one that announces itself as the standard asks (the
// root window's _NET_SUPPORTING_WM_CHECK names a window of the manager's whose own property names
// that window again; a manager that has ended leaves a property naming a window that is gone or
// names nothing), or one that announces nothing but takes the root window's children to manage
// (it redirects what they ask). A few round trips to the X server. 1 where it cannot be told (a
// display other than X).
int vesk_window_manager_running(GdkScreen *screen);

// The window with which a window manager announces itself on screen (see above): where some
// managers put the keyboard when no window of a client is to have it. 0 when none announces
// itself.
unsigned long vesk_window_manager_window(GdkScreen *screen);
