// The client command interpreter: every command line of the client passes through
// process_command, which echoes it, runs the client's own "//" commands and otherwise hands the
// line to the game connection. Also the server's configuration commands (the "config" event).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client_commands.h"
#include "client/own_files.h"
#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/input_window.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/settings/wendle_config.h"
#include "client_interface/command_packets.h"
#include "client_interface/rpc_socket.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"
#include "foundation/utf8_to_ascii.h"
#include "foundation/words.h"
#include "panels/automap/automap_display.h"
#include "panels/hint_buttons.h"
#include "panels/status_display.h"
#include "toolkit/channel_window.h"
#include "toolkit/wx_string_ascii.h"

namespace {

int main_line_wrap = 1;
int main_updates_suspended = 0;

constexpr int kSeparatorDashes = 73;
constexpr int kSgrBright = 1;
constexpr int kSgrYellow = 0x33, kSgrWhite = 0x37;

constexpr const char *kNotEnteredPutBack =
    "The lines after that command were not entered: they are back in the command line.";
constexpr const char *kNotEnteredHidden =
    "The lines after that command were not entered, and were typed hidden: they are not kept.";
constexpr const char *kNotSentKept =
    "Not connected: these lines were not sent, and stay in the command line.";
constexpr const char *kNotSentLine = "Not connected: this line was not sent.";
constexpr const char *kNotSentLines = "Not connected: these lines were not sent.";

// 1 when text holds anything but line breaks.
int has_text(const char *text) { return text[strspn(text, "\r\n")] != 0; }

// The integer value of text as strtol reads it (0 when it is no number).
int decimal_value(const char *text) {
  return text ? static_cast<int>(strtol(text, nullptr, 10)) : 0;
}

}  // namespace

void vesk_mw::echo_command_line(const char *text) {
  vesk_main_ansi_display *d = main_display;
  d->reset_colors();
  const int separator = WendleConfig::GetCmdSeparator() && *text;
  if (WendleConfig::GetLocalEcho()) {
    d->add_text("\n");
    if (separator) d->add_text("\n");
    d->apply_ansi_codes(kSgrBright, kSgrYellow);
    d->add_text(">");
    d->reset_colors();
    d->add_text(text);
    d->apply_ansi_codes(kSgrBright, kSgrYellow);
    d->add_text("<");
  }
  if (separator) {
    d->apply_ansi_codes(kSgrBright, kSgrWhite);
    std::string dashes("\n");
    dashes.append(kSeparatorDashes, '-');
    d->add_text(dashes.c_str());
  }
  d->reset_colors();
  d->refresh_display();
}

