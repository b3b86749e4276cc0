// Where the keys the player types go. One window of the program is the keyboard's home (the
// client's main window, whose command line takes what is typed); its other top-level windows
// either use keys of their own while they have the keyboard (dialogs, choosers) or use none
// (output-only frames: the popup windows, the automap's window). No key typed for the home
// window is lost on the way between them:
// - An output-only frame never takes the keyboard: the home window keeps it when the player
//   clicks into the frame, drags it by its title or a window manager maps it. The key presses
//   such a frame is given all the same (no window manager, and the X server's keyboard follows
//   the pointer into it; a window manager that gives it the keyboard regardless) go to the home
//   window, as if typed there.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// The home window (a top-level window; null: none, and no key is sent anywhere). The first call
// starts the watch over the program's keys, which lasts until the process ends.
void vesk_keyboard_set_home(wxWindow *home);
wxWindow *vesk_keyboard_home();

// Makes the top-level frame an output-only frame (see above), before or after it first shows.
void vesk_keyboard_output_only(wxWindow *frame);
