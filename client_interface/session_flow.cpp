// The session operations of a receiver: connecting, reacting to status codes, sending, the
// disconnected screen and the latency report. Written against the receiver's hooks only. Each
// holds the main loop's lock while it runs: the connection is the main loop's, which a keeper
// thread keeps alive while the loop is held up (net/server_main.h).
#include <cstdio>
#include <string>

#include "client_interface/game_receiver.h"
#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/words.h"
#include "net/main_loop_lock.h"

namespace {

constexpr const char *LOOKUP_FAILED = "Unable to look up address for game server.";
constexpr const char *ALREADY_CONNECTING =
    "A connection to the game server is already being made: nothing was changed.";
// SGR pairs of the disconnected screen's text.
constexpr int SGR_PLAIN = 0, SGR_WHITE = 0x37;
constexpr int SGR_BRIGHT = 1, SGR_YELLOW = 0x33;

}  // namespace

void vesk_game_receiver::connect_to_server(int port) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  // The connection being made goes on: a second start would be refused, and its refusal must not
  // show a failure that did not happen nor reset the window under the session that is coming.
  if (is_connecting()) {
    print_main_message(ALREADY_CONNECTING);
    return;
  }
  char host[HOST_TEXT_SIZE];
  int default_port = GAME_PORT_DEFAULT;
  // A value that names no server connects nowhere in its place. The window names it and what is
  // wrong with it, as the warning does: a player who started the client from a launcher never
  // sees standard error.
  vesk_fixed_string refusal;
  const int host_usable =
      game_host_from_environment(host, sizeof host, &default_port, &refusal);
  if (port <= 0) port = default_port;
  // A port the socket layer would truncate connects somewhere else: refuse it instead.
  if (port > GAME_PORT_MAX) {
    refuse_port(std::to_string(port).c_str());
    return;
  }
  hint_buttons_reset_all();
  begin_main_message();
  add_main_text("\n");
  add_main_text("Connecting to server...\n");
  if (!host_usable) {
    disconnect(refusal.data());
    refresh_main_display();
  } else if (!start_rpc_connect(&holder_, host, port)) {
    disconnect(LOOKUP_FAILED);
    refresh_main_display();
  }
}

void vesk_game_receiver::connect_to_typed_port(const char *typed) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  // Blanks the player left after the port are no part of it.
  std::string word = typed ? typed : "";
  while (!word.empty() && vesk_is_word_separator(word.back())) word.pop_back();
  int port = 0;
  if (!word.empty() && !port_from_text(word.c_str(), &port)) {
    refuse_port(word.c_str());
    return;
  }
  connect_to_server(port);
}

void vesk_game_receiver::refuse_port(const char *typed) {
  std::string text = "Sorry, ";
  text += typed;
  text += " is not a port number (they run from 1 to " + std::to_string(GAME_PORT_MAX) + ").\n";
  begin_main_message();
  add_main_text(text.c_str());
  refresh_main_display();
}

void vesk_game_receiver::socket_update_start_connection_status(socket_helper *holder, int status) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  if (debug_level > 1)
    debug_printf("vesk_mw::socket_update_start_connection_status() got status %d.\n", status);
  // A new connection never inherits half a tag from the previous one.
  parser_.reset();
  switch (status) {
    case CONNECTION_STATUS_FAILED:
      // The window only advises checking the network: the log says where the attempt went.
      if (debug_level > 1)
        debug_printf("connect status failed for host '%s', port %d.\n", holder->host.c_str(),
                     holder->port);
      add_main_text("Unable to connect to remote server.\n");
      add_main_text("Please check your network connection.\n");
      break;
    case CONNECTION_STATUS_TRANSPORT_UP:
      if (debug_level > 1) debug_printf("connect status success\n");
      break;
    case CONNECTION_STATUS_SERVER_BROKEN:
      if (debug_level > 1) debug_printf("connect status auth failed\n");
      add_main_text("Sorry, remote server appears to be broken.\n");
      add_main_text("Please try again later.\n");
      break;
    case CONNECTION_STATUS_AUTHENTICATED:
      if (debug_level > 1) debug_printf("connect status auth success\n");
      send_version_info(holder);
      refresh_main_display();
      select_command_history("connected");
      break;
    default:
      break;
  }
}

int vesk_game_receiver::is_connected() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  return socket_helper_is_connected(&holder_);
}

int vesk_game_receiver::is_session_up() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  return socket_helper_is_authenticated(&holder_);
}

int vesk_game_receiver::is_connecting() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  return socket_helper_has_connection(&holder_) && !is_connected();
}

void vesk_game_receiver::send_command(const char *text) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  ::send_command(&holder_, text);
}

void vesk_game_receiver::write_raw_data(const char *bytes, int length) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  ::write_raw_data(&holder_, bytes, length);
}

void vesk_game_receiver::disconnect(const char *reason) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  // A live connection's close comes back through socket_disconnect, with its own reason.
  if (is_connected()) {
    close_connection(&holder_);
    return;
  }
  // An attempt left to go on would log in under a window that says it is disconnected, and
  // refuse the next connect as already under way: it ends with the screen.
  abandon_connection(&holder_);
  show_disconnected_screen(reason);
}

void vesk_game_receiver::show_disconnected_screen(const char *reason) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  select_command_history("disconnected");
  // A password prompt must not outlive the connection that asked for it.
  end_hidden_input();
  set_login_state(LOGIN_STATE_NONE);
  apply_cmd_pushthrough();
  set_window_title("Quellmoor");
  apply_automap_visibility();
  fkey_set_logged_in(0);
  status_bar_reset();
  status_display_reset();
  status_display_refresh();
  group_display_clear();

  apply_main_ansi_codes(SGR_PLAIN, SGR_WHITE);
  add_main_text("\n");
  add_main_text("\n");
  add_main_text(reason);
  add_main_text("\n");
  add_main_text("\n");
  add_main_text("To log in again, type '");
  apply_main_ansi_codes(SGR_BRIGHT, SGR_YELLOW);
  add_main_text("connect");
  apply_main_ansi_codes(SGR_PLAIN, SGR_WHITE);
  add_main_text("' or use the ");
  apply_main_ansi_codes(SGR_BRIGHT, SGR_YELLOW);
  add_main_text("File / Connect");
  apply_main_ansi_codes(SGR_PLAIN, SGR_WHITE);
  add_main_text(" menu option.\n");
  add_main_text("\n");
  refresh_main_display();

  direction_buttons_disable_all();
  hint_buttons_reset_all();
  hint_buttons_set_disconnected_state();
  automap_reset();
  popup_destroy_all_windows();
  audio_mixer_stop();
  relayout();
}

void vesk_game_receiver::print_lag_report() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  if (!socket_helper_is_connected(&holder_)) {
    add_main_text("\n");
    add_main_text("Sorry, you're not connected to any server.\n");
    refresh_main_display();
    return;
  }
  int own = 0, own_smoothed = 0, peer = 0, peer_smoothed = 0;
  if (!socket_helper_get_latency_stats(&holder_, &own, &own_smoothed, &peer, &peer_smoothed)) {
    add_main_text("\n");
    add_main_text("Sorry, connection latency data not yet available.\n");
    refresh_main_display();
    return;
  }
  char text[1024];
  add_main_text("\n");
  snprintf(text, sizeof text, "Observed latency: %7d ms     Recent average: %7d ms\n", own,
           own_smoothed);
  add_main_text(text);
  snprintf(text, sizeof text, "Peer latency:     %7d ms     Recent average: %7d ms\n", peer,
           peer_smoothed);
  add_main_text(text);
  refresh_main_display();
}