void vesk_mw::process_command(const char *text, int echo, int from_server) {
  if (!text) return;
  const int shown = echo && command_line_ && command_line_->is_text_shown();
  // Text the client put back for the player is never dropped for want of a session, as other
  // lines are: its lines for the server stay in the command line until one is up.
  const int kept_text = command_line_ && command_line_->entered_put_back();
  // The lines kept again, and those of them that were kept for the game.
  std::vector<std::string> kept;
  std::vector<std::string> kept_for_game;
  int not_sent = 0;
  const char *not_entered = nullptr;
  int not_entered_for_game = 0;
  // Each line is taken as if it had been entered alone. The lines for the server gather in a
  // run that goes out at once (as few packets as the lines need); a line the client handles
  // itself first sends the run before it, so that everything happens in the entered order.
  const char *run = nullptr;
  const char *run_end = nullptr;
  for (const char *line = text; line;) {
    const int length = line_length(line);
    const int line_break = line_break_length(line + length);
    const char *next = line_break ? line + length + line_break : nullptr;
    const std::string one(line, size_t(length));
    const int id = client_command_of(one.c_str(), from_server);
    // A line that was kept for the game (as opposed to one the player added to it, or one put
    // back after a //disconnect) is the game's only: never a word that connects or quits while
    // disconnected, and sent only once the session is up, since what is queued before is lost
    // when the attempt fails: it leaves the command line only when it has gone out.
    const int kept_line = kept_text && command_line_->entered_kept_line(one.c_str()) &&
                          id == CLIENT_COMMAND_NONE;
    if (id == CLIENT_COMMAND_NONE && (kept_line ? is_session_up() : is_connected())) {
      if (!run) run = line;
      run_end = line + length;
      line = next;
      continue;
    }
    if (run) send_command_lines(std::string(run, run_end).c_str(), shown);
    run = nullptr;
    if (id == CLIENT_COMMAND_NONE && (kept_line || (!is_disconnected_connect_word(one.c_str()) &&
                                                    !is_disconnected_quit_word(one.c_str())))) {
      // No session takes the line. It is never echoed: the echo is what a sent line looks like.
      if (kept_text) {
        kept.push_back(one);
        if (kept_line) kept_for_game.push_back(one);
      } else if (!one.empty()) {
        not_sent++;
      }
      line = next;
      continue;
    }
    const local_line_result result = process_local_line(one.c_str(), id, shown);
    // Nothing is kept or said for a player who is leaving the program.
    if (result == LOCAL_LINE_ENDS_PROGRAM) return;
    if (result != LOCAL_LINE_DONE && next && has_text(next)) {
      // The lines after a line that ends or starts a session would go to a server the player
      // has just left, or be dropped before the new session is up: they are kept for the
      // player instead. Those after a connect are kept for the game it starts; those after a
      // //disconnect are the player's to enter again, as if typed then.
      not_entered = next;
      not_entered_for_game = result == LOCAL_LINE_STARTS_SESSION;
      break;
    }
    line = next;
  }
  if (run) send_command_lines(std::string(run, run_end).c_str(), shown);
  if (not_sent) print_main_message(not_sent == 1 ? kNotSentLine : kNotSentLines);
  // Blank lines before and after the kept ones are no part of them.
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  size_t first = 0;
  while (first < kept.size() && kept[first].empty()) first++;
  if (first < kept.size()) {
    std::string lines = kept[first];
    for (size_t i = first + 1; i < kept.size(); i++) lines += "\n" + kept[i];
    put_back_into_command_line(lines.c_str(), &kept_for_game, kNotSentKept);
  }
  if (not_entered) {
    const std::vector<std::string> none;
    put_back_into_command_line(not_entered, not_entered_for_game ? nullptr : &none,
                               kNotEnteredPutBack);
  }
}

void vesk_mw::put_back_into_command_line(const char *lines,
                                         const std::vector<std::string> *for_game,
                                         const char *why) {
  int kept = 1;
  if (command_line_) {
    const wxString text = wxString::FromAscii(lines);
    kept = for_game ? command_line_->put_back(text, *for_game) : command_line_->put_back(text);
  }
  // The rest of a text typed at a hidden prompt is never shown: it is not kept.
  print_main_message(kept ? why : kNotEnteredHidden);
}

void vesk_mw::send_control_line(const char *line) {
  // Queued once TLS is up but before the session is, the byte would reach the game after the
  // login, ahead of the version report, or be lost with the attempt.
  if (!is_session_up()) {
    print_main_message(kNotSentLine);
    return;
  }
  send_command(line);
}

vesk_mw::local_line_result vesk_mw::process_local_line(const char *line, int id, int shown) {
  if (shown) echo_command_line(line);
  if (id != CLIENT_COMMAND_NONE) {
    run_client_command(id, line);
    if (id == CLIENT_COMMAND_QUIT) return LOCAL_LINE_ENDS_PROGRAM;
    return id == CLIENT_COMMAND_DISCONNECT ? LOCAL_LINE_ENDS_SESSION : LOCAL_LINE_DONE;
  }
  if (is_disconnected_connect_word(line)) {
    connect_to_typed_port(next_arg(line));
    return LOCAL_LINE_STARTS_SESSION;
  }
  if (is_disconnected_quit_word(line)) {
    system_shutdown_handler();
    return LOCAL_LINE_ENDS_PROGRAM;
  }
  return LOCAL_LINE_DONE;
}

void vesk_mw::send_command_lines(const char *text, int echo) {
  command_packets plan;
  plan_command_packets(text, COMMAND_PACKET_CAPACITY, plan);
  if (echo) echo_command_line(plan.sent.c_str());
  for (const std::string &packet : plan.packets) send_command(packet.c_str());
  if (plan.cut_lines) print_main_message(command_packets_cut_notice(plan).c_str());
}

int vesk_mw::client_command_of(const char *text, int from_server) {
  const client_command_id id = lookup_client_command(text);
  if (from_server && (id == CLIENT_COMMAND_DEBUGLEVEL || id == CLIENT_COMMAND_DEBUGFILENAME))
    return CLIENT_COMMAND_NONE;
  return id;
}

