// The game connection end to end: the client stack with a recording receiver against
// quellmoor-testserver on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/client_identity_key.h"
#include "client_interface/rpc_socket.h"
#include "client_interface/socket_helper.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "net/dns_cache.h"
#include "tests/client_interface/game_session_fixture.h"
#include "tests/support/notify_capture.h"

namespace {

const char *const CLOSED_SCREEN = "\n\nConnection to server closed.\n\n\nTo log in again, type '";
const char *const LAG_WARNING = "Warning - network lag, unable contact server.  Retrying.";

class game_session_test : public game_session_fixture {
 protected:
  rpc_socket *socket() { return rx.connection_holder()->socket; }
  // Connects while the server is held (see held_server); the connection once it waits for the
  // TLS handshake, or null.
  rpc_socket *connect_to_held_server() {
    rx.connect_to_server(0);
    rpc_socket *attempt = socket();
    if (!attempt ||
        !run_until([attempt] { return attempt->get_state() == WRITEABLE_SSL_CONNECTING; }))
      return nullptr;
    return attempt;
  }
};

// The test server stopped (SIGSTOP) for the life of the holder, or until resumed: the kernel
// takes a TCP connect and the TLS handshake waits.
struct held_server {
  pid_t pid;
  bool stopped = kill(pid, SIGSTOP) == 0;
  ~held_server() { resume(); }
  int resume() { return kill(pid, SIGCONT); }
};

std::string decode_raw(const std::string &payload, const std::string &dir) {
  const std::string path = dir + "/payload.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << payload;
  }
  std::string command = "protoc --decode_raw < " + path;
  FILE *p = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}

std::string payload_of(const std::string &packet_line) {
  size_t at = packet_line.rfind(" payload=");
  return at == std::string::npos ? std::string() : from_hex(packet_line.substr(at + 9));
}

TEST_F(game_session_test, version_report_is_the_first_packet) {
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(wait_for_packets(1));
  const std::string first = server_packets()[0];
  EXPECT_EQ(first.compare(0, 72,
                          "packet service=versioninfo type=vesk_client_rpc.version_info "
                          "client_vers"),
            0)
      << first;
  const std::string decoded = decode_raw(payload_of(first), work_dir);
  EXPECT_NE(decoded.find("1: \"1.105-g64-rc2\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("2: \"" + rx.install_id + "\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("3: \"wEndle\""), std::string::npos) << decoded;
  // The connected state as the window sees it.
  EXPECT_TRUE(rx.is_session_up());
  EXPECT_EQ(rx.main_text, "\n\nConnecting to server...\n");
  EXPECT_EQ(rx.count("refresh_main_display"), 1);
  EXPECT_EQ(rx.count("hint_buttons_reset_all"), 1);
}

TEST_F(game_session_test, typed_lines_reach_the_server_with_a_line_feed) {
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  rx.send_command("look north");
  rx.send_command("");
  ASSERT_TRUE(wait_for_packets(3));
  auto packets = server_packets();
  EXPECT_EQ(packets[1].substr(0, packets[1].find(" payload=")),
            "packet service=text_block type=vesk_client_rpc.text_block text=\"look north\\n\"");
  EXPECT_EQ(payload_of(packets[1]), std::string("\x0a\x0blook north\n"));
  EXPECT_EQ(packets[2].substr(0, packets[2].find(" payload=")),
            "packet service=text_block type=vesk_client_rpc.text_block text=\"\\n\"");
}

TEST_F(game_session_test, a_line_too_long_keeps_its_line_feed) {
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  rx.send_command(std::string(5998, 'a').c_str());
  rx.send_command(std::string(7000, 'b').c_str());
  rx.write_raw_data("x\0y", 3);
  rx.write_raw_data("z", 0);
  ASSERT_TRUE(wait_for_packets(4));
  auto packets = server_packets();
  ASSERT_EQ(packets.size(), 4u);
  vesk_client_rpc::generic_kv_event unused;
  (void)unused;
  EXPECT_EQ(payload_of(packets[1]).substr(3), std::string(5998, 'a') + "\n");
  EXPECT_EQ(payload_of(packets[2]).substr(3), std::string(5998, 'b') + "\n");
  EXPECT_EQ(payload_of(packets[3]), std::string("\x0a\x03x\0y", 5));
}

