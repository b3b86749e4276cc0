// The client's one top-level window, vesk_mw. It owns every panel, the connection holder, the
// received-text parser and the soundpack for the life of the process, and it is the game
// connection's receiver: every decoded server message ends in one of its adapters.
//
// Where things live (one concern a file, so that panels can be added without collisions):
//   main_window.cpp           construction, docking and layout of the children
//   main_window_tick.cpp      the 20 ms tick and the wakes between ticks, autosave, focus,
//                             close and the shutdown countdown
//   main_window_routing.cpp   received text, tagged items, key-value events, output diversion
//   main_window_adapters.cpp  one-line forwards of the other messages and of the session's
//                             panel hooks to the panels, the automap and the soundpack
//   main_window_services.cpp  client messages, scrolling, focus, browser, small forwarders
//   main_window_commands.cpp  the client command interpreter and the server's config commands
//   command_line_editor.cpp   the command line's keys, wheel, keypad and function keys
//   client_text_windows.cpp   the main display and the popup displays
//
// Deferred work: code running inside an event handler or the main-loop pass never paints, opens
// the browser or shows client text itself. It appends to pending_text, sets pending_url,
// pending_focus or relayout_needed, and the next pass (a tick's, or a wake's between ticks) does
// the work.
//
// Threads: GUI thread only. Created once by the boot; reachable as main_window.
#pragma once

#include <wx/timer.h>

#include <string>
#include <vector>

#include "client_interface/game_receiver.h"
#include "foundation/string_buffer.h"
#include "toolkit/frame.h"
#include "toolkit/loop_timer.h"
#include "toolkit/loop_wake.h"

class wxMenuBar;
struct layout_inputs;
class vesk_background;
struct layout_result;
class wxDialog;
class wendle_ansi_window;
class vesk_main_ansi_display;
class wendle_command_line_editor;
// Panels, automap and sound: created by their owners' code in the constructor (see the slots
// there) and reached through these members. Null until then; every use checks.
class vesk_input_window;
class vesk_group_display;
class vesk_status_display;
class vesk_status_bar;
class vesk_automap_display;
class vesk_automap_frame;
class vesk_popup_manager;
class vesk_fkey_manager;
class vesk_direction_buttons;
class vesk_hint_buttons;
class vesk_channel_window;
class vesk_soundpack;

// Window id of the autosave timer.
constexpr int kMainAutosaveTimerId = 115;
constexpr int kMainPassIntervalMs = 20;
constexpr int kMainAutosaveIntervalMs = 300000;
// Ticks from a shutdown request to the exit (the exit happens when the count reaches 1).
constexpr int kShutdownTicks = 20;
// What launch_browser says of an address the browser is never given, before the address.
constexpr const char *kRefusedAddressNotice =
    "This address is not opened, because it is not a web address (http or https):\n";
// Fixed sizes of the layout.
constexpr int kDirectionPadWidth = 97;
constexpr int kDirectionPadHeight = 130;
constexpr int kButtonRowHeight = 46;
constexpr int kStatusBarHeight = 21;
constexpr int kStatusRowHeight = 21;
constexpr int kLeftColumnWidth = 160;
// Longest address the pending launch keeps (and the NUL).
constexpr int kPendingUrlSize = 1024;

class vesk_mw : public vesk_frame, public vesk_game_receiver {
 public:
  vesk_mw(const wxString &title, const wxPoint &position, const wxSize &size);
  ~vesk_mw() override;