void vesk_mw::run_client_command(int id, const char *text) {
  const char *rest = next_arg(text);
  vesk_main_ansi_display *d = main_display;
  switch (static_cast<client_command_id>(id)) {
    case CLIENT_COMMAND_NONE:
      break;
    case CLIENT_COMMAND_COMMANDS:
      show_client_commands();
      break;
    case CLIENT_COMMAND_SUSPEND_RESUME:
      main_updates_suspended = !main_updates_suspended;
      d->reset_colors();
      d->add_text("\n");
      if (main_updates_suspended) {
        d->add_text("\nUpdates suspended.");
        d->suspend_updates();
      } else {
        d->add_text("\nUpdates resumed.");
        d->resume_updates();
      }
      d->add_text("\n");
      d->refresh_display();
      break;
    case CLIENT_COMMAND_LINEWRAP:
      main_line_wrap = !main_line_wrap;
      d->set_word_wrap(main_line_wrap);
      d->reset_colors();
      d->add_text("\n");
      d->add_text(main_line_wrap ? "\nLine wrap enabled." : "\nLine wrap disabled.");
      d->add_text("\n");
      d->refresh_display();
      break;
    case CLIENT_COMMAND_HELP:
      show_keyboard_help();
      break;
    case CLIENT_COMMAND_VERSION:
      show_version_screen();
      break;
    case CLIENT_COMMAND_BREAK:
      send_control_line("\x03");
      d->unlock_scrollback();
      break;
    case CLIENT_COMMAND_HISTORY:
      // Its own refresh: at a password prompt no echo refreshes the display before it.
      print_command_history();
      d->refresh_display();
      break;
    case CLIENT_COMMAND_QUIT:
      system_shutdown_handler();
      break;
    case CLIENT_COMMAND_DISCONNECT:
      disconnect("Disconnecting.");
      break;
    case CLIENT_COMMAND_CLEAR:
      d->clear_all();
      d->refresh_display();
      break;
    case CLIENT_COMMAND_CHANCLEAR:
      if (channel_window) channel_window->clear_tabs();
      d->refresh_display();
      break;
    case CLIENT_COMMAND_LAG:
      print_lag_report();
      break;
    case CLIENT_COMMAND_ECHO:
      d->add_text("\n");
      if (rest) d->add_text(rest);
      d->refresh_display();
      break;
    case CLIENT_COMMAND_DEBUGLEVEL:
      debug_level_command(rest);
      d->refresh_display();
      break;
    case CLIENT_COMMAND_DEBUGFILENAME:
      debug_filename_command(typed_argument(text, rest).c_str(), rest != nullptr);
      d->refresh_display();
      break;
    case CLIENT_COMMAND_DEBUGFILL:
      d->stress_test();
      d->refresh_display();
      break;
    case CLIENT_COMMAND_ICONS:
    case CLIENT_COMMAND_SOUNDTEST: {
      const char *tag = id == CLIENT_COMMAND_ICONS ? "icons" : "sound";
      const char *data = rest ? rest : "";
      process_tagged_data(tag, data, static_cast<int>(strlen(data)));
      d->refresh_display();
      break;
    }
    case CLIENT_COMMAND_COLORFLASH:
      if (rest) {
        d->parse_colorflash(rest);
      } else {
        d->reset_colors();
        d->add_text("\n");
        d->add_text("\nSyntax");
        d->add_text("\n//colorflash <startcolor> <endcolor> <duration> [<color> <duration>] ...");
        d->add_text("\n");
        d->add_text("\nFor example:");
        d->add_text("\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 0000ff 40 000000 40");
        d->add_text("\n");
      }
      d->refresh_display();
      break;
  }
}

void vesk_mw::show_debug_settings() {
  char text[1024];
  snprintf(text, sizeof text, "The current debug level is:     %d\n", debug_level.load());
  add_main_text(text);
  add_main_text("The current debug filename is:  ");
  const char *name = logfile_name();
  if (name) add_main_text(name);
  add_main_text("\n");
}

void vesk_mw::show_debug_status() {
  add_main_text("\n");
  if (logfile_is_open()) {
    show_debug_settings();
    return;
  }
  add_main_text("\n");
  add_main_text("Debug logging is currently DISABLED - unable to open debug file.\n");
  add_main_text("The failed filename is:  ");
  const char *name = logfile_name();
  if (name) add_main_text(name);
  add_main_text("\n");
  add_main_text("\n");
}

