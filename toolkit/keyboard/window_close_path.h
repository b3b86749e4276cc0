// Every top-level window of the program other than the home window hides and is destroyed through
// one path, the GUI library's dialogs (vesk_keyboard_returning) and the toolkit's own windows
// (vesk_keyboard_close_window) alike:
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
//
// Threads: GUI thread only.
#pragma once

class wxWindow;
typedef struct _GtkWidget GtkWidget;

// vesk_keyboard_hand_home is the first step (a window about to hide), vesk_keyboard_window_hidden
// the second (a window that has just hidden).
void vesk_keyboard_hand_home(wxWindow *window);
void vesk_keyboard_window_hidden(wxWindow *window);

// A top-level GTK window of the toolkit's own (one that no wxWindow holds, such as a chooser's
// question) has answered: it hides and is destroyed through the path above.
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
