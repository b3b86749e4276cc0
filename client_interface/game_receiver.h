// The receiver of everything the game connection produces, and of every call the connection's
// session flow makes on the windows above it.
//
// The game connection, its receive handlers and the tagged-text parser never touch a window,
// panel or the audio engine directly: they call the hooks below. The main window implements
// them (wiring each to its display, command line, panels and sound); tests and headless runs use
// vesk_recording_receiver, which writes each call down.
//
// The receiver also owns the two pieces of per-window connection state, the connection holder
// and the tagged-text parser, and carries the session operations that the player meets (connect,
// status reactions, send, disconnect, the disconnected screen, the latency report). Those are
// written once here against the hooks, so an implementation only wires the hooks.
//
// Threads: everything here runs on the thread that runs the main loop (the GUI thread).
#pragma once

#include "client_interface/socket_helper.h"
#include "client_interface/telnet_protocol_parser.h"

namespace wendle_rpc {
class sky_and_time;
class popup_window;
class button_configuration;
class hpbar_data;
class exp_to_level;
class enemy_hp_data;
class icon_bar_data;
class room_terrain_metadata;
}  // namespace wendle_rpc
namespace vesk_client_rpc {
class audio_playout_data;
class channel_send_data;
}  // namespace vesk_client_rpc
namespace vesk_soundpack_rpc {
class music_playout_data;
}  // namespace vesk_soundpack_rpc

// Login states the session flow sets (the main window owns the field and the other values).
enum game_login_state {
  LOGIN_STATE_NONE = 0,
  LOGIN_STATE_NEW_CHARACTER = 1,
  LOGIN_STATE_LOGGED_IN = 2,
  LOGIN_STATE_LOGGING_OFF = 3,
};

// Connection status codes reported to socket_update_start_connection_status.
enum game_connection_status {
  CONNECTION_STATUS_FAILED = 1,
  CONNECTION_STATUS_TRANSPORT_UP = 2,
  CONNECTION_STATUS_SERVER_BROKEN = 3,
  CONNECTION_STATUS_AUTHENTICATED = 4,
};

class vesk_game_receiver {
 public:
  // Initialises the holder (empty, owned by this receiver) and the parser (fed into this
  // receiver). Makes no connection.
  vesk_game_receiver();
  // Closes a connection still held and lets it go: it reports nothing to this receiver again.
  virtual ~vesk_game_receiver();
  vesk_game_receiver(const vesk_game_receiver &) = delete;
  vesk_game_receiver &operator=(const vesk_game_receiver &) = delete;

  // ---- Received game text (called by the tagged-text parser) ----
  // Clears the got-new-text marks of the displays; before a block of received text is parsed.
  virtual void begin_rx_text_batch() = 0;
  // Appends count bytes of game text (ANSI escapes interpreted) to the current output display.
  // The bytes are not NUL-terminated and live only for the call.
  virtual void output_rx_text(const char *bytes, int count) = 0;
  // Refreshes every display that got new text since begin_rx_text_batch.
  virtual void end_rx_text_batch() = 0;
  // Telnet DONT ECHO and DO ECHO: the command line hides typed text, or shows it again.
  virtual void begin_hidden_input() = 0;
  virtual void end_hidden_input() = 0;
  // One completed tagged item ("map", "group", "append", ...). data holds length bytes (any
  // byte but ';', NULs included) and is NUL-terminated after them. Neither lives past the call.
  virtual void process_tagged_data(const char *tag, const char *data, int length) = 0;
  // The terminal bell.
  virtual void ring_bell() = 0;

  // ---- Decoded messages (called by the typed receive handlers) ----
  // Game text of a "text_block" packet; by default runs it through this receiver's parser.
  virtual void process_rx_text_command(const char *bytes, int length);
  // value is null when the event carries no text value (an empty kvalue on the wire).
  virtual void process_rx_kv_pair(const char *key, const char *value, int ivalue) = 0;
  // Each message lives only for the call: adapters copy what they keep.
  virtual void process_rx_skystate(const wendle_rpc::sky_and_time &msg) = 0;
  virtual void process_rx_popup_window_create(const wendle_rpc::popup_window &msg) = 0;
  virtual void process_rx_hint_button_data(const wendle_rpc::button_configuration &msg) = 0;
  virtual void process_rx_fkey_data(const wendle_rpc::button_configuration &msg) = 0;
  virtual void process_rx_hpbar_data(const wendle_rpc::hpbar_data &msg) = 0;
  virtual void process_rx_xp2l(const wendle_rpc::exp_to_level &msg) = 0;
  virtual void process_rx_enemy_hp_data(const wendle_rpc::enemy_hp_data &msg) = 0;
  virtual void process_rx_icon_bar_data(const wendle_rpc::icon_bar_data &msg) = 0;
  virtual void process_rx_audio_playout_data(const vesk_client_rpc::audio_playout_data &msg) = 0;
  virtual void process_rx_music_playout_data(const vesk_soundpack_rpc::music_playout_data &msg) = 0;
  virtual void process_rx_channel_send_data(const vesk_client_rpc::channel_send_data &msg) = 0;
  virtual void process_rx_room_terrain_metadata(const wendle_rpc::room_terrain_metadata &msg) = 0;