void vesk_mw::debug_level_command(const char *argument) {
  if (!argument) {
    show_debug_status();
    add_main_text("\n");
    add_main_text("To change the debug level, you must give a number between 0 and 3.\n");
    add_main_text("\n");
    return;
  }
  int old_level = debug_level;
  debug_level = decimal_value(argument);
  char text[1024];
  snprintf(text, sizeof text, "Debug level changed from %d to %d.\n", old_level, debug_level.load());
  add_main_text("\n");
  add_main_text(text);
  add_main_text("\n");
}

std::string vesk_mw::typed_argument(const char *line, const char *argument) const {
  const std::string read = argument ? argument : "";
  const wxString entered = command_line_ ? command_line_->entered_text() : wxString();
  if (!argument || entered.empty()) return read;
  // The typed line that reads as this one; its words in the player's bytes.
  const std::string utf8 = wxstring_to_utf8(entered);
  for (const char *at = utf8.c_str(); at; at = next_line(at)) {
    const std::string typed_line(at, size_t(line_length(at)));
    if (utf8_to_ascii_string(typed_line.c_str()) != line) continue;
    const std::string bytes = wxstring_to_file_name(wxString::FromUTF8(typed_line.c_str()));
    const char *typed = next_arg(bytes.c_str());
    // The command word as typed is the word the line was read with.
    const size_t word = size_t(argument - line);
    if (typed && size_t(typed - bytes.c_str()) == word && bytes.compare(0, word, line, word) == 0)
      return typed;
    break;
  }
  return read;
}

void vesk_mw::debug_filename_command(const char *argument, int given) {
  if (!given) {
    show_debug_status();
    add_main_text("\n");
    add_main_text("You must give a filename to change the debug file.\n");
    add_main_text("\n");
    return;
  }
  vesk_fixed_string old_name;
  if (logfile_name()) old_name.append(logfile_name());
  std::string reasons;
  const char *message;
  // The client's settings and the updater's files are no log: "Opening logfile." would go into
  // the settings, and their next save would leave the log writing into a file no name leads to.
  // One is refused before the log is touched, so the log stays where it was.
  vesk_file_place place;
  std::string unused;
  const char *own = place.find(argument, vesk_link_rule::refuse, unused)
                        ? client_own_file_refusal_for_log(place.folder(), place.name().c_str())
                        : nullptr;
  if (own) {
    reasons = "Unable to open log file '" + std::string(argument) + "': " + own + "\n";
    message = old_name.length() == 0
                  ? "Unable to open logfile.  Please try again with a different name/path.\n"
                  : "Unable to open new logfile, old logfile not changed.\n";
  } else {
    // Looked at again by the file opened: the name may lead elsewhere by then.
    if (logfile_is_open()) close_logfile();
    if (open_logfile(argument, client_log_refusal)) {
      message = "Debug logfile changed.\n";
    } else {
      // What the player needs to choose another name: the file and why it could not be opened.
      reasons = std::string(logfile_open_failure()) + "\n";
      if (old_name.length() == 0) {
        message = "Unable to open logfile.  Please try again with a different name/path.\n";
      } else if (open_logfile(old_name.data(), client_log_refusal)) {
        message = "Unable to open new logfile, old logfile not changed.\n";
      } else {
        reasons += std::string(logfile_open_failure()) + "\n";
        message = "Unable to open new logfile, and could not re-open old logfile.  No logfile "
                  "currently set.\n";
      }
    }
  }
  add_main_text("\n");
  add_main_text(message);
  add_main_text(reasons.c_str());
  add_main_text("\n");
}

// ---- The server's configuration commands ----

void vesk_mw::config_cmd_process(const char *command) {
  if (!command || !*command) {
    if (debug_level > 1)
      debug_printf("Warning in vesk_mw::config_cmd_process() - got null string?\n");
    return;
  }
  struct target {
    const char *word;
    void (vesk_mw::*parser)(const char *);
  };
  static const target targets[] = {
      {"automap", &vesk_mw::parse_cmd_automap},
      {"hint_buttons", &vesk_mw::parse_cmd_hint_buttons},
      {"fkey_buttons", &vesk_mw::parse_cmd_fkey_buttons},
      {"status_bar", &vesk_mw::parse_cmd_status_bar},
      {"popup_buttons", &vesk_mw::parse_cmd_popup_display},
      {"main_window", &vesk_mw::parse_cmd_main_display},
      {"input_window", &vesk_mw::parse_cmd_input_window},
      {"direction_buttons", &vesk_mw::parse_cmd_direction_buttons},
      {"exp_bar", &vesk_mw::parse_cmd_exp_bar},
  };
  for (const target &t : targets) {
    if (same_word(command, t.word)) {
      const char *action = next_arg(command);
      if (action) (this->*t.parser)(action);
      return;
    }
  }
  if (debug_level > 1)
    debug_printf("Warning in vesk_mw::config_cmd_process() - got unknown command '%s'.\n",
                 command);
}