// Every service's documented example, sent by the server, reaches the receiver's hook with its
// fields.
TEST_F(game_session_test, every_service_reaches_the_receiver) {
  const std::string script =
      "text Hello;;world\\e[1;33m;smap;ROOMDATA;emap;\\xff\\xfe\\x01\n"
      "raw kvp vesk_client_rpc.generic_kv_event 0A0464697273 1805\n"
      "raw skystate wendle_rpc.sky_and_time 08011001 28EE05\n"
      "send popup_window_create name=inv display_name=Inventory\n"
      "raw hint wendle_rpc.button_configuration 0803 1A056E6F727468\n"
      "raw fkey wendle_rpc.button_configuration 0803 1A056E6F727468\n"
      "raw hpbar wendle_rpc.hpbar_data 0839 1064 2850 3050\n"
      "raw xp2l wendle_rpc.exp_to_level 0A04E807FA01\n"
      "raw enemyhp wendle_rpc.enemy_hp_data 1028\n"
      "send iconbar icon_asleep=1 icon_6=1\n"
      "send sound short_clip_filename=bell\n"
      "raw music vesk_soundpack_rpc.music_playout_data 0A07616D6269656E74 100B 5206666F72657374\n"
      "send channelsend channel_name=gossip sent_message=\"hi there\"\n"
      "raw room_terrain_metadata wendle_rpc.room_terrain_metadata 0A0780FE03FFFFFF07\n";
  ASSERT_TRUE(start_server(script));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([this] { return rx.count("process_rx_room_terrain_metadata") == 1; }));

  EXPECT_EQ(rx.rx_text, "Hello;world\x1b[1;33m");
  auto tags = rx.named("process_tagged_data");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].text, "map");
  EXPECT_EQ(tags[0].text2, "ROOMDATA");
  EXPECT_EQ(rx.hidden_input, 1);

  auto kv = rx.named("process_rx_kv_pair");
  ASSERT_EQ(kv.size(), 1u);
  EXPECT_EQ(kv[0].text, "dirs");
  EXPECT_TRUE(kv[0].text2_null);
  EXPECT_EQ(kv[0].a, 5);

  wendle_rpc::sky_and_time sky;
  ASSERT_TRUE(sky.ParseFromString(rx.named("process_rx_skystate").at(0).text));
  EXPECT_EQ(sky.outdoors(), 1);
  EXPECT_EQ(sky.sky_visible(), 1);
  EXPECT_EQ(sky.minute_of_day(), 750);

  wendle_rpc::popup_window popup;
  ASSERT_TRUE(popup.ParseFromString(rx.named("process_rx_popup_window_create").at(0).text));
  EXPECT_EQ(popup.name(), "inv");
  EXPECT_EQ(popup.display_name(), "Inventory");
  EXPECT_EQ(popup.columns(), 0);

  for (const char *hook : {"process_rx_hint_button_data", "process_rx_fkey_data"}) {
    wendle_rpc::button_configuration button;
    ASSERT_TRUE(button.ParseFromString(rx.named(hook).at(0).text)) << hook;
    EXPECT_EQ(button.button_number(), 3);
    EXPECT_EQ(button.action_string(), "north");
    EXPECT_EQ(button.display_string(), "");
  }

  wendle_rpc::hpbar_data hp;
  ASSERT_TRUE(hp.ParseFromString(rx.named("process_rx_hpbar_data").at(0).text));
  EXPECT_EQ(hp.hp(), 57);
  EXPECT_EQ(hp.max_hp(), 100);
  EXPECT_EQ(hp.mana(), 0);
  EXPECT_EQ(hp.move(), 80);
  EXPECT_EQ(hp.max_move(), 80);

  wendle_rpc::exp_to_level xp;
  ASSERT_TRUE(xp.ParseFromString(rx.named("process_rx_xp2l").at(0).text));
  ASSERT_EQ(xp.exp_permille_size(), 2);
  EXPECT_EQ(xp.exp_permille(0), 1000u);
  EXPECT_EQ(xp.exp_permille(1), 250u);

  wendle_rpc::enemy_hp_data enemy;
  ASSERT_TRUE(enemy.ParseFromString(rx.named("process_rx_enemy_hp_data").at(0).text));
  EXPECT_EQ(enemy.enemy_name(), "");
  EXPECT_EQ(enemy.enemy_hp_percent(), 40);

  wendle_rpc::icon_bar_data icons;
  ASSERT_TRUE(icons.ParseFromString(rx.named("process_rx_icon_bar_data").at(0).text));
  EXPECT_EQ(icons.icon_asleep(), 1);
  EXPECT_EQ(icons.icon_not_wielding(), 0);
  EXPECT_EQ(icons.icon_6(), 1);

  vesk_client_rpc::audio_playout_data sound;
  ASSERT_TRUE(sound.ParseFromString(rx.named("process_rx_audio_playout_data").at(0).text));
  EXPECT_EQ(sound.short_clip_filename(), "bell");

  vesk_soundpack_rpc::music_playout_data music;
  ASSERT_TRUE(music.ParseFromString(rx.named("process_rx_music_playout_data").at(0).text));
  EXPECT_EQ(music.channel_name(), "ambient");
  EXPECT_EQ(music.op(), vesk_soundpack_rpc::HARD_START_PLAYOUT);
  EXPECT_EQ(music.filename(), "forest");

  vesk_client_rpc::channel_send_data channel;
  ASSERT_TRUE(channel.ParseFromString(rx.named("process_rx_channel_send_data").at(0).text));
  EXPECT_EQ(channel.channel_name(), "gossip");
  EXPECT_EQ(channel.sent_message(), "hi there");

  wendle_rpc::room_terrain_metadata terrain;
  ASSERT_TRUE(terrain.ParseFromString(rx.named("process_rx_room_terrain_metadata").at(0).text));
  ASSERT_EQ(terrain.base_color_size(), 2);
  EXPECT_EQ(terrain.base_color(0), 0x00FF00u);
  EXPECT_EQ(terrain.base_color(1), 0xFFFFFFu);
}

