/*
 * Sends packets through the receive side and checks which hook they end in. The deliver() helper
 * builds a frame header and hands it with the payload to the channel interface, where the handler
 * registered for that service parses the message and calls a hook on the recording receiver. What
 * arrived is then read from rx.calls, and what went wrong from the captured notifications or the
 * log file. A return of 1 means the service has a handler, even if that handler drops the packet;
 * 0 means the service name is unknown.
 */
#include "client_interface/receive_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/recording_receiver.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "tests/foundation/log_file_fixture.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/notify_capture.h"

namespace {

// Test fixture with its own channel interface and receiver. GoogleTest builds a new object for
// each test, so neither registrations nor recorded calls carry over from one test to the next.
class handlers_test : public log_file_fixture {
 protected:
  void SetUp() override {
    log_file_fixture::SetUp();
    // The return value is the number of handlers registered, so anything short of the full count
    // stops the test here. The handlers keep pointing at rx, which therefore has to live as long
    // as packets are delivered.
    ASSERT_EQ(wendle_register_receive_handlers(&ci, &rx), GAME_SERVICE_COUNT);
    // Cleared last, after the registration, because several tests demand an exact number of
    // captured notifications.
    notify_capture_clear();
  }
  // One received packet, as the socket hands it to the interface. A null payload stands for a
  // packet that carries none.
  int deliver(const char *service, const char *type, const std::string *payload) {
    vesk_proto_framer_frameinfo header;
    header.set_proto_name(type);
    header.set_rpc_service_name(service);
    header.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
    // A missing payload stays a null pointer with size 0, which is a different input from an empty
    // string with a valid data pointer.
    const unsigned char *bytes =
        payload ? reinterpret_cast<const unsigned char *>(payload->data()) : nullptr;
    return ci.rx_store_block(&header, bytes, payload ? static_cast<uint32_t>(payload->size()) : 0);
  }
  // Lets a test pass the temporary string made by hex() directly; it lives until the call has
  // returned. A literal nullptr still picks the pointer overload, since turning it into a
  // std::string would need a user-defined conversion.
  int deliver(const char *service, const char *type, const std::string &payload) {
    return deliver(service, type, &payload);
  }
  vesk_rpc_channel_interface ci;
  vesk_recording_receiver rx;
};

// One row of the service table. The payload serves twice, as the input and as the serialized text
// expected back from the hook.
struct service_case {
  const char *service;
  const char *type;
  std::string payload;
  const char *hook;
};

// Each service's documented example reaches its own hook, and the message the hook gets carries
// the same fields (it serializes back to the same bytes).
TEST_F(handlers_test, every_service_reaches_its_hook) {
  // The text_block service is not in this table, since its text goes on to the parser and can
  // cause more calls than the single one the loop demands. The services hint and fkey share a
  // message type and differ only in the service name, so these two rows show that the name selects
  // the hook.
  const std::vector<service_case> cases = {
      {"kvp", "vesk_client_rpc.generic_kv_event", hex("0A 04") + "dirs" + hex("18 05"),
       "process_rx_kv_pair"},
      {"skystate", "wendle_rpc.sky_and_time", hex("08 01 10 01 28 EE 05"), "process_rx_skystate"},
      {"popup_window_create", "wendle_rpc.popup_window", hex("0A 01 70 12 01 50 18 28 20 0A"),
       "process_rx_popup_window_create"},
      {"hint", "wendle_rpc.button_configuration", hex("08 03 1A 05 6E 6F 72 74 68"),
       "process_rx_hint_button_data"},
      {"fkey", "wendle_rpc.button_configuration", hex("08 03 1A 05 6E 6F 72 74 68"),
       "process_rx_fkey_data"},
      {"hpbar", "wendle_rpc.hpbar_data", hex("08 39 10 64 28 50 30 50"), "process_rx_hpbar_data"},
      {"xp2l", "wendle_rpc.exp_to_level", hex("0A 04 E8 07 FA 01"), "process_rx_xp2l"},
      {"enemyhp", "wendle_rpc.enemy_hp_data", hex("0A 03") + "orc" + hex("10 28"),
       "process_rx_enemy_hp_data"},
      {"iconbar", "wendle_rpc.icon_bar_data", hex("08 01 28 01"), "process_rx_icon_bar_data"},
      {"sound", "vesk_client_rpc.audio_playout_data", hex("0A 04") + "bell",
       "process_rx_audio_playout_data"},
      {"music", "vesk_soundpack_rpc.music_playout_data",
       hex("0A 07") + "ambient" + hex("10 0B 52 06") + "forest", "process_rx_music_playout_data"},
      {"channelsend", "vesk_client_rpc.channel_send_data",
       hex("0A 06") + "gossip" + hex("12 05") + "hello", "process_rx_channel_send_data"},
      {"room_terrain_metadata", "wendle_rpc.room_terrain_metadata",
       hex("0A 07 80 FE 03 FF FF FF 07"), "process_rx_room_terrain_metadata"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.service);
    rx.clear();
    EXPECT_EQ(deliver(c.service, c.type, c.payload), 1);
    ASSERT_EQ(rx.calls.size(), 1u);
    EXPECT_EQ(rx.calls[0].name, c.hook);
    // The key/value hook is recorded as separate key, string and integer arguments and not as a
    // serialized message, so its text cannot equal the payload.
    if (std::string(c.hook) != "process_rx_kv_pair") {
      EXPECT_EQ(rx.calls[0].text, c.payload);
    }
  }
  // The capture is not cleared inside the loop, so this one check covers the deliveries of all
  // rows.
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(handlers_test, decoded_fields) {
  deliver("hpbar", "wendle_rpc.hpbar_data", hex("08 39 10 64 28 50 30 50"));
  wendle_rpc::hpbar_data hp;
  // The recorder keeps the message in serialized form, so it is parsed again to look at single
  // fields. The at(0) throws if no call was recorded, which fails the test where an index would
  // read past the end.
  ASSERT_TRUE(hp.ParseFromString(rx.calls.at(0).text));
  EXPECT_EQ(hp.hp(), 57);
  EXPECT_EQ(hp.max_hp(), 100);
  EXPECT_EQ(hp.mana(), 0);
  EXPECT_EQ(hp.move(), 80);
  EXPECT_EQ(hp.max_move(), 80);

  rx.clear();
  deliver("music", "vesk_soundpack_rpc.music_playout_data",
          hex("0A 07") + "ambient" + hex("10 0B 52 06") + "forest");
  vesk_soundpack_rpc::music_playout_data music;
  ASSERT_TRUE(music.ParseFromString(rx.calls.at(0).text));
  EXPECT_EQ(music.channel_name(), "ambient");
  EXPECT_EQ(music.op(), vesk_soundpack_rpc::HARD_START_PLAYOUT);
  EXPECT_EQ(music.filename(), "forest");
}

TEST_F(handlers_test, text_block_reaches_the_parser) {
  deliver("text_block", "vesk_client_rpc.text_block", hex("0A 0C") + "Hello;;world");
  ASSERT_GE(rx.calls.size(), 1u);
  EXPECT_EQ(rx.calls[0].name, "process_rx_text_command");
  EXPECT_EQ(rx.calls[0].text, "Hello;;world");
  // The hook sees the raw block first, with both semicolons. The parser then reads ";;" as one
  // escaped semicolon, so the text it puts out is one character shorter.
  EXPECT_EQ(rx.rx_text, "Hello;world");
}

TEST_F(handlers_test, text_block_bytes_pass_unchanged) {
  deliver("text_block", "vesk_client_rpc.text_block", hex("0A 03 FF FE 01"));
  ASSERT_GE(rx.calls.size(), 1u);
  EXPECT_EQ(rx.calls[0].text, hex("FF FE 01"));
  EXPECT_EQ(rx.calls[0].a, 3);
  // The same three bytes are the telnet command IAC DONT ECHO. They reach the hook unchanged, and
  // afterwards the parser acts on them and hides the input.
  EXPECT_EQ(rx.hidden_input, 1);
}

TEST_F(handlers_test, key_value_events) {
  deliver("kvp", "vesk_client_rpc.generic_kv_event", hex("0A 04") + "dirs" + hex("18 05"));
  deliver("kvp", "vesk_client_rpc.generic_kv_event",
          hex("0A 04") + "dirs" + hex("12 02") + "on");
  auto calls = rx.named("process_rx_kv_pair");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "dirs");
  // An event without a string value gives the hook a null pointer, so it can tell "no string" from
  // a string that was sent. The second event carries "on" and has the pointer set.
  EXPECT_TRUE(calls[0].text2_null);
  EXPECT_EQ(calls[0].a, 5);
  EXPECT_EQ(calls[1].text2, "on");
  EXPECT_FALSE(calls[1].text2_null);
}

TEST_F(handlers_test, key_value_event_without_key_is_ignored) {
  deliver("kvp", "vesk_client_rpc.generic_kv_event", hex("12 02") + "on" + hex("18 05"));
  EXPECT_TRUE(rx.calls.empty());
  EXPECT_EQ(read_log(), "wendle_rpc_receive_kv_pair::do_packet_handler() - got null key?  Ignoring.\n");
  // Empties the log, so the next read shows only what is written at debug level 0, where the
  // message about the missing key is suppressed.
  ASSERT_EQ(truncate(path_.c_str(), 0), 0);
  debug_level = 0;
  deliver("kvp", "vesk_client_rpc.generic_kv_event", hex("12 02") + "on");
  EXPECT_EQ(read_log(), "");
}

TEST_F(handlers_test, type_name_compared_without_case) {
  // Both the service name and the type name differ in case from the registered ones, so this
  // covers the handler lookup as well as the type check.
  EXPECT_EQ(deliver("SkyState", "WENDLE_RPC.SKY_AND_TIME", hex("08 01")), 1);
  EXPECT_EQ(rx.count("process_rx_skystate"), 1);
}

TEST_F(handlers_test, wrong_type_name_is_logged_and_dropped) {
  // The payload 08 01 would parse as sky_and_time, so the type name alone is what gets this packet
  // dropped.
  EXPECT_EQ(deliver("skystate", "wendle_rpc.popup_window", hex("08 01")), 1);
  EXPECT_TRUE(rx.calls.empty());
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text,
            "Error in vesk_rpc_channel_packet_handler::try_extract_proto(), expected proto type "
            "'wendle_rpc.sky_and_time', got type 'wendle_rpc.popup_window'.");
  EXPECT_EQ(log[0].level, 0x40);
  EXPECT_EQ(log[0].module_id, 204);
}