namespace {

enum config_action { ACTION_BAD, ACTION_ENABLE, ACTION_DISABLE, ACTION_FLASH };

config_action read_action(const char *action) {
  if (same_word(action, "enable")) return ACTION_ENABLE;
  if (same_word(action, "disable")) return ACTION_DISABLE;
  if (same_word(action, "flash")) return ACTION_FLASH;
  return ACTION_BAD;
}

void bad_action(const char *parser, const char *action) {
  if (debug_level > 1)
    debug_printf("Error in vesk_mw::%s(), bad command '%s'.\n", parser, action ? action : "");
}

// enable/disable through a setter; flash is rejected.
void switch_only(const char *parser, const char *action, void (*set)(int)) {
  switch (read_action(action)) {
    case ACTION_ENABLE: set(1); break;
    case ACTION_DISABLE: set(0); break;
    default: bad_action(parser, action); break;
  }
}

}  // namespace

void vesk_mw::config_cmd_automap(const char *action) {
  if (action) parse_cmd_automap(action);
}

void vesk_mw::parse_cmd_automap(const char *action) {
  switch (read_action(action)) {
    case ACTION_ENABLE:
      if (!WendleConfig::GetAutomapDisplay()) set_automap_enabled(1);
      break;
    case ACTION_DISABLE:
      if (WendleConfig::GetAutomapDisplay()) set_automap_enabled(0);
      break;
    case ACTION_FLASH:
      if (!WendleConfig::GetAutomapDisplay()) set_automap_enabled(1);
      if (automap_display) automap_display->start_flashing();
      break;
    default:
      bad_action("parse_cmd_automap", action);
  }
}

void vesk_mw::parse_cmd_hint_buttons(const char *action) {
  config_action a = read_action(action);
  if (a == ACTION_BAD) return bad_action("parse_cmd_hint_buttons", action);
  WendleConfig::SetHintButtonEnable(a != ACTION_DISABLE);
  if (a == ACTION_FLASH && hint_buttons) hint_buttons->start_flashing();
}

void vesk_mw::parse_cmd_fkey_buttons(const char *action) {
  switch_only("parse_cmd_fkey_buttons", action, WendleConfig::SetFkeyButtonDisplay);
}

void vesk_mw::parse_cmd_status_bar(const char *action) {
  config_action a = read_action(action);
  if (a == ACTION_BAD) return bad_action("parse_cmd_status_bar", action);
  WendleConfig::SetHpbarEnable(a != ACTION_DISABLE);
  if (a == ACTION_FLASH && status_display) status_display->start_flashing();
}

void vesk_mw::parse_cmd_popup_display(const char *action) {
  config_action a = read_action(action);
  if (a == ACTION_BAD) return bad_action("parse_cmd_popup_display", action);
  WendleConfig::SetPopupDisplay(a != ACTION_DISABLE);
  if (a == ACTION_FLASH && popup_manager) popup_manager->start_flashing();
}

void vesk_mw::parse_cmd_main_display(const char *action) {
  if (read_action(action) != ACTION_FLASH) return bad_action("parse_cmd_main_display", action);
  start_border_flash(main_display);
}

void vesk_mw::parse_cmd_input_window(const char *action) {
  if (read_action(action) != ACTION_FLASH) return bad_action("parse_cmd_input_window", action);
  if (input_window) input_window->start_flashing();
}

void vesk_mw::parse_cmd_direction_buttons(const char *action) {
  switch_only("parse_cmd_direction_buttons", action, WendleConfig::SetDirectionButtonEnable);
}

void vesk_mw::parse_cmd_exp_bar(const char *action) {
  switch_only("parse_cmd_exp_bar", action, WendleConfig::SetExpDisplay);
}
