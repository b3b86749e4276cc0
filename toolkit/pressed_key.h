// The key code of a key press as the command line's bindings see it: the code of the key the
// player pressed, the same with Shift held as without (Control+Shift+9 arrives as '9', Control+
// Shift+[ as '[').
//
// Threads: GUI thread only.
#pragma once

#include <wx/event.h>

// The event's key code, with a printable code replaced by the unshifted symbol of the physical
// key that was pressed (letters in upper case). Keys without a printable code, events made by
// the program (no physical key) and displays other than X11 keep the GUI library's code.
int pressed_key_code(const wxKeyEvent &event);
