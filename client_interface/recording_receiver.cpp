/*
 * Keeps a log of the hook calls a receiver gets, in the order they arrive, together with running
 * texts and a few fields holding the latest state. Most hooks go through note, which appends one
 * entry to calls; hooks with two text arguments build their entry themselves. Received text is
 * logged first and then given to the base class, whose parser calls back into the hooks here, so
 * the entries it causes follow the entry of the text itself. Tests can therefore check the
 * sequence in calls or just the end result in the fields.
 */
#include "client_interface/recording_receiver.h"

#include <cstring>

#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"

vesk_recording_receiver::vesk_recording_receiver() = default;

// Compares whole names, case included, and gives copies, so the result stays usable after clear or
// further calls.
std::vector<recorded_call> vesk_recording_receiver::named(const char *name) const {
  std::vector<recorded_call> out;
  for (const auto &call : calls)
    if (call.name == name) out.push_back(call);
  return out;
}

int vesk_recording_receiver::count(const char *name) const {
  int n = 0;
  for (const auto &call : calls)
    if (call.name == name) n++;
  return n;
}

// Empties the log and the two texts only. The state fields keep their values: after two bells, a
// clear and one more bell, bells is 3 while count("ring_bell") is 1.
void vesk_recording_receiver::clear() {
  calls.clear();
  main_text.clear();
  rx_text.clear();
}

// Takes text by value so that a temporary string is moved into the entry, not copied again.
// Appending may move the entries of calls in memory, so a reference to an earlier entry must not
// be held across a hook call.
void vesk_recording_receiver::note(const char *name, std::string text, int a, int b) {
  recorded_call call;
  call.name = name;
  call.text = std::move(text);
  call.a = a;
  call.b = b;
  calls.push_back(std::move(call));
}

void vesk_recording_receiver::begin_rx_text_batch() { note("begin_rx_text_batch"); }

// The text is built from pointer and count because the bytes have no terminator. A call with 3
// bytes logs them with a = 3 and adds the same 3 to rx_text, so rx_text joins the pieces however
// the parser split them.
void vesk_recording_receiver::output_rx_text(const char *bytes, int count) {
  note("output_rx_text", std::string(bytes, count), count);
  rx_text.append(bytes, count);
}

void vesk_recording_receiver::end_rx_text_batch() { note("end_rx_text_batch"); }

// A flag and not a depth: two begins in a row are undone by a single end_hidden_input.
void vesk_recording_receiver::begin_hidden_input() {
  note("begin_hidden_input");
  hidden_input = 1;
}

void vesk_recording_receiver::end_hidden_input() {
  note("end_hidden_input");
  hidden_input = 0;
}

// Goes round note, which has room for one text only. The data is copied by length, so NULs inside
// it survive in text2.
void vesk_recording_receiver::process_tagged_data(const char *tag, const char *data, int length) {
  recorded_call call;
  call.name = "process_tagged_data";
  call.text = tag;
  call.text2.assign(data, length);
  call.a = length;
  calls.push_back(std::move(call));
}

void vesk_recording_receiver::ring_bell() {
  note("ring_bell");
  bells++;
}

// A negative length would become a huge size in the string constructor, so the logged text is then
// empty, while a keeps the length as given. The base call must stay: without it the parser would
// not run and no output_rx_text or process_tagged_data would follow from this text.
void vesk_recording_receiver::process_rx_text_command(const char *bytes, int length) {
  note("process_rx_text_command", std::string(bytes, length > 0 ? length : 0), length);
  vesk_game_receiver::process_rx_text_command(bytes, length);
}

// A null value leaves text2 empty and sets text2_null; an empty string also leaves text2 empty but
// with text2_null false, so a test must look at the flag to tell them apart.
void vesk_recording_receiver::process_rx_kv_pair(const char *key, const char *value, int ivalue) {
  recorded_call call;
  call.name = "process_rx_kv_pair";
  call.text = key;
  call.text2_null = value == nullptr;
  if (value) call.text2 = value;
  call.a = ivalue;
  calls.push_back(std::move(call));
}

