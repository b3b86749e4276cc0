// Random packets through the game's typed receive handlers: the first byte picks one of the 14
// services (or a made-up one), the second one of the expected type names (or a made-up one),
// the rest is the payload. The receiver records nothing; it only touches what it is given.
#include <cstdint>
#include <cstring>
#include <string>

#include "client_interface/receive_handlers.h"
#include "client_interface/recording_receiver.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stdout_log_holder.h"

namespace {

const char *const type_names[] = {
    "vesk_client_rpc.text_block",        "vesk_client_rpc.generic_kv_event",
    "wendle_rpc.sky_and_time",           "wendle_rpc.popup_window",
    "wendle_rpc.button_configuration",   "wendle_rpc.button_configuration",
    "wendle_rpc.hpbar_data",             "wendle_rpc.exp_to_level",
    "wendle_rpc.enemy_hp_data",          "wendle_rpc.icon_bar_data",
    "vesk_client_rpc.audio_playout_data", "vesk_soundpack_rpc.music_playout_data",
    "vesk_client_rpc.channel_send_data", "wendle_rpc.room_terrain_metadata",
};

class quiet_receiver : public vesk_recording_receiver {
 public:
  size_t seen = 0;
  void begin_rx_text_batch() override {}
  void end_rx_text_batch() override {}
  void output_rx_text(const char *bytes, int count) override { seen += bytes[count - 1] != 0; }
  void process_tagged_data(const char *, const char *data, int length) override {
    seen += data[length] == 0;
  }
  void begin_hidden_input() override {}
  void end_hidden_input() override {}
  void ring_bell() override {}
  void process_rx_text_command(const char *bytes, int length) override {
    vesk_game_receiver::process_rx_text_command(bytes, length);
  }
  void process_rx_kv_pair(const char *key, const char *value, int) override {
    seen += strlen(key) + (value ? strlen(value) : 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int log_ready = open_log_on_null_device();
  (void)log_ready;
  if (size < 2) return 0;
  quiet_receiver rx;
  vesk_rpc_channel_interface ci;
  wendle_register_receive_handlers(&ci, &rx);
  std::string service = data[0] < 240 ? game_service_names[data[0] % GAME_SERVICE_COUNT] : "nosuch";
  std::string type = data[1] < 240 ? type_names[data[1] % GAME_SERVICE_COUNT] : "nosuch.type";
  vesk_proto_framer_frameinfo header;
  header.set_proto_name(type);
  header.set_rpc_service_name(service);
  header.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  // An exact-size copy, so any read past the payload is caught.
  size_t length = size - 2;
  unsigned char *payload = new unsigned char[length ? length : 1];
  memcpy(payload, data + 2, length);
  ci.rx_store_block(&header, length ? payload : nullptr, static_cast<uint32_t>(length));
  delete[] payload;
  notify_capture_clear();
  return 0;
}
