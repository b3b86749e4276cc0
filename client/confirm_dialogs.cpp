/*
 * Builds the confirmation dialogs and turns their buttons into calls on confirm_dialog_actions.
 * The shared constructor lays out the message and the buttons; each subclass passes its texts and
 * binds handlers to wxID_OK and, where offered, wxID_NO. A handler first acts through actions_ and
 * then hides the dialog, so the same object can be shown again. show_confirm_dialog() puts the
 * focus on the button named by safe_id both before and after the dialog appears.
 */
#include "client/confirm_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "foundation/library_notify.h"
#include "toolkit/display_size.h"
#include "toolkit/keyboard/window_close_path.h"

namespace {

constexpr int kMessageBorder = 10;
// Used by the two dialogs whose log-off also ends the program; the other three pass 0.
constexpr int kRowBorder = 10;

// The log-off lines: recall and quit twice, after an empty line that ends any half-typed input
// on the server's side.
void submit_forced_logoff(confirm_dialog_actions *actions) {
  for (const char *line : {"", "recall", "quit -f", "recall", "quit -f"}) actions->submit_command(line, 0);
}

void trace(const char *name) {
  if (debug_level > 1) debug_printf("%s", name);
}

}  // namespace

// actions is kept as a bare pointer and used by later clicks, so it must outlive the dialog.
// safe_id has to be the id of one of the buttons: otherwise none becomes the default and
// focus_safe_choice() finds no button to focus.
vesk_confirm_dialog::vesk_confirm_dialog(wxWindow *parent, confirm_dialog_actions *actions,
                                         const char *title, const char *message,
                                         std::initializer_list<button> buttons, int row_border,
                                         int safe_id)
    : vesk_keyboard_returning<wxDialog>(parent, wxID_ANY, wxString::FromUTF8(title),
                                        wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      actions_(actions),
      safe_id_(safe_id) {
  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(message), wxDefaultPosition,
                               wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
              0, wxALIGN_CENTER | wxALL, kMessageBorder);
  wxStdDialogButtonSizer *row = new wxStdDialogButtonSizer;
  for (const button &b : buttons) {
    wxButton *widget = new wxButton(this, b.id, wxString::FromUTF8(b.label));
    // wxStdDialogButtonSizer holds each button by its role until Realize() adds them in the
    // platform's order, so the order of the list does not set the order on screen.
    if (b.id == wxID_OK) row->SetAffirmativeButton(widget);
    if (b.id == wxID_NO) row->SetNegativeButton(widget);
    if (b.id == wxID_CANCEL) row->SetCancelButton(widget);
    // Cancel stays focusable even when it is not the default: with safe_id wxID_OK in
    // vesk_pgm_exit_dialog, Logoff is the default, Cancel can still take the focus, and only Exit
    // Program refuses it.
    if (b.id == safe_id) {
      widget->SetDefault();
    } else if (b.id != wxID_CANCEL) {
      // Taken only on purpose: never focused, so no Return, Enter or Space reaches it.
      widget->SetCanFocus(false);
    }
  }
  row->Realize();
  column->Add(row, 0, wxALIGN_CENTER | (row_border ? wxALL : 0), row_border);
  SetSizerAndFit(column);
}

vesk_save_quit_dialog::vesk_save_quit_dialog(wxWindow *parent, confirm_dialog_actions *actions)
    : vesk_confirm_dialog(parent, actions, "Save and Leave Quellmoor?",
                          "Log off and save your character?",
                          {{wxID_OK, "&Save and Quit"}, {wxID_CANCEL, "&Cancel"}}, kRowBorder,
                          wxID_CANCEL) {
  Bind(wxEVT_BUTTON, &vesk_save_quit_dialog::logoff_handler, this, wxID_OK);
}

// leave_after_logoff() comes before the lines because it applies to the log-off that follows. The
// event is not skipped, so wxDialog's own handling of wxID_OK does not run and Hide() has to close
// the dialog here.
void vesk_save_quit_dialog::logoff_handler(wxCommandEvent &) {
  trace("vesk_save_quit_dialog::logoff_handler()\n");
  actions_->leave_after_logoff();
  submit_forced_logoff(actions_);
  Hide();
}

vesk_newbie_quit_dialog::vesk_newbie_quit_dialog(wxWindow *parent, confirm_dialog_actions *actions)
    : vesk_confirm_dialog(parent, actions, "Quit Quellmoor?",
                          "Your new character is not yet fully created.\nIf you quit now, your "
                          "work may be lost.\n\nAre you sure?",
                          {{wxID_OK, "&Quit"}, {wxID_CANCEL, "&Cancel"}}, 0, wxID_CANCEL) {
  Bind(wxEVT_BUTTON, &vesk_newbie_quit_dialog::quit_handler, this, wxID_OK);
}

