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
// - A key the X server gave a window of the program that no longer shows (a dialog answered and
//   hidden while the key was on its way to it) goes to the home window: it was typed after the
//   window went.
// - A dialog that holds the keyboard as it hides gives it to the home window first
//   (vesk_keyboard_hand_home), so that the keys typed after it go there at once rather than
//   nowhere while a window manager decides where they go.
// - Without a window manager (toolkit/window_manager.h) the program does what one would: a
//   dialog or chooser that maps takes the keyboard, and when it unmaps holding it the keyboard
//   goes back to the home window. With a window manager that is the manager's to do, and nothing
//   here changes it.
//
// Threads: GUI thread only.
#pragma once

class wxKeyEvent;
class wxWindow;

// The home window (a top-level window; null: none, and no key is sent anywhere). The first call
// starts the watch over the program's keys and windows, which lasts until the process ends.
void vesk_keyboard_set_home(wxWindow *home);
wxWindow *vesk_keyboard_home();

// Makes the top-level frame an output-only frame (see above), before or after it first shows.
void vesk_keyboard_output_only(wxWindow *frame);

// When the top-level window holds the keyboard (the X server's focus is in it), gives it to the
// home window now; nothing otherwise. Called by a window about to hide.
void vesk_keyboard_hand_home(wxWindow *window);

// A dialog (wxDialog or one of the toolkit's choosers) that gives the keyboard to the home window
// as it hides, when it holds it. One made for a single question is best destroyed with Destroy(),
// which waits for the events already on their way: the keys typed right after the answer, sent
// to the dialog before it hid, go from it to the home window (a window destroyed at once drops
// them).
template <class Dialog>
class vesk_keyboard_returning : public Dialog {
 public:
  using Dialog::Dialog;
  bool Show(bool show = true) override {
    if (!show && this->IsShown()) vesk_keyboard_hand_home(this);
    return Dialog::Show(show);
  }
};

// The key of this press (which answered a dialog, say) has done its work: the presses it repeats
// while held go nowhere, nor does its release. Any other key, or the home window losing the
// keyboard, ends that.
void vesk_keyboard_key_spent(const wxKeyEvent &event);
