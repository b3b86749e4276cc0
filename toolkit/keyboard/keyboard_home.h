// The program's windows and the keyboard. One window of the program is the keyboard's home (the
// client's main window, whose command line takes what is typed); its other top-level windows
// either use keys of their own while they have the keyboard (dialogs, choosers, their questions,
// menus) or use none (output-only frames: the popup windows, the automap's window). Where each
// key goes is decided in one place, by the rules of toolkit/keyboard/key_route.h, from the key's
// own record (toolkit/keyboard/held_presses.h); this is where those rules meet GTK:
// - Every key event of the program is seen before GTK delivers it, also one for a window that no
//   longer shows (which GTK itself would drop unseen), and goes where its route says: to the
//   window GTK would give it to, to another (a copy of it, sent there), nowhere, or kept back
//   until a window that takes its answer has settled.
// - Every top-level window is watched from its first showing: it shows or hides, holds the
//   keyboard or not, is asked for its answer and gives it, and is destroyed. The keyboard leaving
//   a window, a window hiding or answering, and a password prompt coming or going in it
//   (vesk_keyboard_prompt_edge) are its edges: the keys down there repeat no further.
// - A button pressed from the keyboard (Return, Space, a mnemonic, the default's activation, or
//   the chooser's own on a key's behalf) acts at once: the platform's would act only when a key
//   comes up or a quarter of a second later, holding the keyboard meanwhile, so that the key typed
//   next went into the dialog and the dialog's answer with it. A window that such a button sets to
//   work (a file chooser's Create Folder: it makes the folder and goes there, while the popover
//   fades out) keeps the keys typed after it, as a dialog deciding its answer does, until it has
//   settled: until then Return reached no button, and the chooser would have saved in the folder
//   before.
// - A file chooser answered with Return or Enter from its name field takes in the name as typed
//   as the key goes down: by itself it would do so only some 150 ms after the last key, and
//   answer meanwhile with the name as it stood before (none at first, the key then lost). A
//   popover that takes a name (the chooser's Create Folder) greys out its button until it has
//   looked whether a file has the name typed: Return typed sooner waits, with the keys after it,
//   until it has, and then acts.
// - A window hides and is destroyed through one path (vesk_keyboard_hand_home below), which
//   hands the keyboard on before a window holding it hides, and lets the keys on their way to a
//   window reach the router before the window is destroyed.
// - Without a window manager (toolkit/window_manager.h) the program does what one would: a
//   dialog or chooser that maps takes the keyboard, and when it unmaps holding it the keyboard
//   goes to the window it belongs to while that shows (a chooser's own question goes back to the
//   chooser), else to the home window. With a window manager that is the manager's to do.
// - When the keyboard comes back from another program, the keys that are down are the X server's
//   word: a key released while another program had the keyboard was never seen to go up here,
//   and pressed again it is a new press, not the old one still held.
// What these rules need to know of GTK's own widgets inside (the chooser's, the popovers', the
// buttons') is in toolkit/keyboard/gtk_widget_facts.h, with the GTK release it was read from.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/keyboard/held_presses.h"

class wxKeyEvent;
class wxWindow;

// Starts the watch over the program's keys and windows, which lasts until the process ends (the
// first call of any function here starts it too). A control that asks where its keys were typed
// starts it when it is made, so that its first key is watched as well.
void vesk_keyboard_watch();

// The home window (a top-level window; null: none).
void vesk_keyboard_set_home(wxWindow *home);
wxWindow *vesk_keyboard_home();

// Makes the top-level frame an output-only frame (see above), before or after it first shows: no
// window manager gives it the keyboard, and the keys it is given all the same go home.
void vesk_keyboard_output_only(wxWindow *frame);

// Every top-level window of the program other than the home window hides and is destroyed
// through one path, the GUI library's dialogs (vesk_keyboard_returning) and the toolkit's own
// windows (vesk_keyboard_close_window) alike:
// - Before it hides, when the keyboard is with it or a window that belongs to it (whichever of
//   them: a chooser's question has hidden already, and held it last) or with no client's window,
//   the keyboard goes where it goes after the window: to the nearest window it belongs to that
//   takes keys and still shows (a question's chooser), else, for the last window of the chain,
//   to the home window. It goes as of the X server's time now: a stale event's time, such as that
//   of the key that opened a chooser, is older than a window manager's focus of the chooser, and
//   the X server would ignore it. So the keys typed after it go there at once, and a window
//   manager that moves the keyboard on an unmap finds it gone already (openbox left it on no
//   window, and the keys typed meanwhile went to none).
// - Once hidden, the X server is asked to have done so (a round trip): the key events it sent the
//   window before are then in the program's queue and go through the router, as every key does,
//   before the window can be destroyed (the GUI library destroys a dialog when it is idle; a
//   window of the toolkit's own is destroyed then too). Destroyed at once, the events still on
//   their way to it would be dropped unseen, as for a window GTK no longer knows.
// vesk_keyboard_hand_home is the first step (a window about to hide), vesk_keyboard_window_hidden
// the second (a window that has just hidden).
void vesk_keyboard_hand_home(wxWindow *window);
void vesk_keyboard_window_hidden(wxWindow *window);

// A top-level GTK window of the toolkit's own (one that no wxWindow holds, such as a chooser's
// question) has answered: it hides and is destroyed through the path above.
typedef struct _GtkWidget GtkWidget;
void vesk_keyboard_close_window(GtkWidget *window);

// A dialog (wxDialog or one of the toolkit's choosers) that hides and is destroyed through the
// path above.
template <class Dialog>
class vesk_keyboard_returning : public Dialog {
 public:
  using Dialog::Dialog;
  bool Show(bool show = true) override {
    if (show || !this->IsShown()) return Dialog::Show(show);
    vesk_keyboard_hand_home(this);
    const bool changed = Dialog::Show(false);
    vesk_keyboard_window_hidden(this);
    return changed;
  }
  // Destroyed when the GUI library is idle, after the events already on their way to it.
  bool Destroy() override {
    if (this->IsShown()) Show(false);
    return Dialog::Destroy();
  }
};

// A password prompt comes (comes 1) or goes (0) in the window of within: an edge of that window.
// The prompt's number (key_window::side: the edges when it came), or 0 when it goes.
int vesk_keyboard_prompt_edge(wxWindow *within, int comes);

// Where the input event being handled by within (a control of the window) was typed: the side of
// the prompt and the window's edges when it was typed, and the paste that held it back. A key
// event that the program made itself, or any other event, is typed now.
input_origin vesk_keyboard_origin(wxWindow *within);

// A paste is about to wait for the selection's owner: its number, and the listener that keeps
// where each press it holds back was typed (get_clipboard_data).
held_input_listener *vesk_keyboard_paste_begins(int *paste);

// The key of this press has done its work (the Enter of a secret): the presses it repeats while
// held go nowhere. Its release ends that.
void vesk_keyboard_key_spent(const wxKeyEvent &event);

// For tests: whether a physical key (X key code) is down, as the X server would say when the
// keyboard comes back (null: ask the X server).
void vesk_keyboard_key_state_for_tests(int (*is_down)(unsigned key));
