// A receiver that writes every call down instead of driving windows: the game connection runs
// headless with it (tests, fuzzing, benchmarks, tools). Received text is still run through the
// receiver's tagged-text parser, so the recording shows what the parser made of it.
//
// GUI-thread rules as for any receiver; the recording is not locked.
#pragma once

#include <string>
#include <vector>

#include "client_interface/game_receiver.h"

struct recorded_call {
  // The hook's name without a class prefix, e.g. "output_rx_text", "process_rx_hpbar_data".
  std::string name;
  // Text argument (bytes as given); for decoded messages their serialized bytes, so a test can
  // parse them back into the message type.
  std::string text;
  // Second text argument (the data of process_tagged_data, the value of process_rx_kv_pair).
  std::string text2;
  // Set when the second text argument was null.
  bool text2_null = false;
  // Integer arguments.
  int a = 0;
  int b = 0;
};

class vesk_recording_receiver : public vesk_game_receiver {
 public:
  vesk_recording_receiver();

  std::vector<recorded_call> calls;
  // Everything add_main_text and print_main_message wrote, and output_rx_text, in order.
  std::string main_text;
  std::string rx_text;
  // The state the hooks left behind.
  int hidden_input = 0;
  int login_state = LOGIN_STATE_NONE;
  int ping_time = 0;
  int bells = 0;
  std::string history;
  std::string window_title;
  std::string install_id = "0123456789abcdef01234567";

  // Recorded calls with the given name, in order.
  std::vector<recorded_call> named(const char *name) const;
  int count(const char *name) const;
  void clear();

  void begin_rx_text_batch() override;
  void output_rx_text(const char *bytes, int count) override;
  void end_rx_text_batch() override;
  void begin_hidden_input() override;
  void end_hidden_input() override;
  void process_tagged_data(const char *tag, const char *data, int length) override;
  void ring_bell() override;

  void process_rx_text_command(const char *bytes, int length) override;
  void process_rx_kv_pair(const char *key, const char *value, int ivalue) override;
  void process_rx_skystate(const wendle_rpc::sky_and_time &msg) override;
  void process_rx_popup_window_create(const wendle_rpc::popup_window &msg) override;
  void process_rx_hint_button_data(const wendle_rpc::button_configuration &msg) override;
  void process_rx_fkey_data(const wendle_rpc::button_configuration &msg) override;
  void process_rx_hpbar_data(const wendle_rpc::hpbar_data &msg) override;
  void process_rx_xp2l(const wendle_rpc::exp_to_level &msg) override;
  void process_rx_enemy_hp_data(const wendle_rpc::enemy_hp_data &msg) override;
  void process_rx_icon_bar_data(const wendle_rpc::icon_bar_data &msg) override;
  void process_rx_audio_playout_data(const vesk_client_rpc::audio_playout_data &msg) override;
  void process_rx_music_playout_data(const vesk_soundpack_rpc::music_playout_data &msg) override;
  void process_rx_channel_send_data(const vesk_client_rpc::channel_send_data &msg) override;
  void process_rx_room_terrain_metadata(const wendle_rpc::room_terrain_metadata &msg) override;

  void begin_main_message() override;
  void add_main_text(const char *text) override;
  void print_main_message(const char *text) override;
  void refresh_main_display() override;
  void apply_main_ansi_codes(int first, int second) override;
  void select_command_history(const char *name) override;
  void apply_cmd_pushthrough() override;

  void set_login_state(int state) override;
  void set_window_title(const char *title) override;
  void apply_automap_visibility() override;
  void relayout() override;
  void set_ping_time(int milliseconds) override;
  const char *get_install_id() override;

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

 private:
  void note(const char *name, std::string text = std::string(), int a = 0, int b = 0);
};