// A session script's answers: each plays whenever the client sends its line, answer lines in a
// row share their steps, a later answer replaces an earlier one, the pending await takes its
// line before any answer does, and a line answered (here during a wait) is not kept for a later
// await.
TEST_F(game_session_test, a_script_answers_the_lines_the_client_sends) {
  const std::string script =
      "answer look\\n\n"
      "answer l\\n\n"
      "text A bare room.\\n\n"
      "end\n"
      "answer north\\n\n"
      "text The door is shut.\\n\n"
      "end\n"
      "answer ping\\n\n"
      "text pong\\n\n"
      "end\n"
      "text ready\\n\n"
      "wait 2\n"
      "text waited\\n\n"
      "await north\\n\n"
      "text You go north.\\n\n"
      "answer look\\n\n"
      "text A new room.\\n\n"
      "end\n";
  ASSERT_TRUE(start_server(script));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([this] { return rx.rx_text == "ready\n"; })) << rx.rx_text;
  // Each line and what comes back for it; null: the wait's end.
  struct {
    const char *line;
    const char *answer;
  } exchanges[] = {
      {"north", "The door is shut.\n"}, {"look", "A bare room.\n"}, {"l", "A bare room.\n"},
      {"unanswered", ""},               {nullptr, "waited\n"},      {"ping", "pong\n"},
      {"north", "You go north.\n"},     {"look", "A new room.\n"},
  };
  for (const auto &e : exchanges) {
    SCOPED_TRACE(e.line ? e.line : "(the wait)");
    const std::string expected = rx.rx_text + e.answer;
    if (e.line) rx.send_command(e.line);
    ASSERT_TRUE(run_until([&] { return rx.rx_text.size() >= expected.size(); })) << rx.rx_text;
    ASSERT_EQ(rx.rx_text, expected);
  }
}

// The demonstration that scripts/run-client.sh plays asks for the name it says to type and
// waits for it, then answers what it suggests: the commands its text names, every hint and
// function-key button (the key as the keyboard sends it and the action as a player types it),
// every popup button and every exit the direction pad lights, in each room of its walk. The lines
// below go in this order; each is answered with its text. Leaving, as the close box and its
// Logoff do it, logs the character off and ends the connection.
TEST_F(game_session_test, the_demonstration_answers_what_it_suggests) {
  std::ifstream file(QM_SOURCE_DIR "/data/demo/session.txt", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(start_server(script));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([this] {
    return rx.rx_text.find("By what name are you known? ") != std::string::npos;
  })) << rx.rx_text;
  EXPECT_NE(rx.rx_text.find("type \x1b[1m\x1b[33mAna\x1b[0m and press Enter."), std::string::npos)
      << rx.rx_text;
  // The name is asked, not assumed: a second of passes later (a session that went on by itself
  // logged in half a second after its question) the character is still not logged in. Only a
  // slow server could hide that fault here; none makes this fail wrongly.
  run_until([] { return false; }, 1.0);
  EXPECT_TRUE(rx.named("set_window_title").empty());
  for (const recorded_call &call : rx.named("process_rx_kv_pair"))
    EXPECT_NE(call.text, "login") << "logged in before the name was given";
  rx.send_command("Ana");
  ASSERT_TRUE(run_until([this] {
    return rx.rx_text.find(" ends the client.") != std::string::npos;
  })) << rx.rx_text;
  const struct {
    const char *line;
    const char *answer;  // a piece of the text that answers it
  } exchanges[] = {
      {"look", "A weathered stone marks where four tracks meet."},
      {"score", "a wanderer of the moor"},
      {"f01", "a wanderer of the moor"},
      {"inventory", "You are carrying:"},
      {"rest", "rest a while"},
      {"cast 'cure light'", "You feel a little better."},
      {"f02", "You feel a little better."},
      {"kick", "It yelps and backs away."},
      {"f03", "It yelps and backs away."},
      {"flee", "only watches you go"},
      {"f05", "only watches you go"},
      {"wendlewindow open stats", "Experience to level 4: 360"},
      {"wendlewindow open who", "3 players are online."},
      {"who", "3 players are online."},
      {"east", "Alas, you cannot go that way."},
      {"northwest", "Alas, you cannot go that way."},
      {"up", "Alas, you cannot go that way."},
      {"south", "The track south is under water"},
      {"north", "You follow the track north."},
      {"look", "ahead the Elderwood grows darker"},
      {"south", "You glance back towards the crossroads"},
      {"north", "The heather gives way to bracken."},
      {"look", "a fainter path leads east"},
      {"north", "as dark as night"},
      {"south", "You glance back towards the crossroads"},
      {"east", "You step east along the edge of the wood."},
      {"look", "a small tarn catches the light"},
      {"north", "The trees stand too close to pass."},
      {"east", "too thick to push through"},
      {"west", "You glance back towards the track"},
  };
  std::set<std::string> asked;
  for (const auto &e : exchanges) {
    SCOPED_TRACE(e.line);
    const size_t before = rx.rx_text.size();
    rx.send_command(e.line);
    ASSERT_TRUE(run_until([&] { return rx.rx_text.find(e.answer, before) != std::string::npos; }))
        << rx.rx_text.substr(before);
    asked.insert(e.line);
  }
  for (const char *popup : {"stats", "who"}) {
    bool diverted = false;
    for (const recorded_call &call : rx.named("process_tagged_data"))
      diverted |= call.text == "divert" && call.text2 == popup;
    EXPECT_TRUE(diverted) << "the popup " << popup << " was not filled";
  }

  // Everything the session suggested on the way was asked.
  std::set<std::string> suggested;
  for (const recorded_call &call : rx.named("process_rx_hint_button_data")) {
    wendle_rpc::button_configuration button;
    ASSERT_TRUE(button.ParseFromString(call.text));
    suggested.insert(button.action_string());
  }
  for (const recorded_call &call : rx.named("process_rx_fkey_data")) {
    wendle_rpc::button_configuration button;
    ASSERT_TRUE(button.ParseFromString(call.text));
    if (button.action_string().empty()) continue;
    char key[8];
    snprintf(key, sizeof key, "f%02d", button.button_number());
    suggested.insert(key);
    suggested.insert(button.action_string());
  }
  for (const recorded_call &call : rx.named("process_rx_popup_window_create")) {
    wendle_rpc::popup_window popup;
    ASSERT_TRUE(popup.ParseFromString(call.text));
    suggested.insert("wendlewindow open " + popup.name());
  }
  // The pad's words for the exits it lights (the keypad's are the same for these four).
  const struct {
    int bit;
    const char *word;
  } exits[] = {{0x1, "north"}, {0x4, "east"}, {0x10, "south"}, {0x40, "west"}};
  int lit = 0;
  for (const recorded_call &call : rx.named("process_rx_kv_pair"))
    if (call.text == "dirs" && call.text2_null) lit |= call.a;
  for (const auto &exit : exits)
    if (lit & exit.bit) suggested.insert(exit.word);
  EXPECT_EQ(lit & ~(0x1 | 0x4 | 0x10 | 0x40), 0) << "an exit this test does not ask lights";
  for (const std::string &line : suggested) EXPECT_TRUE(asked.count(line)) << "not asked: " << line;

  // The close box's question, then its Logoff's lines: the game logs the character off and
  // closes the connection.
  const size_t before = rx.rx_text.size();
  rx.send_command("quit -check");
  ASSERT_TRUE(run_until([&] {
    return rx.rx_text.find("you may leave the moor safely", before) != std::string::npos;
  })) << rx.rx_text.substr(before);
  for (const char *line : {"", "recall", "quit -f", "recall", "quit -f"}) rx.send_command(line);
  ASSERT_TRUE(run_until([&] { return !rx.is_connected(); })) << rx.rx_text.substr(before);
  EXPECT_NE(rx.rx_text.find("Ana is saved. Farewell", before), std::string::npos)
      << rx.rx_text.substr(before);
  int logged_off = 0;
  for (const recorded_call &call : rx.named("process_rx_kv_pair"))
    logged_off |= call.text == "event" && call.text2 == "logoff";
  EXPECT_TRUE(logged_off);
}