  // ---- Construction and layout (main_window.cpp) ----
  void notify_of_resize(wxSizeEvent &event) override;
  void layout_children();
  // Places the direction pad, the hint buttons and the function-key bar and shows them by
  // their settings.
  void place_button_panels(const layout_inputs &in, const layout_result &out);
  // Places the status bar, the status display and the left-column group display.
  void place_status_panels(const layout_inputs &in, const layout_result &out);
  // layout_children, refresh the whole window, clear relayout_needed.
  void relayout() override;
  void dock_group_display();
  void dock_automap();
  // Shows the undocked map's window (shown set) or hides it; it shows only once this window has
  // mapped, and then as this window maps.
  void show_automap_frame(bool shown);
  void notify_of_map() override;
  void apply_layout_mode();
  // The background (logo, theme pattern) is drawn by the background's owner; these are its slots.
  void redraw_background();
  // The client size as the layout and the background take it: no larger than the screen, which
  // is all of the window that can show at once. X takes windows of up to 32767 pixels a side;
  // panels and a background of such a size would cost seconds and gigabytes for pixels nobody
  // sees. The rest of a larger window is painted black.
  void laid_out_size(int *width, int *height) const;
  // The command line the player types into (inside the input window once that panel exists).
  wendle_command_line_editor *command_line() const { return command_line_; }

  // ---- Tick, hooks and shutdown (main_window_tick.cpp) ----
  // One tick of the main loop (what pass_timer runs every 20 ms).
  void tick();
  // A pass between two ticks (what pass_wake runs): input that came after a quiet spell, or
  // output queued since the last pass, goes through the tick's steps at once (the prompt and
  // shutdown counts are the tick's alone). A few a tick at most; none inside another pass.
  void wake();
  // Output was queued for the game outside a pass: a wake sends it (server_main_output_queued).
  void output_queued();
  // Once a second: tells the player when the sound output stops, and switches sound off when a
  // start found no output only after its wait.
  void watch_audio_output();
  void autosave_handler(wxTimerEvent &event);
  void focus_handler(wxFocusEvent &event);
  // Any other window of the main window that takes the keyboard focus (a click, a key that moves
  // the focus) hands it back to the command line at once: none of them takes keys, which would
  // be lost without a word.
  void child_focus_handler(wxChildFocusEvent &event);
  void OnClose(wxCloseEvent &event);
  // Starts (or restarts) the countdown that ends the process with exit code 0.
  void system_shutdown_handler();
  // The close box's question: ask, send "quit -check" or count down, by the session's state.
  // The quit dialogs' owner replaces the body; today it asks the server and counts down.
  void verify_program_exit();

  // ---- Receiver: received text and events (main_window_routing.cpp) ----
  void begin_rx_text_batch() override;
  void output_rx_text(const char *bytes, int count) override;
  void end_rx_text_batch() override;
  void begin_hidden_input() override;
  void end_hidden_input() override;
  void process_tagged_data(const char *tag, const char *data, int length) override;
  void ring_bell() override;
  void process_rx_kv_pair(const char *key, const char *value, int ivalue) override;
  void append_output(const char *popup_name);
  void divert_output(const char *popup_name);
  void unappend_output();
  void undivert_output();
  void report_unknown_popup();
  void set_group_text(const char *data);

  // ---- Receiver: the other messages and panel hooks (main_window_adapters.cpp) ----
  void process_rx_skystate(const wendle_rpc::sky_and_time &msg) override;
  void process_rx_popup_window_create(const wendle_rpc::popup_window &msg) override;
  void process_rx_hint_button_data(const wendle_rpc::button_configuration &msg) override;
  void process_rx_fkey_data(const wendle_rpc::button_configuration &msg) override;
  void process_rx_hpbar_data(const wendle_rpc::hpbar_data &msg) override;
  void process_rx_xp2l(const wendle_rpc::exp_to_level &msg) override;
  void process_rx_enemy_hp_data(const wendle_rpc::enemy_hp_data &msg) override;
  // The enemy is gone ("ncombat", or a message without a name).
  void clear_enemy_hp_data();
  void process_rx_icon_bar_data(const wendle_rpc::icon_bar_data &msg) override;
  void process_rx_audio_playout_data(const vesk_client_rpc::audio_playout_data &msg) override;
  void process_rx_music_playout_data(const vesk_soundpack_rpc::music_playout_data &msg) override;
  void process_rx_channel_send_data(const vesk_client_rpc::channel_send_data &msg) override;
  void process_rx_room_terrain_metadata(const wendle_rpc::room_terrain_metadata &msg) override;
  void status_bar_reset() override;
  void status_display_reset() override;
  void status_display_refresh() override;
  void group_display_clear() override;
  void direction_buttons_disable_all() override;
  void fkey_set_logged_in(int flag) override;
  void hint_buttons_reset_all() override;
  void hint_buttons_set_disconnected_state() override;
  void automap_reset() override;
  void popup_destroy_all_windows() override;
  void audio_mixer_stop() override;
  void apply_automap_visibility() override;
  // Switches the automap on or off (the server's "automap" config command, the menu item).
  void set_automap_enabled(int flag);

