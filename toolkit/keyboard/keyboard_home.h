// The program's windows and the keyboard. One window of the program is the keyboard's home (the
// client's main window, whose command line takes what is typed); its other top-level windows
// either use keys of their own while they have the keyboard (dialogs, choosers, their questions,
// menus) or use none (output-only frames: the popup windows, the automap's window). Where each
// key goes is decided in one place, by the rules of toolkit/keyboard/key_route.h, from the key's
// own record (toolkit/keyboard/key_record.h); the units beside this one carry those rules out
// with GTK:
// - toolkit/keyboard/key_snooper.h: every key event is seen before GTK delivers it and goes where
//   its route says, or is kept back until its window has settled
//   (toolkit/keyboard/settling_windows.h);
// - toolkit/keyboard/window_events.h: every top-level window is watched from its first showing
//   (toolkit/keyboard/top_windows.h), without a window manager with the focus a manager would give
//   (toolkit/keyboard/focus_without_manager.h);
// - toolkit/keyboard/window_close_path.h: the one path through which every window hides and is
//   destroyed, handing the keyboard on;
// - toolkit/keyboard/prompt_edges.h and typed_origin.h: what a control asks of where its input
//   was typed;
// - toolkit/keyboard/gtk_widget_facts.h: what is known of GTK's own widgets inside, with the
//   release it was read from.
// This unit says which window is home and which are output-only, and starts the watch.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// Starts the watch over the program's keys and windows, which lasts until the process ends (the
// first call of any function of the keyboard's units starts it too). A control that asks where
// its keys were typed starts it when it is made, so that its first key is watched as well.
void vesk_keyboard_watch();

// The home window (a top-level window; null: none).
void vesk_keyboard_set_home(wxWindow *home);
wxWindow *vesk_keyboard_home();

// Makes the top-level frame an output-only frame (see above), before or after it first shows: no
// window manager gives it the keyboard, and the keys it is given all the same go home.
void vesk_keyboard_output_only(wxWindow *frame);