// A packet line the server is still writing is no packet yet: the waits count whole lines only.
TEST_F(game_session_test, a_packet_line_still_being_written_is_not_counted) {
  std::ofstream(work_dir + "/record.txt")
      << "# authenticated peer=quellmoor-dev-client\npacket service=text_block text=\"a\\n\" "
         "payload=0a020a0a\npacket service=text_block text=\"bbb";
  EXPECT_EQ(server_packets(), std::vector<std::string>{
                                  "packet service=text_block text=\"a\\n\" payload=0a020a0a"});
}

TEST_F(game_session_test, wrong_type_name_is_logged_and_the_connection_stays_up) {
  ASSERT_TRUE(start_server("", "wrong-type"));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([] {
    return notify_capture_contains("Error in vesk_rpc_channel_packet_handler::try_extract_proto()");
  }));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_packet_handler::try_extract_proto(), expected proto type "
      "'wendle_rpc.sky_and_time', got type 'wendle_rpc.popup_window'."));
  EXPECT_EQ(rx.count("process_rx_skystate"), 0);
  rx.send_command("still here");
  ASSERT_TRUE(wait_for_packets(2));
  EXPECT_NE(server_packets()[1].find("text=\"still here\\n\""), std::string::npos);
  EXPECT_EQ(rx.count("select_command_history"), 1);
}

TEST_F(game_session_test, unknown_service_is_logged_and_the_connection_stays_up) {
  ASSERT_TRUE(start_server("", "unknown-service"));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([] {
    return notify_capture_contains(
        "Warning in vesk_rpc_channel_interface::handle_received_packet(), unknown packet service "
        "name 'weather'.");
  }));
  rx.send_command("still here");
  ASSERT_TRUE(wait_for_packets(2));
  EXPECT_TRUE(rx.is_connected());
}

// Failed, failed, ok, failed, failed keeps the connection; the third failure in a row closes it,
// and the holder shows the time-out once, with no second screen after it.
TEST_F(game_session_test, keepalive_failures) {
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  rpc_socket *s = socket();
  s->keepalive_result(1, 0, 0, 0, 0);
  s->keepalive_result(1, 0, 0, 0, 0);
  EXPECT_EQ(count_of(rx.main_text, std::string("\n\n") + LAG_WARNING + "\n"), 2);
  s->keepalive_result(0, 42, 40, 17, 15);
  EXPECT_EQ(rx.ping_time, 42);
  s->keepalive_result(1, 0, 0, 0, 0);
  s->keepalive_result(1, 0, 0, 0, 0);
  EXPECT_EQ(count_of(rx.main_text, LAG_WARNING), 4);
  EXPECT_TRUE(rx.is_connected());
  rx.main_text.clear();
  s->keepalive_result(1, 0, 0, 0, 0);
  EXPECT_EQ(count_of(rx.main_text, LAG_WARNING), 0);
  EXPECT_EQ(rx.connection_holder()->socket, nullptr);
  run_passes(50);
  EXPECT_EQ(rx.main_text,
            "\n\nNetwork connection timed out.\n\nTo log in again, type 'connect' or use the "
            "File / Connect menu option.\n\n");
  EXPECT_EQ(count_of(rx.main_text, "To log in again"), 1);
}