  // ---- Services (main_window_services.cpp) ----
  void begin_main_message() override;
  void add_main_text(const char *text) override;
  void print_main_message(const char *text) override;
  void refresh_main_display() override;
  void apply_main_ansi_codes(int first, int second) override;
  void add_pending_text(const char *text);
  void unlock_main_scroll();
  void lock_main_scroll();
  void scroll_main_up(int lines);
  void scroll_main_down(int lines);
  void page_main_up();
  void page_main_down();
  int is_main_display_following();
  int main_display_has_selection();
  void clear_main_selection();
  void apply_scrollbar_setting();
  void clear_channel_selection();
  void set_channel_following(int flag);
  int is_channel_following();
  void select_command_history(const char *name) override;
  void apply_cmd_pushthrough() override;
  void paste_into_command_line();
  void print_command_history();
  // The one-byte lines 0x03 and 0x1A, as send_control_line sends them; then the main display
  // returns to its newest line.
  void send_ctrl_c();
  void send_ctrl_z();
  // Sends a line of a key or client command while the session is up; otherwise the main display
  // says it was not sent, as for a typed line, and nothing is queued to reach the game once a
  // session is up.
  void send_control_line(const char *line);
  // Every walking command (the keypad's, the direction pad's, a click on the map) goes out here,
  // as a typed line: 1 sent. While the game asks for a password (the command line's text
  // hidden) it would go out as the answer, so it is not sent, the result is 0, and the main
  // display says why, once for each prompt.
  int walk(const char *command);
  // Starts the browser with address now; 1 started, 0 failed (the apology is queued, or for an
  // address the browser is never given, kRefusedAddressNotice).
  int launch_browser(const char *address);
  void apply_background_theme();
  void apply_button_theme();
  void set_tooltips(int flag);
  void refresh_status_bar();
  void set_ping_time(int milliseconds) override;
  void toggle_popup_window(int n);
  void set_login_state(int state) override;
  void set_window_title(const char *title) override;
  const char *get_install_id() override;

  // ---- Client commands (main_window_commands.cpp) ----
  // Every command line of the client: typed (echo 1) or submitted by buttons, keys, menus and
  // dialogs (echo 0). from_server is 1 for lines whose text came from the server (hint buttons,
  // popup commands, function keys): those never run the debug-file and debug-level commands.
  // A text of several lines (CR LF, LF or CR ends a line) is taken line by line, in order, each
  // as if entered alone; after a line that ends or starts a session (//disconnect, or connect
  // while disconnected) the remaining lines are not taken but put back into the command line,
  // after anything the player has typed there, and the main display says so; after a line that
  // ends the program (//quit, //exit, or quit and exit while disconnected) they are not taken.
  // A line for the server while no session is up is never echoed (an echo is what a sent line
  // looks like): it is dropped, and the main display says that it was not sent. Entered text
  // that held lines put back is never dropped for want of a session: its lines for the server
  // stay in the command line, and the main display says why; its client commands still run.
  // The lines put back after a connect are kept for the game: they are never the words that
  // connect or quit while disconnected, and stay until the session is authenticated; the lines
  // put back after a //disconnect, and those the player adds, are the player's. The rest of a
  // text typed at a hidden prompt is never put back.
  void process_command(const char *text, int echo, int from_server = 0);
  void config_cmd_process(const char *command);
  // The "automap" configuration command's action word alone (parse_cmd_automap); nothing for a
  // null word. Offered beside config_cmd_process; the client's own flow does not call it.
  void config_cmd_automap(const char *action);
  void parse_cmd_automap(const char *action);
  void parse_cmd_hint_buttons(const char *action);
  void parse_cmd_fkey_buttons(const char *action);
  void parse_cmd_status_bar(const char *action);
  void parse_cmd_popup_display(const char *action);
  void parse_cmd_main_display(const char *action);
  void parse_cmd_input_window(const char *action);
  void parse_cmd_direction_buttons(const char *action);
  void parse_cmd_exp_bar(const char *action);
  void show_debug_settings();
  void show_debug_status();
  void debug_level_command(const char *argument);
  // given: 0 when the line had no argument.
  void debug_filename_command(const char *argument, int given);
  // The argument of a client command line (argument within line) as the player typed it: the
  // bytes of the entered text's line that reads as line does, after the command word. A path
  // typed in the command line is so used as typed, never read into ASCII; a line that was not
  // typed (a button, a menu) gives its own argument.
  std::string typed_argument(const char *line, const char *argument) const;

