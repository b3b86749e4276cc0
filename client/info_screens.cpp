/*
 * Writes the client's help and version texts into an info_screen_sink, which receives pieces of
 * text and rules in the order they are sent. The fixed lines sit in null-terminated tables that
 * add_lines() passes on; the public functions frame them with rules and add the lines that depend
 * on their arguments. Nothing is stored between calls, so each call writes a whole screen.
 */
#include "client/info_screens.h"

namespace {

// Stops at the nullptr entry, so a table without one would be read past its end.
void add_lines(info_screen_sink &sink, const char *const *lines) {
  for (; *lines; lines++) sink.add_text(*lines);
}

// Each entry opens with its own newline because add_lines() puts nothing between entries. The
// F-key and Up/Down lines are left to write_keyboard_help(), since the first of them depends on
// logged_in.
const char *const kKeyboardLines[] = {
    "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)",
    "\nEscape            - erase current line",
    "\nControl C         - (break) erase current line and stop all aliases",
    "\nControl \\         - (abort) erase current line and stop all aliases",
    "\nControl K         - erase/kill current line",
    "\nControl M         - toggle automap window",
    "\nControl P         - toggle hitpoint display bar",
    "\nControl S         - freeze screen scrolling",
    "\nControl Z         - freeze screen scrolling",
    "\nControl Q         - unfreeze screen scrolling",
    "\nControl -         - decrease font size",
    "\nControl +         - increase font size",
    "\nControl [         - decrease automap size",
    "\nControl ]         - increase automap size",
    "\nControl {         - decrease input window size",
    "\nControl }         - increase input window size",
    "\nControl 1-9       - quick open/close of popup windows",
    "\nControl-Shift 1-9 - quick enable/disable of various features",
    nullptr,
};

// This list is separate from the command table in client_commands.cpp, so a word changed there
// needs changing here too. Some entries show an accepted short form: "//debug" has seven
// characters, above the minimum of five for "//debuglevel", and "//debugfile" has eleven, above
// the eight for "//debugfilename".
const char *const kClientCommandLines[] = {
    "\n//commands               - this help screen",
    "\n//help                   - show keyboard shortcuts",
    "\n//version                - show client/server versions",
    "\n//break                  - send TTY *break*",
    "\n//history                - show recent client history",
    "\n//lag                    - check recent connection lag",
    "\n//linewrap               - toggle main window linewrap",
    "\n//suspend                - toggle main window suspend/resume",
    "\n//debug                  - display/change debug level",
    "\n//debugfile              - change name of debug file",
    "\n//cclear                 - quick clear of channel windows",
    "\n//clear                  - quick clear of all backscroll",
    "\n//quit                   - quick program exit",
    "\n//disconnect             - quick disconnect",
    "\n",
    "\nCommands Used While Disconnected -----------------------",
    "\nconnect <port>           - connect on a specified port",
    "\nquit                     - quick program exit",
    nullptr,
};

}  // namespace

void write_keyboard_help(info_screen_sink &sink, int logged_in) {
  sink.add_text("\n");
  sink.rule();
  sink.add_text("\nKeyboard controls you can use with this client:");
  sink.add_text("\n");
  add_lines(sink, kKeyboardLines);
  if (logged_in) sink.add_text("\nF1-F12            - trigger aliases 'f01' through 'f12'");
  sink.add_text("\nUp/Down           - look through previous commands");
  sink.rule();
  sink.add_text("\n");
}

void write_client_commands(info_screen_sink &sink) {
  sink.add_text("\n");
  sink.rule();
  sink.add_text("\nWendle Control Commands -------------------------------");
  add_lines(sink, kClientCommandLines);
  sink.rule();
  sink.add_text("\n");
}

// server_asked only decides whether the closing notice appears; the server's version itself is not
// written here.
void write_version_screen(info_screen_sink &sink, const char *launcher_version,
                          const char *config_directory, int server_asked) {
  sink.add_text("\n");
  sink.rule();
  sink.add_text("\nQuellmoor Client Version: ");
  sink.add_text(kClientVersion);
  // A null or empty launcher_version drops the label and the value together.
  if (launcher_version && *launcher_version) {
    sink.add_text("\nLauncher Version:          ");
    sink.add_text(launcher_version);
  }
  sink.add_text("\nClient config directory:   ");
  sink.add_text(config_directory ? config_directory : "(null)");
  sink.add_text("\n");
  sink.add_text("\nSettings, logs and the soundpack are kept in the config directory.");
  sink.rule();
  sink.add_text("\n");
  if (!server_asked) sink.add_text("\nUnable to retrieve server version.");
}

// connected picks the reason shown: nonzero means the login is still to come, zero that there is
// no connection at all.
void write_help_unavailable(info_screen_sink &sink, int connected) {
  sink.add_text("\n");
  sink.rule();
  sink.add_text("\n");
  sink.add_text(connected
                    ? "\nSorry, but in-game help isn't available until after you have logged in."
                    : "\nYou must be connected to the server to view the in-game help.");
  sink.add_text("\n(The on-line help is the same, you could try there instead.)");
  sink.add_text("\n");
  sink.rule();
  sink.add_text("\n");
}