TEST_F(game_session_test, keepalive_time_out_against_a_server_that_ignores_pings) {
  ASSERT_TRUE(start_server("", "ignore-pings"));
  ASSERT_TRUE(connect_and_authenticate());
  // The channel's clock is its per-second tick; drive it faster than the framework would.
  ASSERT_TRUE(run_until(
      [this] {
        if (socket()) socket()->per_second_update();
        return socket() == nullptr;
      },
      60));
  run_passes(20);
  EXPECT_EQ(count_of(rx.main_text, LAG_WARNING), 2);
  EXPECT_EQ(count_of(rx.main_text, "Network connection timed out."), 1);
  EXPECT_EQ(count_of(rx.main_text, "To log in again"), 1);
  EXPECT_EQ(count_of(rx.main_text, "Connection to server closed."), 0);
}

TEST_F(game_session_test, disconnect_while_connected_shows_connection_closed) {
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  rx.disconnect("Disconnecting.");
  EXPECT_EQ(rx.connection_holder()->socket, nullptr);
  EXPECT_NE(rx.main_text.find(CLOSED_SCREEN), std::string::npos) << rx.main_text;
  EXPECT_EQ(rx.main_text.find("Disconnecting."), std::string::npos);
  run_passes(50);
  EXPECT_EQ(count_of(rx.main_text, "To log in again"), 1);
  // Not connected: the reason given is shown.
  rx.main_text.clear();
  rx.disconnect("Disconnecting.");
  EXPECT_EQ(rx.main_text,
            "\n\nDisconnecting.\n\nTo log in again, type 'connect' or use the File / Connect menu "
            "option.\n\n");
}