  // ---- Menus (main_window_menus.cpp) ----
  // Builds the seven menus into menu_bar and installs the bar; binds ids 1 to 95.
  void build_menu_bar();
  // The map-size items are enabled exactly while the automap is shown.
  void update_automap_menu_items();
  // Every menu-bar id (1 to 95) arrives here and goes to its handler.
  void menu_command(wxCommandEvent &event);
  void menu_file_connect();
  void menu_clear_scrollback();
  void announce_font_colors(const char *name);
  void menu_toggle_automap_docked();
  // The map scale from the menu (73-77) and the shortcuts; the automap's owner fills these in.
  void automap_set_scale(int scale);
  void automap_step_scale(int step);
  void font_bigger();
  void font_smaller();
  void toggle_automap_now();
  void automap_bigger_now();
  void automap_smaller_now();

  // ---- Information screens and web links (main_window_screens.cpp) ----
  void print_screen_rule();
  void show_client_commands();
  void show_keyboard_help();
  void show_version_screen();
  void menu_help_basic_commands();
  void menu_help_more_commands();
  // Opens the page of a web-link menu id (81 to 94) and confirms it when the browser started.
  void menu_web_link(int id);

  // ---- Dialogs and quit flows (main_window_dialogs.cpp) ----
  // Makes the five confirmation dialogs (the constructor calls it before the menus).
  void create_confirm_dialogs();
  // Hides every confirmation dialog: a dialog of a session that has ended must not act.
  void hide_confirm_dialogs();
  void menu_file_disconnect();
  void menu_file_save_and_quit();
  void menu_program_exit();
  void verify_disconnect();
  // Centres the dialog over this window and shows it without blocking (hidden first when it is
  // already shown). Offered for any dialog; the confirmation flows show theirs over their parent,
  // which is this window.
  void show_dialog(wxDialog *dialog);
  void menu_file_save_logfile();
  void menu_change_font();
  void menu_change_button_font();

  // ---- Fields ----
  vesk_loop_timer pass_timer;
  vesk_loop_wake pass_wake;
  wxTimer autosave_timer;
  // Built and filled by the menus' owner.
  wxMenuBar *menu_bar = nullptr;
  socket_helper *connection = nullptr;
  vesk_soundpack *soundpack = nullptr;
  vesk_input_window *input_window = nullptr;
  vesk_main_ansi_display *main_display = nullptr;
  // Where received game text goes: main_display, or a popup's display while diverted.
  wendle_ansi_window *output_display = nullptr;
  telnet_protocol_parser *parser = nullptr;
  vesk_group_display *group_display = nullptr;
  vesk_status_display *status_display = nullptr;
  vesk_status_bar *status_bar = nullptr;
  vesk_automap_display *automap_display = nullptr;
  vesk_automap_frame *automap_frame = nullptr;
  vesk_popup_manager *popup_manager = nullptr;
  vesk_fkey_manager *fkey_manager = nullptr;
  vesk_direction_buttons *direction_buttons = nullptr;
  vesk_hint_buttons *hint_buttons = nullptr;
  vesk_channel_window *channel_window = nullptr;
  // The five confirmation dialogs, made and owned by the dialogs' owner.
  wxDialog *newbie_quit_dialog = nullptr;
  wxDialog *save_quit_dialog = nullptr;
  wxDialog *pgm_exit_dialog = nullptr;
  wxDialog *newbie_disconnect_dialog = nullptr;
  wxDialog *disconnect_dialog = nullptr;
  int link_x = 0, link_y = 0, link_width = 0, link_height = 0;
  // The background theme's cached bitmap and the logo link (client/main_window/background.h).
  vesk_background *background = nullptr;
  int shutdown_counter = 0;
  // The prompt at which the main display said that walking commands are not sent (the command
  // line's number of it; 0: none yet).
  int walking_refused_at = 0;
  // 1 from the log-off the player chose to leave the program (the close box's "Logoff Warning",
  // "Save and Leave Quellmoor?") until the session ends or a character logs in: when the game
  // has logged the character off (login_state was LOGGING_OFF) and the disconnected screen
  // follows, the shutdown countdown starts.
  int leave_after_logoff = 0;
  int relayout_needed = 0;
  vesk_fixed_string pending_text;
  int pending_text_flag = 0;
  int login_state = 0;
  int last_client_width = -1;
  int last_client_height = -1;

