// Stand-ins for the menu actions, information screens and quit flow that the command
// interpreter and the command line reach, until the menus and dialogs are wired. Each is
// replaced by its owner's implementation (delete the body here when yours lands).
#include "client/main_window.h"

void vesk_mw::show_client_commands() {
  print_main_message("Client commands: //commands //suspend //resume //linewrap //help //version "
                     "//break //history //quit //exit //disconnect //clear //chanclear //lag "
                     "//ping //echo //debuglevel //debugfilename");
}

void vesk_mw::show_keyboard_help() { show_client_commands(); }

void vesk_mw::show_version_screen() { print_main_message("Quellmoor client"); }

void vesk_mw::font_bigger() {}
void vesk_mw::font_smaller() {}
void vesk_mw::toggle_automap_now() {}
void vesk_mw::automap_bigger_now() {}
void vesk_mw::automap_smaller_now() {}

void vesk_mw::verify_program_exit() {
  if (is_connected() && login_state == LOGIN_STATE_LOGGED_IN) {
    process_command("quit -check", 0);
    return;
  }
  system_shutdown_handler();
}