TEST_F(game_session_test, disconnected_screen_resets_the_window) {
  ASSERT_TRUE(start_server("text \\xff\\xfe\\x01Password: \n"));
  ASSERT_TRUE(connect_and_authenticate());
  ASSERT_TRUE(run_until([this] { return rx.hidden_input == 1; }));
  rx.calls.clear();
  rx.disconnect("Disconnecting.");
  EXPECT_EQ(rx.hidden_input, 0);
  std::vector<std::string> names;
  for (const auto &call : rx.calls)
    if (call.name != "add_main_text" && call.name != "apply_main_ansi_codes") names.push_back(call.name);
  const std::vector<std::string> expected = {
      "select_command_history", "end_hidden_input",      "set_login_state",
      "apply_cmd_pushthrough",  "set_window_title",      "apply_automap_visibility",
      "fkey_set_logged_in",     "status_bar_reset",      "status_display_reset",
      "status_display_refresh", "group_display_clear",   "refresh_main_display",
      "direction_buttons_disable_all", "hint_buttons_reset_all",
      "hint_buttons_set_disconnected_state", "automap_reset", "popup_destroy_all_windows",
      "audio_mixer_stop", "relayout"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(rx.history, "disconnected");
  EXPECT_EQ(rx.window_title, "Quellmoor");
  EXPECT_EQ(rx.login_state, LOGIN_STATE_NONE);
  auto colours = rx.named("apply_main_ansi_codes");
  ASSERT_EQ(colours.size(), 5u);
  EXPECT_EQ(colours[0].a, 0);
  EXPECT_EQ(colours[0].b, 0x37);
  EXPECT_EQ(colours[1].a, 1);
  EXPECT_EQ(colours[1].b, 0x33);
}

TEST_F(game_session_test, lag_report) {
  rx.print_lag_report();
  EXPECT_EQ(rx.main_text, "\nSorry, you're not connected to any server.\n");
  ASSERT_TRUE(start_server(""));
  ASSERT_TRUE(connect_and_authenticate());
  rx.main_text.clear();
  rx.print_lag_report();
  EXPECT_EQ(rx.main_text, "\nSorry, connection latency data not yet available.\n");
}

TEST_F(game_session_test, failed_connection_shows_each_text_once) {
  // A port nobody listens on: the server's own port once it has stopped.
  ASSERT_TRUE(start_server(""));
  stop_server();
  debug_level = 2;
  rx.connect_to_server(0);
  ASSERT_TRUE(run_until([this] { return socket() == nullptr; }));
  run_passes(20);
  EXPECT_EQ(rx.main_text,
            "\n\nConnecting to server...\nUnable to connect to remote server.\nPlease check your "
            "network connection.\n\n\nConnection to server closed.\n\n\nTo log in again, type "
            "'connect' or use the File / Connect menu option.\n\n");
  // The window advises checking the network; the log (from debug level 2) says where the
  // attempt went.
  EXPECT_EQ(count_of(read_log(), "connect status failed for host '127.0.0.1', port " +
                                     std::to_string(server_port) + ".\n"),
            1)
      << read_log();
}

// A window closed while its connection is still being made, or while the server talks, leaves
// a socket that the socket world destroys later: it must not touch the receiver again (the
// sanitizer build sees any access to the freed receiver).
TEST_F(game_session_test, a_receiver_destroyed_mid_connection_is_never_called_again) {
  ASSERT_TRUE(start_server("wait 0.05\ntext one\nwait 0.05\ntext two\nwait 0.05\ntext three\n"));
  for (int authenticated = 0; authenticated < 2; authenticated++) {
    auto *gone = new vesk_recording_receiver();
    gone->connect_to_server(0);
    ASSERT_NE(gone->connection_holder()->socket, nullptr);
    if (authenticated) {
      ASSERT_TRUE(run_until([gone] { return gone->history == "connected"; }));
    }
    delete gone;
    run_passes(200);
  }
}

TEST_F(game_session_test, ports_above_65535_are_refused) {
  rx.connect_to_server(70000);
  EXPECT_EQ(rx.connection_holder()->socket, nullptr);
  EXPECT_EQ(rx.main_text, "\nSorry, 70000 is not a port number (they run from 1 to 65535).\n");
  EXPECT_EQ(rx.count("hint_buttons_reset_all"), 0);
}

// A connect while the connection is being made (the server is stopped, so the kernel takes the
// TCP connect and the TLS handshake waits) changes nothing and says so in one line: no failed
// look-up, no disconnected screen, the same connection; once the server answers, the session
// logs in once.
TEST_F(game_session_test, a_connect_while_connecting_changes_nothing) {
  ASSERT_TRUE(start_server(""));
  held_server held{server_pid};
  ASSERT_TRUE(held.stopped);
  rpc_socket *first = connect_to_held_server();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(rx.is_connected(), 0);
  rx.clear();
  rx.connect_to_server(0);
  rx.connect_to_typed_port(std::to_string(server_port).c_str());
  rx.connect_to_typed_port(nullptr);
  const std::string line =
      "\n\nA connection to the game server is already being made: nothing was changed.\n";
  EXPECT_EQ(rx.main_text, line + line + line);
  EXPECT_EQ(socket(), first);
  for (const char *reset : {"hint_buttons_reset_all", "select_command_history",
                            "set_window_title", "audio_mixer_stop", "status_bar_reset"})
    EXPECT_EQ(rx.count(reset), 0) << reset;

  ASSERT_EQ(held.resume(), 0);
  ASSERT_TRUE(run_until([this] { return rx.history == "connected"; })) << rx.main_text;
  EXPECT_EQ(socket(), first);
  run_passes(20);
  EXPECT_EQ(rx.main_text.find("Unable"), std::string::npos) << rx.main_text;
  EXPECT_EQ(count_of(stop_server(), "# authenticated "), 1) << server_record();
}

// A disconnect while the connection is being made (the server stopped, the TLS handshake
// waiting) ends the attempt: the disconnected screen shows the reason given, the socket is
// closed, and once the server goes on it sees the connection end and logs nobody in. A connect
// afterwards starts a fresh attempt, which logs in.
TEST_F(game_session_test, a_disconnect_while_connecting_ends_the_attempt) {
  ASSERT_TRUE(start_server("send kvp key=login kvalue=Ana\n"));
  held_server held{server_pid};
  ASSERT_TRUE(held.stopped);
  ASSERT_NE(connect_to_held_server(), nullptr);
  rx.clear();
  rx.disconnect("Disconnecting.");
  EXPECT_EQ(socket(), nullptr);
  EXPECT_EQ(rx.main_text,
            "\n\nDisconnecting.\n\nTo log in again, type 'connect' or use the File / Connect menu "
            "option.\n\n");
  EXPECT_EQ(rx.is_connecting(), 0);

  ASSERT_EQ(held.resume(), 0);
  ASSERT_TRUE(run_until([this] {
    return server_record().find("# connection closed") != std::string::npos ||
           server_record().find("# authenticated") != std::string::npos;
  })) << server_record();
  run_passes(20);
  ASSERT_EQ(server_record().find("# authenticated"), std::string::npos) << server_record();
  EXPECT_EQ(rx.history, "disconnected");
  EXPECT_EQ(rx.count("process_rx_kv_pair"), 0);
  EXPECT_EQ(count_of(rx.main_text, "To log in again"), 1) << rx.main_text;

  rx.clear();
  rx.connect_to_server(0);
  EXPECT_EQ(rx.main_text.find("already being made"), std::string::npos) << rx.main_text;
  ASSERT_TRUE(run_until([this] { return rx.count("process_rx_kv_pair") == 1; })) << rx.main_text;
  EXPECT_EQ(count_of(stop_server(), "# authenticated "), 1) << server_record();
}

// The port typed after the connect word is whole decimal digits from 1 to 65535, or nothing (the
// default port). Anything else connects nowhere, though strtol and a cast to int would make the
// server's own port of it (its value plus or minus 2^32, or with letters after it).
TEST_F(game_session_test, a_typed_port_is_whole_digits_from_1_to_65535) {
  ASSERT_TRUE(start_server(""));
  const long long port = server_port;
  const std::string refused[] = {std::to_string(port + 4294967296LL),
                                 std::to_string(port - 4294967296LL),
                                 std::to_string(port) + "abc",
                                 "+" + std::to_string(port),
                                 std::to_string(port) + " 1",
                                 "0",
                                 "65536",
                                 "-1",
                                 "abc"};
  for (const std::string &typed : refused) {
    SCOPED_TRACE(typed);
    rx.main_text.clear();
    rx.connect_to_typed_port(typed.c_str());
    EXPECT_EQ(socket(), nullptr);
    EXPECT_EQ(rx.main_text,
              "\nSorry, " + typed + " is not a port number (they run from 1 to 65535).\n");
  }
  run_passes(20);
  EXPECT_EQ(server_record().find("authenticated"), std::string::npos) << server_record();
  EXPECT_EQ(server_record().find("connection closed"), std::string::npos) << server_record();
  // Blanks after the port are no part of it; the port itself connects.
  rx.connect_to_typed_port((std::to_string(port) + " \t").c_str());
  EXPECT_TRUE(run_until([this] { return rx.history == "connected"; }));
}

// Nothing after the connect word is the default port (here the test server's, which the host
// value names).
TEST_F(game_session_test, a_connect_word_alone_connects_to_the_default_port) {
  ASSERT_TRUE(start_server(""));
  rx.connect_to_typed_port(nullptr);
  EXPECT_TRUE(run_until([this] { return rx.history == "connected"; }));
}

// A resolver that never leaves the machine: every name is the loopback address.
int loopback_resolver(const char *, struct sockaddr_in *address) {
  memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return 1;
}

// Every game host that the value check takes is looked up and connected to: 128 characters,
// 150 and the longest, 253.
TEST_F(game_session_test, every_host_the_value_check_takes_is_looked_up) {
  ASSERT_TRUE(start_server(""));
  struct resolver_holder {
    resolver_holder() { vesk_dns_set_resolver(loopback_resolver); }
    ~resolver_holder() { vesk_dns_set_resolver(nullptr); }
  } resolver;
  for (size_t length : {128, 150, 253}) {
    SCOPED_TRACE(length);
    const std::string host = "game-" + std::string(length - 10, 'g') + ".test";
    ASSERT_EQ(host.size(), length);
    game_host.set(host + ":" + std::to_string(server_port));
    rx.main_text.clear();
    EXPECT_TRUE(connect_and_authenticate()) << rx.main_text;
    EXPECT_EQ(rx.main_text.find("Unable to look up address"), std::string::npos) << rx.main_text;
    rx.disconnect("Disconnecting.");
    EXPECT_TRUE(run_until([this] { return socket() == nullptr; }));
  }
}

TEST_F(game_session_test, lookup_failure_shows_its_reason) {
  setenv("QUELLMOOR_GAME_HOST", "no-such-host.invalid", 1);
  debug_level = 2;
  rx.connect_to_server(0);
  EXPECT_EQ(rx.connection_holder()->socket, nullptr);
  EXPECT_NE(rx.main_text.find("\n\nUnable to look up address for game server.\n\nTo log in again"),
            std::string::npos)
      << rx.main_text;
  EXPECT_NE(read_log().find("Error in socket_helper_do_dns_lookup(), dns lookup failed for host "
                            "'no-such-host.invalid', port 3103.\n"),
            std::string::npos)
      << read_log();
}

// A game host value that names no server connects nowhere: neither to the port it holds in
// part, nor to the built-in port, nor to the built-in host. The window says at every connect
// that the value was refused, in the words of the warning, which the log has once.
TEST_F(game_session_test, a_host_value_that_names_no_server_connects_nowhere) {
  ASSERT_TRUE(start_server(""));
  const std::string port = std::to_string(server_port);
  const struct {
    std::string value;
    const char *why;
  } cases[] = {
      {"127.0.0.1:0", "the port is not a whole number from 1 to 65535"},
      {"127.0.0.1:" + port + "/extra", "the port is not a whole number from 1 to 65535"},
      {"127.0.0.1 :" + port, "the host holds a blank, which no host name holds"},
      {std::string(254, 'h') + ":" + port, "the host is longer than 253 characters"},
  };
  for (const auto &c : cases) {
    const std::string &value = c.value;
    SCOPED_TRACE(value);
    game_host.set(value);
    notify_capture_clear();
    rx.main_text.clear();
    const std::string warning = "Warning - QUELLMOOR_GAME_HOST '" + value + "' refused: " +
                                c.why + "; no other host or port is used in its place.";
    const std::string screen = "\n\nConnecting to server...\n\n\n" + warning +
                               "\n\nTo log in again, type 'connect' or use the File / Connect "
                               "menu option.\n\n";
    rx.connect_to_server(0);
    EXPECT_EQ(socket(), nullptr);
    EXPECT_EQ(rx.main_text, screen);
    EXPECT_TRUE(notify_capture_contains(warning.c_str()));
    // A port given to the connect command does not make the value usable either; the window
    // names the value again.
    rx.main_text.clear();
    rx.connect_to_typed_port(port.c_str());
    EXPECT_EQ(socket(), nullptr);
    EXPECT_EQ(rx.main_text, screen);
  }
  run_passes(20);
  const std::string record = stop_server();
  EXPECT_EQ(record.find("authenticated"), std::string::npos) << record;
  EXPECT_EQ(record.find("connection closed"), std::string::npos) << record;
  EXPECT_EQ(record.find("handshake failed"), std::string::npos) << record;
}

// The socket layer refuses to start (here: a port it will not take): the holder is emptied, the
// refusal is shown once as a failed look-up, and "connect" works again.
TEST_F(game_session_test, refused_start_leaves_the_holder_empty) {
  ASSERT_TRUE(start_server(""));
  socket_helper *holder = rx.connection_holder();
  EXPECT_EQ(start_rpc_connect(holder, "127.0.0.1", 0), 0);
  EXPECT_EQ(holder->socket, nullptr);
  run_passes(20);
  EXPECT_EQ(rx.main_text, "");
  rx.disconnect("Unable to look up address for game server.");
  EXPECT_TRUE(connect_and_authenticate());
}

// What the player reads when the socket layer refuses the start made by connect_to_server.
// Here the socket cannot be made: every descriptor the process may have is taken.
TEST_F(game_session_test, refused_start_shows_the_lookup_failure) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  // The sanitizers' own checks need descriptors (they probe memory through a pipe), so with every
  // descriptor taken they report errors of their own.
  GTEST_SKIP() << "needs every descriptor taken, which the sanitizers' checks cannot bear";
#endif
#endif
  setenv("QUELLMOOR_GAME_HOST", "127.0.0.1:3103", 1);
  // The key is read first, while descriptors are free: a connection without its key ends before
  // the socket layer is asked, and this test is about the socket layer's refusal.
  ASSERT_NE(get_client_key(), nullptr);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowest_free = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  struct rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  rx.connect_to_server(0);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(rx.connection_holder()->socket, nullptr);
  run_passes(20);
  EXPECT_EQ(rx.main_text,
            "\n\nConnecting to server...\n\n\nUnable to look up address for game server.\n\nTo log in "
            "again, type 'connect' or use the File / Connect menu option.\n\n");
}

