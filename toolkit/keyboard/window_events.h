// Every top-level window of the program is watched from its first showing: it shows or hides,
// holds the keyboard or not, is asked for its answer and gives it, a button of it is pressed from
// the keyboard, and it is destroyed; each changes its rules (toolkit/keyboard/key_route.h). The
// keyboard leaving a window, a window hiding or answering are its edges: the keys down there
// repeat no further. GTK tells of them through four emission hooks, which see every window (map,
// unmap, a dialog's response asked, a button's activation), and signals of each window's own (its
// destruction, its focus, its response given).
//
// Threads: GUI thread only.
#pragma once

// Installs the hooks (once); the windows that show already are watched from now on.
void vesk_window_events_watch();