// Sends no log-off lines: a character still being created goes straight to the shutdown countdown.
void vesk_newbie_quit_dialog::quit_handler(wxCommandEvent &) {
  trace("vesk_newbie_quit_dialog::quit_handler()\n");
  actions_->shutdown();
  Hide();
}

vesk_pgm_exit_dialog::vesk_pgm_exit_dialog(wxWindow *parent, confirm_dialog_actions *actions)
    : vesk_confirm_dialog(
          parent, actions, "Logoff Warning",
          "You are currently connected to the game.\n\nLog off and save your character?",
          {{wxID_OK, "&Logoff"}, {wxID_NO, "&Exit Program"}, {wxID_CANCEL, "&Cancel"}}, kRowBorder,
          wxID_OK) {
  Bind(wxEVT_BUTTON, &vesk_pgm_exit_dialog::logoff_handler, this, wxID_OK);
  Bind(wxEVT_BUTTON, &vesk_pgm_exit_dialog::quit_handler, this, wxID_NO);
}

void vesk_pgm_exit_dialog::logoff_handler(wxCommandEvent &) {
  trace("vesk_pgm_exit_dialog::logoff_handler()\n");
  actions_->leave_after_logoff();
  submit_forced_logoff(actions_);
  Hide();
}

// Unlike logoff_handler(), submits nothing to the game before the countdown starts.
void vesk_pgm_exit_dialog::quit_handler(wxCommandEvent &) {
  trace("vesk_pgm_exit_dialog::quit_handler()\n");
  actions_->shutdown();
  Hide();
}

vesk_newbie_disconnect_dialog::vesk_newbie_disconnect_dialog(wxWindow *parent,
                                                             confirm_dialog_actions *actions)
    : vesk_confirm_dialog(parent, actions, "Disconnect Warning",
                          "If you disconnect now, your new character may be lost!\n\nAre you sure?",
                          {{wxID_OK, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}}, 0,
                          wxID_CANCEL) {
  Bind(wxEVT_BUTTON, &vesk_newbie_disconnect_dialog::disconnect_handler, this, wxID_OK);
}

void vesk_newbie_disconnect_dialog::disconnect_handler(wxCommandEvent &) {
  trace("vesk_newbie_disconnect_dialog::disconnect_handler()\n");
  actions_->submit_command("//disconnect", 0);
  Hide();
}

vesk_disconnect_dialog::vesk_disconnect_dialog(wxWindow *parent, confirm_dialog_actions *actions)
    : vesk_confirm_dialog(
          parent, actions, "Disconnect Warning",
          "You are currently connected to the game.\n\nIf possible, you should 'recall' and "
          "'quit'\nto log off your character instead of disconnecting.\nOtherwise, your character "
          "may be stranded in\nthe game world without you controlling it.\n\nTo try to log off "
          "the game, click the 'Logoff' button.\nIf you really just want to disconnect, click "
          "'Disconnect'.",
          {{wxID_OK, "&Logoff"}, {wxID_NO, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}}, 0, wxID_OK) {
  Bind(wxEVT_BUTTON, &vesk_disconnect_dialog::logoff_handler, this, wxID_OK);
  Bind(wxEVT_BUTTON, &vesk_disconnect_dialog::disconnect_handler, this, wxID_NO);
}

// Submits "quit" where submit_forced_logoff() submits "quit -f", and does not call
// leave_after_logoff(), so this log-off is not marked as the player's way out of the program.
void vesk_disconnect_dialog::logoff_handler(wxCommandEvent &) {
  trace("vesk_disconnect_dialog::logoff_handler()\n");
  for (const char *line : {"", "recall", "quit", "recall"}) actions_->submit_command(line, 0);
  // Only the last of the five lines has echo set, so the player sees a single "quit" as if it had
  // been typed.
  actions_->submit_command("quit", 1);
  Hide();
}

void vesk_disconnect_dialog::disconnect_handler(wxCommandEvent &) {
  trace("vesk_disconnect_dialog::disconnect_handler()\n");
  actions_->submit_command("//disconnect", 0);
  Hide();
}

void vesk_confirm_dialog::focus_safe_choice() {
  if (wxWindow *safe = FindWindow(safe_id_)) safe->SetFocus();
}

// A null dialog is ignored. One that is not a vesk_confirm_dialog is still centred and shown, but
// no focus is set for it here.
void show_confirm_dialog(wxDialog *dialog) {
  if (!dialog) return;
  vesk_confirm_dialog *confirm = dynamic_cast<vesk_confirm_dialog *>(dialog);
  // Before the dialog maps, so that no key that reaches it finds another button focused; and
  // again after, since showing may focus the first button of the row.
  if (confirm) confirm->focus_safe_choice();
  // The dialog is shown inside this call, so it has to stay between the two focus calls.
  center_window_on_parent(dialog->GetParent(), dialog);
  if (confirm) confirm->focus_safe_choice();
}