struct refusal_case {
  const char *fault;
  const char *reason;
};

// Each handshake refusal ends in status 1 with its texts, then the closed screen; no version
// report is sent. The transport was up meanwhile, but never a session.
TEST_F(game_session_test, handshake_refusals) {
  const refusal_case cases[] = {
      {"unsigned-key", "Bad Server Public Key"},
      {"client-key", "Bad Server Public Key"},
      {"noauth", "bad server protocol - all request types invalid or unknown"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fault);
    rx.clear();
    ASSERT_EQ(truncate(path_.c_str(), 0), 0);
    ASSERT_TRUE(start_server("", c.fault));
    rx.connect_to_server(0);
    int transport_up = 0, session_up = 0;
    ASSERT_TRUE(run_until([&] {
      transport_up |= rx.is_connected();
      session_up |= rx.is_session_up();
      return socket() == nullptr;
    }));
    EXPECT_EQ(transport_up, 1);
    EXPECT_EQ(session_up, 0);
    run_passes(20);
    EXPECT_EQ(rx.main_text,
              "\n\nConnecting to server...\nUnable to connect to remote server.\nPlease check your "
              "network connection.\n\n\nConnection to server closed.\n\n\nTo log in again, type "
              "'connect' or use the File / Connect menu option.\n\n");
    EXPECT_EQ(read_log(), std::string("rpc_channel_connected_callback reported connect fail, reason '") +
                              c.reason + "'\n");
    EXPECT_EQ(rx.count("select_command_history"), 1);  // only "disconnected"
    std::string record = stop_server();
    EXPECT_EQ(record.find("packet service=versioninfo"), std::string::npos) << record;
    // The server did take the connection before the handshake ended it.
    EXPECT_NE(record.find("# connection closed: "), std::string::npos) << record;
  }
}