TEST_F(handlers_test, unparsable_payload_is_logged_and_dropped) {
  // The type name is right here, so the packet passes the name check and fails in the parse: C3
  // must be followed by a UTF-8 continuation byte, and 28 is none.
  EXPECT_EQ(deliver("enemyhp", "wendle_rpc.enemy_hp_data", hex("0A 02 C3 28")), 1);
  EXPECT_TRUE(rx.calls.empty());
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text,
            "Error in vesk_rpc_channel_packet_handler::try_extract_proto(), parse failed for type "
            "'wendle_rpc.enemy_hp_data'.");
  EXPECT_EQ(log[0].level, 0x40);
  EXPECT_EQ(log[0].module_id, 204);
}

TEST_F(handlers_test, unknown_service_is_warned_and_dropped) {
  // Handlers are looked up by service name only, so a known type name with a matching payload does
  // not help.
  EXPECT_EQ(deliver("weather", "wendle_rpc.sky_and_time", hex("08 01")), 0);
  EXPECT_TRUE(rx.calls.empty());
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text,
            "Warning in vesk_rpc_channel_interface::handle_received_packet(), unknown packet "
            "service name 'weather'.");
  EXPECT_EQ(log[0].level, 0x80);
}

TEST_F(handlers_test, packet_without_payload_reaches_hook_with_defaults) {
  // With no payload the handler does not report a parse failure but passes on a message with all
  // fields at their defaults, which serializes to no bytes.
  EXPECT_EQ(deliver("enemyhp", "wendle_rpc.enemy_hp_data", nullptr), 1);
  ASSERT_EQ(rx.calls.size(), 1u);
  EXPECT_EQ(rx.calls[0].name, "process_rx_enemy_hp_data");
  EXPECT_EQ(rx.calls[0].text, "");
}

