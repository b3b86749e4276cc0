// The five small dialogs that guard leaving the game while a character is in play: quitting
// during character creation, saving and quitting, the close box while logged in, and the two
// disconnect warnings. Each is made once by the main window, kept hidden, shown without
// blocking (centred over the main window) when a flow needs it, and hides itself when a button
// is pressed; "&Cancel", Escape and the close box only hide it.
//
// The keyboard can only pick the choice that loses nothing: each time a dialog shows, the focus
// starts on that choice, and Return, Enter and Space pick it (also a key the player meant for
// the command line that arrives once the dialog is up). That is "&Logoff" in the two dialogs
// that offer it, and "&Cancel" in the other three. The choices that leave without logging the
// character off ("&Exit Program", "&Disconnect", "&Quit"), and "&Save and Quit", never take the
// focus: a click or the mnemonic (Alt and the underlined letter) picks them.
//
// Once answered, the dialog is gone for the keyboard, as every dialog of the program is
// (toolkit/keyboard/window_close_path.h): its buttons act as the key goes down, it gives the keyboard
// to the main window as it hides, a key already on its way to it goes to the command line, and
// the answering key held down (Return, Escape) repeats nowhere. So the line the player begins
// right after Return reaches the command line whole, and a held key sends nothing more.
//
// The buttons act through confirm_dialog_actions, which the main window implements: lines
// submitted to the command interpreter and the shutdown countdown. The log-off of the two
// dialogs that ask about leaving the program ("Logoff Warning" from the close box, "Save and
// Leave Quellmoor?") also says that the player is leaving: once the game has logged the
// character off, the program ends.
//
// Threads: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "toolkit/keyboard/window_close_path.h"

class confirm_dialog_actions {
 public:
  virtual ~confirm_dialog_actions() = default;
  // A line through the client's command interpreter (echo as a typed line when echo is set).
  virtual void submit_command(const char *text, int echo) = 0;
  // Starts the shutdown countdown.
  virtual void shutdown() = 0;
  // The log-off that follows is the player's way out of the program: it ends once the game has
  // logged the character off and closed the connection.
  virtual void leave_after_logoff() = 0;
};

// The common build: a centred message above a standard button row.
class vesk_confirm_dialog : public vesk_keyboard_returning<wxDialog> {
 public:
  struct button {
    int id;  // wxID_OK, wxID_NO or wxID_CANCEL
    const char *label;
  };
  // safe_id: the button of the choice that loses nothing (see above).
  vesk_confirm_dialog(wxWindow *parent, confirm_dialog_actions *actions, const char *title,
                      const char *message, std::initializer_list<button> buttons, int row_border,
                      int safe_id);
  // Puts the keyboard focus on the choice that loses nothing (show_confirm_dialog does).
  void focus_safe_choice();

 protected:
  confirm_dialog_actions *actions_;

 private:
  int safe_id_;
};

class vesk_save_quit_dialog : public vesk_confirm_dialog {
 public:
  vesk_save_quit_dialog(wxWindow *parent, confirm_dialog_actions *actions);
  void logoff_handler(wxCommandEvent &event);
};

class vesk_newbie_quit_dialog : public vesk_confirm_dialog {
 public:
  vesk_newbie_quit_dialog(wxWindow *parent, confirm_dialog_actions *actions);
  void quit_handler(wxCommandEvent &event);
};

class vesk_pgm_exit_dialog : public vesk_confirm_dialog {
 public:
  vesk_pgm_exit_dialog(wxWindow *parent, confirm_dialog_actions *actions);
  void logoff_handler(wxCommandEvent &event);
  void quit_handler(wxCommandEvent &event);
};

class vesk_newbie_disconnect_dialog : public vesk_confirm_dialog {
 public:
  vesk_newbie_disconnect_dialog(wxWindow *parent, confirm_dialog_actions *actions);
  void disconnect_handler(wxCommandEvent &event);
};

class vesk_disconnect_dialog : public vesk_confirm_dialog {
 public:
  vesk_disconnect_dialog(wxWindow *parent, confirm_dialog_actions *actions);
  void logoff_handler(wxCommandEvent &event);
  void disconnect_handler(wxCommandEvent &event);
};

// Centres the dialog over its parent and shows it without blocking (hidden first when it is
// already shown, so that it comes up again at its new place), the focus on the choice that loses
// nothing.
void show_confirm_dialog(wxDialog *dialog);
