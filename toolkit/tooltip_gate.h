// Tooltips show for a pointer the player moves. The platform starts a window's tooltip whenever
// the pointer enters the window, also when the window came to a pointer at rest: a frame mapped
// or placed under it (a tiling window manager puts the client wherever the pointer was left),
// or panels laid out anew around it. The tooltip then covers what lies below the pointer (at a
// small size, the command line) until the pointer moves or a key is pressed, though the player
// pointed at nothing. Here a window that came or went under a pointer at rest brings no tooltip
// until the pointer moves. A pointer that comes to a window by moving brings its tooltip as
// before, though it stops at once (a flick, a warp, or a way in from another program's window).
// The keyboard's tooltips are left as they are.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// Applies the rule to the tooltip the window was just given (SetToolTip). Once per platform
// widget; the first call also starts following the pointer.
void vesk_gate_tooltip(wxWindow *window);