TEST_F(handlers_test, handlers_carry_their_expected_type_names) {
  // This is a second set of handlers beside the one registered in SetUp. It is not given to ci, so
  // the test has to delete it.
  vesk_rpc_channel_packet_handler_base *handlers[GAME_SERVICE_COUNT];
  wendle_create_receive_handlers(&rx, handlers);
  // The order must follow game_service_names, because the loop compares both arrays by index. If a
  // service is added without a row here, its entry is a null pointer and EXPECT_STREQ fails.
  const char *expected[GAME_SERVICE_COUNT] = {
      "vesk_client_rpc.text_block",       "vesk_client_rpc.generic_kv_event",
      "wendle_rpc.sky_and_time",          "wendle_rpc.popup_window",
      "wendle_rpc.button_configuration",  "wendle_rpc.button_configuration",
      "wendle_rpc.hpbar_data",            "wendle_rpc.exp_to_level",
      "wendle_rpc.enemy_hp_data",         "wendle_rpc.icon_bar_data",
      "vesk_client_rpc.audio_playout_data", "vesk_soundpack_rpc.music_playout_data",
      "vesk_client_rpc.channel_send_data", "wendle_rpc.room_terrain_metadata",
  };
  for (int i = 0; i < GAME_SERVICE_COUNT; i++) {
    EXPECT_STREQ(handlers[i]->get_service_name(), game_service_names[i]);
    EXPECT_STREQ(handlers[i]->get_expected_proto_name(), expected[i]);
    // Deleting through the base pointer requires a virtual destructor in
    // vesk_rpc_channel_packet_handler_base.
    delete handlers[i];
  }
}

TEST_F(handlers_test, second_registration_is_refused_whole) {
  // The first registration has to stay in force after the refusal. A single hook call for the next
  // packet shows that no service got a second handler and none lost its first.
  EXPECT_EQ(wendle_register_receive_handlers(&ci, &rx), 0);
  deliver("hpbar", "wendle_rpc.hpbar_data", hex("08 01"));
  EXPECT_EQ(rx.count("process_rx_hpbar_data"), 1);
}

}  // namespace
