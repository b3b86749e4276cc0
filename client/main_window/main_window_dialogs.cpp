// The confirmation dialogs and the flows that leave the game or the program, and the standard
// dialogs of the "&File" and "&Themes" menus (save the scrollback, pick a font).
#include <wx/filedlg.h>
#include <wx/fontdata.h>
#include <wx/fontdlg.h>

#include "client/confirm_dialogs.h"
#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/save_log.h"
#include "client/settings/wendle_config.h"
#include "client/settings/wendle_config_host.h"
#include "foundation/library_notify.h"
#include "toolkit/display_size.h"
#include "toolkit/keyboard/window_close_path.h"
#include "toolkit/replace_question.h"
#include "toolkit/wx_string_ascii.h"

namespace {

// The dialogs' buttons act on the main window.
class main_window_dialog_actions : public confirm_dialog_actions {
 public:
  void submit_command(const char *text, int echo) override {
    if (main_window) main_window->process_command(text, echo);
  }
  void shutdown() override {
    if (main_window) main_window->system_shutdown_handler();
  }
  void leave_after_logoff() override {
    if (main_window) main_window->leave_after_logoff = 1;
  }
};

main_window_dialog_actions dialog_actions;

class main_display_log : public save_log_source {
 public:
  explicit main_display_log(vesk_main_ansi_display *d) : display(d) {}
  void write_html_log(FILE *file) override { display->write_html_log(file); }
  void write_text_log(FILE *file) override { display->write_text_log(file); }

 private:
  vesk_main_ansi_display *display;
};

// The global font of the look as a wxFont (its native description at its size).
wxFont current_font(int button) {
  std::string description;
  int size = 0;
  wendle_config_host *look = wendle_config_get_host();
  if (button)
    look->get_button_font(description, size);
  else
    look->get_main_font(description, size);
  wxFont font;
  if (description.empty() || !font.SetNativeFontInfo(wxString::FromUTF8(description.c_str())))
    font = wxFont(wxFontInfo(size > 0 ? size : 8).Family(wxFONTFAMILY_TELETYPE));
  if (size > 0) font.SetPointSize(size);
  return font;
}

// Lets the player pick the main (button 0) or button font; the choice becomes the global font
// and is stored in the active settings. Sizes outside the font bounds are brought inside them.
void pick_font(wxWindow *parent, int button) {
  wxFontData data;
  data.SetInitialFont(current_font(button));
  // Destroyed once the keys typed right after it closed have left it for the command line.
  auto *dialog = new vesk_keyboard_returning<wxFontDialog>(parent, data);
  const int answer = dialog->ShowModal();
  wxFont chosen = dialog->GetFontData().GetChosenFont();
  dialog->Destroy();
  if (answer != wxID_OK) return;
  chosen.SetPointSize(clamp_setting(chosen.GetPointSize(), kFontSizeMin, kFontSizeMax));
  // The description names the family as the font dialog does, in whatever script.
  const std::string description = wxstring_to_utf8(chosen.GetNativeFontInfoDesc());
  wendle_config_host *look = wendle_config_get_host();
  if (button) {
    look->apply_button_font(description.c_str(), chosen.GetPointSize());
    wendle_config_store_button_font(current_font(1));
  } else {
    look->apply_main_font(description.c_str(), chosen.GetPointSize());
    wendle_config_store_main_font(current_font(0));
  }
}

void trace(const char *text) {
  if (debug_level > 1) debug_printf("%s", text);
}

}  // namespace

void vesk_mw::create_confirm_dialogs() {
  newbie_quit_dialog = new vesk_newbie_quit_dialog(this, &dialog_actions);
  save_quit_dialog = new vesk_save_quit_dialog(this, &dialog_actions);
  pgm_exit_dialog = new vesk_pgm_exit_dialog(this, &dialog_actions);
  newbie_disconnect_dialog = new vesk_newbie_disconnect_dialog(this, &dialog_actions);
  disconnect_dialog = new vesk_disconnect_dialog(this, &dialog_actions);
}

void vesk_mw::hide_confirm_dialogs() {
  for (wxDialog *dialog : {newbie_quit_dialog, save_quit_dialog, pgm_exit_dialog,
                           newbie_disconnect_dialog, disconnect_dialog})
    if (dialog && dialog->IsShown()) dialog->Hide();
}

void vesk_mw::verify_program_exit() {
  trace("vesk_mw::verify_program_exit()\n");
  if (is_connected() && login_state == LOGIN_STATE_NEW_CHARACTER) {
    trace("vesk_mw::verify_program_exit() - raising dialog for newbie create mode\n");
    show_confirm_dialog(newbie_quit_dialog);
    return;
  }
  if (is_connected() && login_state == LOGIN_STATE_LOGGED_IN) {
    process_command("quit -check", 0);
    show_confirm_dialog(pgm_exit_dialog);
    return;
  }
  system_shutdown_handler();
}

void vesk_mw::menu_file_save_and_quit() {
  trace("vesk_mw::menu_file_save_and_quit()\n");
  if (is_connected() && login_state == LOGIN_STATE_NEW_CHARACTER) {
    show_confirm_dialog(newbie_quit_dialog);
    return;
  }
  if (is_connected() && login_state == LOGIN_STATE_LOGGED_IN) {
    show_confirm_dialog(save_quit_dialog);
    return;
  }
  system_shutdown_handler();
}

void vesk_mw::menu_file_disconnect() {
  if (is_connecting()) {
    // The attempt ends as "//disconnect" ends it; nothing else would.
    process_command("//disconnect", 0);
  } else if (!is_connected()) {
    begin_main_message();
    add_main_text("\nYou are not connected to the server.\n");
  } else if (login_state == LOGIN_STATE_NEW_CHARACTER || login_state == LOGIN_STATE_LOGGED_IN) {
    verify_disconnect();
  } else {
    process_command("//disconnect", 0);
  }
  refresh_main_display();
}

void vesk_mw::verify_disconnect() {
  trace("vesk_mw::verify_disconnect\n");
  if (!is_connected()) return;
  show_confirm_dialog(login_state == LOGIN_STATE_NEW_CHARACTER ? newbie_disconnect_dialog
                                                               : disconnect_dialog);
}

void vesk_mw::menu_program_exit() { verify_program_exit(); }

void vesk_mw::show_dialog(wxDialog *dialog) { center_window_on_parent(this, dialog); }

void vesk_mw::menu_file_save_logfile() {
  // Destroyed once the keys typed right after it closed have left it for the command line.
  auto *dialog = new vesk_keyboard_returning<wxFileDialog>(
      this, "Save Logfile", "", "", kSaveLogFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // Asked whether to save over a file, Return keeps it.
  vesk_ask_before_replacing(dialog);
  const int answer = dialog->ShowModal();
  // The path is used as the dialog gave it; only the messages show it as plain text.
  const std::string path = wxstring_to_file_name(dialog->GetPath());
  const int filter = dialog->GetFilterIndex();
  dialog->Destroy();
  if (answer != wxID_OK) return;
  main_display_log log(main_display);
  add_main_text(save_log_to_file(log, path.c_str(), filter).c_str());
  refresh_main_display();
}

void vesk_mw::menu_change_font() { pick_font(this, 0); }

void vesk_mw::menu_change_button_font() { pick_font(this, 1); }
