// The information screens of the "&Help" menu and the client commands, and the web pages of
// the "Online &Info" menu.
#include "client/boot.h"
#include "client/info_screens.h"
#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/settings/config_directory.h"
#include "client/web_links.h"

namespace {

constexpr int SGR_PLAIN = 0, SGR_WHITE = 0x37;
constexpr int SGR_BRIGHT = 1, SGR_YELLOW = 0x33;

// Screens go into the main display, framed by the rule.
class main_display_sink : public info_screen_sink {
 public:
  explicit main_display_sink(vesk_mw *w) : window(w) {}
  void add_text(const char *text) override { window->add_main_text(text); }
  void rule() override { window->print_screen_rule(); }

 private:
  vesk_mw *window;
};

}  // namespace

void vesk_mw::print_screen_rule() {
  apply_main_ansi_codes(SGR_BRIGHT, SGR_YELLOW);
  add_main_text(kScreenRule);
  apply_main_ansi_codes(SGR_PLAIN, SGR_WHITE);
}

void vesk_mw::show_keyboard_help() {
  main_display_sink sink(this);
  begin_main_message();
  write_keyboard_help(sink, login_state == LOGIN_STATE_LOGGED_IN);
  refresh_main_display();
}

void vesk_mw::show_client_commands() {
  main_display_sink sink(this);
  begin_main_message();
  write_client_commands(sink);
  refresh_main_display();
}

void vesk_mw::show_version_screen() {
  main_display_sink sink(this);
  begin_main_message();
  int ask_server = is_connected() && login_state == LOGIN_STATE_LOGGED_IN;
  write_version_screen(sink, launcher_version, vesk_client_get_config_directory(), ask_server);
  if (ask_server) send_command("version -server");
  refresh_main_display();
}

namespace {

// "help" or "help me" goes to the server while a character is logged in; otherwise the screen
// says why the in-game help is not available.
void in_game_help(vesk_mw *window, const char *command) {
  int connected = window->is_connected();
  if (connected && window->login_state == LOGIN_STATE_LOGGED_IN) {
    window->send_command(command);
    return;
  }
  main_display_sink sink(window);
  window->begin_main_message();
  write_help_unavailable(sink, connected);
  window->refresh_main_display();
}

}  // namespace

void vesk_mw::menu_help_basic_commands() { in_game_help(this, "help"); }

void vesk_mw::menu_help_more_commands() { in_game_help(this, "help me"); }

void vesk_mw::menu_web_link(int id) {
  const web_link *link = find_web_link(id);
  char address[WEB_LINK_ADDRESS_SIZE];
  if (!link || !web_link_address(*link, address, sizeof address)) return;
  if (launch_browser(address)) print_main_message(link->confirmation);
}
