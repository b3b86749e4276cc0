// The key code of a key press as the command line's bindings see it: the code of the key the
// player pressed, the same with Shift held as without (Control+Shift+9 arrives as '9', Control+
// Shift+[ as '['), and a modifier key pressed on its own told apart from a key press.
//
// Threads: GUI thread only.
#pragma once

#include <wx/event.h>

// The event's key code, with a printable code replaced by the unshifted symbol of the physical
// key that was pressed (letters in upper case). Keys without a printable code, events made by
// the program (no physical key) and displays other than X11 keep the GUI library's code.
int pressed_key_code(const wxKeyEvent &event);

// 1 for the key code of a modifier: Shift, Control, Alt (the GUI library reports Meta and the
// Super keys as Alt on X11, the Windows keys elsewhere) and the lock keys Caps Lock, Num Lock and
// Scroll Lock. The Menu key is a key of its own, not a modifier.
int is_modifier_keycode(int keycode);

// 1 when the event is a modifier key on its own: a modifier code as above, or a key without code
// or character (WXK_NONE) whose keyboard symbol is a modifier: AltGr and the other level shifts,
// the group shifts and locks, Mode_switch, Shift Lock and Hyper. A modifier alone is no key
// press: it only changes what the next key means.
int is_modifier_key(const wxKeyEvent &event);