// A client key that could not be loaded (get_client_key gave null) fails the channel while the
// game socket is being built: the start reports status 1 with its texts and then the closed
// screen, each once, and the server is never contacted.
TEST_F(game_session_test, a_connection_without_client_key_fails_once_at_its_start) {
  ASSERT_TRUE(start_server(""));
  socket_helper *holder = rx.connection_holder();
  auto *keyless = new rpc_socket(&rx, holder, nullptr);
  EXPECT_EQ(rx.main_text, "");
  holder->socket = keyless;
  EXPECT_EQ(keyless->start_connection("127.0.0.1", server_port), 1);
  EXPECT_EQ(holder->socket, nullptr);
  run_passes(20);
  EXPECT_EQ(rx.main_text,
            "Unable to connect to remote server.\nPlease check your network connection.\n\n\n"
            "Connection to server closed.\n\n\nTo log in again, type 'connect' or use the File / "
            "Connect menu option.\n\n");
  EXPECT_EQ(read_log(),
            "rpc_channel_connected_callback reported connect fail, reason 'Internal Error'\n");
  EXPECT_EQ(rx.count("select_command_history"), 1);  // only "disconnected"
  const std::string record = stop_server();
  EXPECT_EQ(record.find("# connection"), std::string::npos) << record;
  EXPECT_EQ(record.find("# handshake"), std::string::npos) << record;
}

TEST_F(game_session_test, corrupt_block_and_abrupt_close_end_the_connection_once) {
  for (const char *fault : {"corrupt-block", "close-abruptly"}) {
    SCOPED_TRACE(fault);
    rx.clear();
    ASSERT_TRUE(start_server("", fault));
    rx.connect_to_server(0);
    ASSERT_TRUE(run_until([this] { return socket() == nullptr; }));
    // The fault came after the handshake: the session had reached the connected history.
    auto histories = rx.named("select_command_history");
    ASSERT_EQ(histories.size(), 2u) << rx.main_text << read_log() << server_record();
    EXPECT_EQ(histories[0].text, "connected");
    EXPECT_EQ(histories[1].text, "disconnected");
    run_passes(20);
    EXPECT_EQ(count_of(rx.main_text, "To log in again"), 1);
    EXPECT_EQ(count_of(rx.main_text, "Connection to server closed.\n"), 1);
    stop_server();
  }
}

}  // namespace