// Serializing copies the content, so the entry outlives the message. A message with no field set
// serializes to an empty text, so look for the entry itself and not for a non-empty text.
void vesk_recording_receiver::process_rx_skystate(const wendle_rpc::sky_and_time &msg) {
  note("process_rx_skystate", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_popup_window_create(const wendle_rpc::popup_window &msg) {
  note("process_rx_popup_window_create", msg.SerializeAsString());
}
// Logs the same message type as process_rx_fkey_data; only the entry's name tells the two apart.
void vesk_recording_receiver::process_rx_hint_button_data(
    const wendle_rpc::button_configuration &msg) {
  note("process_rx_hint_button_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_fkey_data(const wendle_rpc::button_configuration &msg) {
  note("process_rx_fkey_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_hpbar_data(const wendle_rpc::hpbar_data &msg) {
  note("process_rx_hpbar_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_xp2l(const wendle_rpc::exp_to_level &msg) {
  note("process_rx_xp2l", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_enemy_hp_data(const wendle_rpc::enemy_hp_data &msg) {
  note("process_rx_enemy_hp_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_icon_bar_data(const wendle_rpc::icon_bar_data &msg) {
  note("process_rx_icon_bar_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_audio_playout_data(
    const vesk_client_rpc::audio_playout_data &msg) {
  note("process_rx_audio_playout_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_music_playout_data(
    const vesk_soundpack_rpc::music_playout_data &msg) {
  note("process_rx_music_playout_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_channel_send_data(
    const vesk_client_rpc::channel_send_data &msg) {
  note("process_rx_channel_send_data", msg.SerializeAsString());
}
void vesk_recording_receiver::process_rx_room_terrain_metadata(
    const wendle_rpc::room_terrain_metadata &msg) {
  note("process_rx_room_terrain_metadata", msg.SerializeAsString());
}

void vesk_recording_receiver::begin_main_message() {
  note("begin_main_message");
  main_text += "\n";
}

// A null text is written as "(null)" in both places, since a std::string cannot be built from a
// null pointer.
void vesk_recording_receiver::add_main_text(const char *text) {
  note("add_main_text", text ? text : "(null)");
  main_text += text ? text : "(null)";
}

// Writes the line feed of begin_main_message itself instead of calling it, so "Hi" adds "\n\nHi\n"
// to main_text but only one entry to calls, with none for the begin or the refresh.
void vesk_recording_receiver::print_main_message(const char *text) {
  note("print_main_message", text ? text : "(null)");
  main_text += "\n\n";
  main_text += text ? text : "(null)";
  main_text += "\n";
}

void vesk_recording_receiver::refresh_main_display() { note("refresh_main_display"); }

// Colours leave no trace in main_text; bright yellow shows up only as an entry with a = 1 and b =
// 51 (0x33).
void vesk_recording_receiver::apply_main_ansi_codes(int first, int second) {
  note("apply_main_ansi_codes", std::string(), first, second);
}

// The name must not be null, as both the entry and history are built from it. The field holds the
// latest choice; earlier ones are found in calls.
void vesk_recording_receiver::select_command_history(const char *name) {
  note("select_command_history", name);
  history = name;
}

void vesk_recording_receiver::apply_cmd_pushthrough() { note("apply_cmd_pushthrough"); }

void vesk_recording_receiver::set_login_state(int state) {
  note("set_login_state", std::string(), state);
  login_state = state;
}

void vesk_recording_receiver::set_window_title(const char *title) {
  note("set_window_title", title);
  window_title = title;
}

void vesk_recording_receiver::apply_automap_visibility() { note("apply_automap_visibility"); }
void vesk_recording_receiver::relayout() { note("relayout"); }

void vesk_recording_receiver::set_ping_time(int milliseconds) {
  note("set_ping_time", std::string(), milliseconds);
  ping_time = milliseconds;
}

// Logs nothing, unlike the other hooks. The pointer leads into install_id and is good until that
// string is changed.
const char *vesk_recording_receiver::get_install_id() { return install_id.c_str(); }

// The panel, popup and sound hooks from here on change no field, so their entries in calls are the
// only sign that they ran.
void vesk_recording_receiver::status_bar_reset() { note("status_bar_reset"); }
void vesk_recording_receiver::status_display_reset() { note("status_display_reset"); }
void vesk_recording_receiver::status_display_refresh() { note("status_display_refresh"); }
void vesk_recording_receiver::group_display_clear() { note("group_display_clear"); }
void vesk_recording_receiver::direction_buttons_disable_all() {
  note("direction_buttons_disable_all");
}
void vesk_recording_receiver::fkey_set_logged_in(int flag) {
  note("fkey_set_logged_in", std::string(), flag);
}
void vesk_recording_receiver::hint_buttons_reset_all() { note("hint_buttons_reset_all"); }
void vesk_recording_receiver::hint_buttons_set_disconnected_state() {
  note("hint_buttons_set_disconnected_state");
}
void vesk_recording_receiver::automap_reset() { note("automap_reset"); }
void vesk_recording_receiver::popup_destroy_all_windows() { note("popup_destroy_all_windows"); }
void vesk_recording_receiver::audio_mixer_stop() { note("audio_mixer_stop"); }
