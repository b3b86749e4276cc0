// The main window's services: client messages in the main display, its scrolling and
// selection, the command line's modes, the two interrupt bytes, the browser, and small
// forwarders. Callers deep in handlers use the deferred forms (pending text, pending address,
// pending focus) and the next tick does the work.
#include <cstring>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/input_window.h"
#include "client/main_window/main_window.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "foundation/library_notify.h"
#include "foundation/process_helpers.h"
#include "foundation/text_copy.h"
#include "foundation/utf8_to_ascii.h"
#include "toolkit/wx_app.h"

char pending_url[kPendingUrlSize];
int pending_url_flag = 0;
int pending_focus = 0;

namespace {
// Window style bit that keeps the focus where a click put it.
constexpr long kKeepFocusStyle = 0x8;
}  // namespace

void vesk_mw::begin_main_message() {
  main_display->unlock_scrollback();
  main_display->reset_colors();
  main_display->add_text("\n");
}

// Client messages quote names from outside (folders of the player's, the server's reasons) in
// UTF-8: they are shown as the client reads such text, never byte by byte.
void vesk_mw::add_main_text(const char *text) {
  if (text) main_display->add_text(utf8_to_ascii_string(text).c_str());
}

void vesk_mw::print_main_message(const char *text) {
  begin_main_message();
  add_main_text("\n");
  add_main_text(text);
  add_main_text("\n");
  main_display->refresh_display();
}

void vesk_mw::refresh_main_display() { main_display->refresh_display(); }

void vesk_mw::apply_main_ansi_codes(int first, int second) {
  main_display->apply_ansi_codes(first, second);
}

void vesk_mw::add_pending_text(const char *text) {
  pending_text_flag = 1;
  pending_text.append(text);
}

void vesk_mw::unlock_main_scroll() {
  if (!main_display->is_following_end()) main_display->unlock_scrollback();
}

void vesk_mw::lock_main_scroll() {
  if (main_display->is_following_end()) main_display->lock_scrollback();
}

void vesk_mw::scroll_main_up(int lines) {
  lock_main_scroll();
  main_display->scroll_up(lines);
}

void vesk_mw::scroll_main_down(int lines) {
  lock_main_scroll();
  main_display->scroll_down(lines);
}

void vesk_mw::page_main_up() {
  lock_main_scroll();
  main_display->page_up();
}

void vesk_mw::page_main_down() {
  lock_main_scroll();
  main_display->page_down();
}

int vesk_mw::is_main_display_following() { return main_display->is_following_end() ? 1 : 0; }

int vesk_mw::main_display_has_selection() { return main_display->has_selection(); }

void vesk_mw::clear_main_selection() {
  main_display->clear_selection();
  main_display->Refresh();
}

void vesk_mw::apply_scrollbar_setting() {
  main_display->show_scrollbar(WendleConfig::GetMwScrollbarEnable());
  main_display->unlock_scrollback();
  main_display->Refresh();
}

void vesk_mw::select_command_history(const char *name) {
  if (command_line_) command_line_->select_history(name);
}

void vesk_mw::apply_cmd_pushthrough() {
  if (!command_line_) return;
  command_line_->set_keep_entered_text(
      login_state == LOGIN_STATE_LOGGED_IN ? WendleConfig::GetCmdPushthrough() : 0);
}

void vesk_mw::paste_into_command_line() {
  if (command_line_) command_line_->manual_clipboard_paste();
}

void vesk_mw::print_command_history() {
  if (input_window) input_window->print_command_history();
}

void vesk_mw::send_ctrl_c() {
  send_control_line("\x03");
  unlock_main_scroll();
}

void vesk_mw::send_ctrl_z() {
  send_control_line("\x1a");
  unlock_main_scroll();
}

int vesk_mw::walk(const char *command) {
  if (command_line_ && !command_line_->is_text_shown()) {
    const int prompt = command_line_->prompt_number();
    if (walking_refused_at != prompt)
      print_main_message("The walking command was not sent, because the game is asking for a "
                         "password; none is sent until the password prompt is over.");
    walking_refused_at = prompt;
    return 0;
  }
  process_command(command, 1);
  return 1;
}

void open_url(const char *address) {
  safe_strcpy(pending_url, address ? address : "", sizeof pending_url);
  if (debug_level > 1) debug_printf("open_url() - '%s'.\n", pending_url);
  pending_url_flag = 1;
}

int vesk_mw::launch_browser(const char *address) {
  // Started directly, without a shell, and not waited for.
  int result = address ? vesk_http_fork(address) : 0;
  if (result) return result;
  if (!vesk_browser_takes_address(address)) {
    // Refused, not missed: no browser would open it, so it is not offered to be typed by hand.
    add_pending_text("\n");
    add_pending_text("\n");
    add_pending_text(kRefusedAddressNotice);
    add_pending_text("\n");
    add_pending_text(address ? address : "(null)");
    add_pending_text("\n");
    add_pending_text("\n");
    return 0;
  }
  add_pending_text("\n");
  add_pending_text("\n");
  add_pending_text(
      "Sorry, but I can't seem invoke the FireFox browser.  This is the only browser I currently "
      "trust.\n");
  add_pending_text("You can try to get to the link manually by going to:\n");
  add_pending_text("\n");
  add_pending_text(address);
  add_pending_text("\n");
  add_pending_text("\n");
  return 0;
}

// The settings host has given the toolkit the new theme; the window only redraws.
void vesk_mw::apply_background_theme() {
  redraw_background();
  Refresh(true);
}

void vesk_mw::apply_button_theme() {
  Refresh(true);
}

void vesk_mw::set_tooltips(int flag) { set_tooltips_enabled(flag & 0xff); }

const char *vesk_mw::get_install_id() { return vesk_client_get_system_config()->get_uuid(); }

int transfer_focus_main(wxWindow *w) {
  if (!w) {
    if (debug_level > 1) debug_printf("Error in transfer_focus_main() - null w?\n");
    return 0;
  }
  if (debug_level > 1) debug_printf("transfer_focus_main()\n");
  wxWindow *parent = w->GetParent();
  for (wxWindow *p = w; p; p = p->GetParent()) {
    if (p->GetWindowStyleFlag() & kKeepFocusStyle) return 0;
    if (main_window && p == main_window) {
      if (main_window->command_line()) main_window->command_line()->SetFocus();
      pending_focus = 1;
      return 1;
    }
  }
  if (!parent) return 0;
  parent->SetFocus();
  return 1;
}