 private:
  void repaint_handler(wxPaintEvent &event);
  // A left button held on the logo link opens the game's web page.
  void mouse_handler(wxMouseEvent &event);
  void erase_background_handler(wxEraseEvent &event);
  void final_close_sequence();
  // The steps of a tick or a wake: the pass, then what it left for the window, then the frame.
  void run_pass(int tick);
  // After a pass: whether input wakes the loop before the next tick (after a quiet spell, or for
  // the answer to output a pass sent, while the tick's wakes last), and on which descriptors.
  void follow_input(int tick, int received);
  // No output to start: both sound switches off, and saved so (the next start does not try).
  void switch_sound_off_without_output();
  // The echo of a typed line (local echo, separator).
  void echo_command_line(const char *text);
  // The client command (client_command_id) that the line names, CLIENT_COMMAND_NONE for one to
  // send: lines the server wrote never change the debug settings.
  int client_command_of(const char *text, int from_server);
  void run_client_command(int id, const char *text);
  enum local_line_result {
    LOCAL_LINE_DONE,
    // The line ended the session (//disconnect), or started one (or tried to).
    LOCAL_LINE_ENDS_SESSION,
    LOCAL_LINE_STARTS_SESSION,
    LOCAL_LINE_ENDS_PROGRAM,
  };
  // Echoes one line (when shown) and carries it out while it is not for the server: a client
  // command, or a connect or quit word while disconnected (any other line is dropped then).
  local_line_result process_local_line(const char *line, int id, int shown);
  // Puts lines back into the command line for the player and says why in the main display.
  // for_game lists those of them kept for the game (see vesk_command_line_input::put_back);
  // null: all of them.
  void put_back_into_command_line(const char *lines, const std::vector<std::string> *for_game,
                                  const char *why);
  // Sends the line's lines to the game server, whole and in order, in as many packets as they
  // need; the echo (when asked for) shows what was sent, and a line too long for a packet is
  // sent cut with a notice in the main display.
  void send_command_lines(const char *text, int echo);

  wendle_command_line_editor *command_line_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// The one main window; set by its constructor before any child is made.
extern vesk_mw *main_window;
// 1 once the constructor has built and laid out every child.
extern int main_window_ready;
// Deferred work for the next tick.
extern char pending_url[kPendingUrlSize];
extern int pending_url_flag;
extern int pending_focus;
// Ticks in a row in which the main display held a line without its line feed.
extern int partial_line_ticks;

// Gives the focus back to the command line after a click on w (see main_window_services.cpp).
int transfer_focus_main(wxWindow *w);
// The command line's size shortcuts (Control { and }, Control Shift + and -): input window
// height by 12 pixels, channel window height by 5 percent, inside their bounds.
void input_height_smaller();
void input_height_bigger();
void channel_height_bigger();
void channel_height_smaller();
// Stores address for the next tick's browser launch.
void open_url(const char *address);