  // ---- The main display and the command line ----
  // Leaves a scroll lock, jumps to the newest line, resets the colours and adds a line feed.
  virtual void begin_main_message() = 0;
  // Appends text (colour codes allowed) in the current colour; no refresh.
  virtual void add_main_text(const char *text) = 0;
  // begin_main_message, then a line feed, the text and a line feed, then a refresh.
  virtual void print_main_message(const char *text) = 0;
  // Repaints the main display and updates its scroll bar.
  virtual void refresh_main_display() = 0;
  // Applies two SGR values in a row to the main display's text colour: (0, 0x37) plain white,
  // (1, 0x33) bright yellow.
  virtual void apply_main_ansi_codes(int first, int second) = 0;
  // Switches the command line to the named history ("connected", "disconnected").
  virtual void select_command_history(const char *name) = 0;
  // Sets the command line's keep-text flag from the settings while logged in, clears it else.
  virtual void apply_cmd_pushthrough() = 0;

  // ---- The main window ----
  virtual void set_login_state(int state) = 0;
  virtual void set_window_title(const char *title) = 0;
  // Shows or hides the automap as the settings say.
  virtual void apply_automap_visibility() = 0;
  // Lays out all child windows and refreshes the frame.
  virtual void relayout() = 0;
  // Stores the round-trip time in the status bar and repaints it.
  virtual void set_ping_time(int milliseconds) = 0;
  // The install id of the system configuration (created on first use); never null.
  virtual const char *get_install_id() = 0;

  // ---- Panels, automap, popups ----
  virtual void status_bar_reset() = 0;
  virtual void status_display_reset() = 0;
  virtual void status_display_refresh() = 0;
  virtual void group_display_clear() = 0;
  virtual void direction_buttons_disable_all() = 0;
  virtual void fkey_set_logged_in(int flag) = 0;
  virtual void hint_buttons_reset_all() = 0;
  // "Connect" on the first hint button, "Quit" on the twelfth.
  virtual void hint_buttons_set_disconnected_state() = 0;
  virtual void automap_reset() = 0;
  virtual void popup_destroy_all_windows() = 0;

  // ---- Sound ----
  // Releases every audio object: all sound ends with the connection.
  virtual void audio_mixer_stop() = 0;

  // ---- Session flow, written against the hooks above ----
  // Starts a connection to the game host (port 0 or less: the default port), or shows the
  // disconnected screen when it cannot be started. While a connection is being made (held, not
  // yet connected) it changes nothing and says so in one line of the main display.
  void connect_to_server(int port);
  // The connect word typed while disconnected, with the rest of its line: nothing connects to
  // the default port, one port (whole decimal digits, 1 to 65535; blanks after it are let be)
  // to that port. Anything else connects nowhere and says that it is no port number.
  void connect_to_typed_port(const char *typed);
  // Reaction to a connection status code (game_connection_status); resets the parser first.
  void socket_update_start_connection_status(socket_helper *holder, int status);
  // 1 while the held connection has TCP and TLS up.
  int is_connected();
  // 1 while the session is up: connected and authenticated (after status 4).
  int is_session_up();
  // 1 while a connection is being made: held, TCP and TLS not yet up.
  int is_connecting();
  // Sends one command line (a line feed is added); only a log line without a connection.
  void send_command(const char *text);
  void write_raw_data(const char *bytes, int length);
  // Closes a connected connection (its close then shows "Connection to server closed.\n"), or
  // ends an attempt still being made (its socket is closed and nothing of it reaches this
  // receiver again) and shows the disconnected screen with reason.
  void disconnect(const char *reason);
  // Resets the window to the disconnected state and prints reason with the advice to connect.
  void show_disconnected_screen(const char *reason);
  // The latency report in the main display.
  void print_lag_report();

  socket_helper *connection_holder() { return &holder_; }
  telnet_protocol_parser *text_parser() { return &parser_; }

 private:
  // Tells the player that typed is no port number.
  void refuse_port(const char *typed);

  socket_helper holder_;
  telnet_protocol_parser parser_;
};
