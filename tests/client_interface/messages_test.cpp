// The game's message schemas against the byte vectors of their documentation.
#include <gtest/gtest.h>

#include <string>

#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "tests/support/hex_bytes.h"

namespace {

// A packet's header carries the type name as text and the handler compares it with the name it
// expects, so renaming a message or its package stops delivery. The length column counts the whole
// name: "wendle_rpc." is 11 characters and "sky_and_time" is 12, which gives 23.
TEST(messages, full_type_names) {
  struct row {
    std::string name;
    size_t length;
  };
  const row rows[] = {
      {wendle_rpc::sky_and_time().GetTypeName(), 23},
      {wendle_rpc::popup_window().GetTypeName(), 23},
      {wendle_rpc::hpbar_data().GetTypeName(), 21},
      {wendle_rpc::enemy_hp_data().GetTypeName(), 24},
      {wendle_rpc::icon_bar_data().GetTypeName(), 24},
      {wendle_rpc::exp_to_level().GetTypeName(), 23},
      {wendle_rpc::button_configuration().GetTypeName(), 31},
      {wendle_rpc::room_terrain_metadata().GetTypeName(), 32},
      {vesk_soundpack_rpc::music_playout_data().GetTypeName(), 37},
  };
  for (const auto &r : rows) EXPECT_EQ(r.name.size(), r.length) << r.name;
  EXPECT_EQ(wendle_rpc::sky_and_time().GetTypeName(), "wendle_rpc.sky_and_time");
  EXPECT_EQ(wendle_rpc::room_terrain_metadata().GetTypeName(), "wendle_rpc.room_terrain_metadata");
  EXPECT_EQ(vesk_client_rpc::text_block().GetTypeName(), "vesk_client_rpc.text_block");
  EXPECT_EQ(vesk_client_rpc::generic_kv_event().GetTypeName(), "vesk_client_rpc.generic_kv_event");
  EXPECT_EQ(vesk_client_rpc::audio_playout_data().GetTypeName(),
            "vesk_client_rpc.audio_playout_data");
  EXPECT_EQ(vesk_client_rpc::channel_send_data().GetTypeName(),
            "vesk_client_rpc.channel_send_data");
  EXPECT_EQ(vesk_client_rpc::version_info().GetTypeName(), "vesk_client_rpc.version_info");
  EXPECT_EQ(vesk_soundpack_rpc::music_playout_data().GetTypeName(),
            "vesk_soundpack_rpc.music_playout_data");
}

// Each byte pair is a tag and a varint, the tag being the field number shifted left by three plus
// the wire type, so 28 50 is field 5 with value 80. Fields left at zero are not written; mana and
// max_mana therefore have no bytes here and read back as 0.
TEST(messages, hpbar_data) {
  wendle_rpc::hpbar_data m;
  m.set_hp(57);
  m.set_max_hp(100);
  m.set_move(80);
  m.set_max_move(80);
  EXPECT_EQ(m.SerializeAsString(), hex("08 39 10 64 28 50 30 50"));

  wendle_rpc::hpbar_data back;
  ASSERT_TRUE(back.ParseFromString(hex("08 39 10 64 28 50 30 50")));
  EXPECT_EQ(back.hp(), 57);
  EXPECT_EQ(back.mana(), 0);
  EXPECT_EQ(back.max_mana(), 0);

  m.Clear();
  m.set_hp(-5);
  // A negative value is sign-extended to 64 bits before encoding and so takes ten varint bytes.
  // The low seven bits of -5 are 7B, which becomes FB with the continuation bit, and the last byte
  // holds the one bit left over.
  EXPECT_EQ(m.SerializeAsString(), hex("08 FB FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(back.ParseFromString(hex("08 FB FF FF FF FF FF FF FF FF 01")));
  EXPECT_EQ(back.hp(), -5);

  // An unknown field (7, varint) is ignored; a field sent twice keeps its last value.
  ASSERT_TRUE(back.ParseFromString(hex("08 39 38 05 10 64")));
  EXPECT_EQ(back.hp(), 57);
  EXPECT_EQ(back.max_hp(), 100);
  // Parsing clears the message first, so the max_hp of 100 from the previous input does not
  // survive into this one. The two values for field 1 compete only within this input.
  ASSERT_TRUE(back.ParseFromString(hex("08 01 08 02")));
  EXPECT_EQ(back.hp(), 2);
}

TEST(messages, exp_to_level_packed_and_unpacked) {
  wendle_rpc::exp_to_level m;
  m.add_exp_permille(1000);
  m.add_exp_permille(250);
  // One tag and one byte count cover both elements: E8 07 is 104 + 7 * 128 = 1000, and FA 01 is
  // 122 + 1 * 128 = 250.
  EXPECT_EQ(m.SerializeAsString(), hex("0A 04 E8 07 FA 01"));

  wendle_rpc::exp_to_level back;
  // The unpacked form repeats the tag 08 before each element. The parser has to accept it as well,
  // although serializing writes the packed form.
  ASSERT_TRUE(back.ParseFromString(hex("08 E8 07 08 FA 01")));
  ASSERT_EQ(back.exp_permille_size(), 2);
  EXPECT_EQ(back.exp_permille(0), 1000u);
  EXPECT_EQ(back.exp_permille(1), 250u);

  // A packed block followed by unpacked elements of the same field is appended in order, so two
  // plus two elements come out.
  ASSERT_TRUE(back.ParseFromString(hex("0A 04 E8 07 FA 01 08 E8 07 08 FA 01")));
  EXPECT_EQ(back.exp_permille_size(), 4);

  EXPECT_EQ(wendle_rpc::exp_to_level().SerializeAsString(), "");
}

TEST(messages, icon_and_enemy) {
  wendle_rpc::icon_bar_data icons;
  ASSERT_TRUE(icons.ParseFromString(hex("30 01")));
  EXPECT_EQ(icons.icon_not_wielding(), 0);
  EXPECT_EQ(icons.icon_sickening_touch(), 0);
  EXPECT_EQ(icons.icon_6(), 1);

  wendle_rpc::enemy_hp_data enemy;
  ASSERT_TRUE(enemy.ParseFromString(hex("10 28")));
  EXPECT_EQ(enemy.enemy_name(), "");
  EXPECT_EQ(enemy.enemy_hp_percent(), 40);
  // A name that is not UTF-8 fails the whole parse.
  EXPECT_FALSE(enemy.ParseFromString(hex("0A 02 C3 28 10 28")));
}

TEST(messages, sky_and_time) {
  wendle_rpc::sky_and_time m;
  m.set_outdoors(1);
  m.set_sky_visible(1);
  m.set_minute_of_day(750);
  // 750 does not fit in seven bits and takes two varint bytes: EE 05 is 110 + 5 * 128.
  EXPECT_EQ(m.SerializeAsString(), hex("08 01 10 01 28 EE 05"));
  m.set_printed_time_of_day_string("12:30 pm");
  EXPECT_EQ(m.SerializeAsString(), hex("08 01 10 01 28 EE 05 32 08") + "12:30 pm");
  EXPECT_EQ(wendle_rpc::sky_and_time().SerializeAsString(), "");
}

TEST(messages, popup_window_defaults) {
  wendle_rpc::popup_window m;
  ASSERT_TRUE(m.ParseFromString(hex("0A 01 70 12 01 50")));
  EXPECT_EQ(m.name(), "p");
  EXPECT_EQ(m.display_name(), "P");
  EXPECT_EQ(m.columns(), 0);
  EXPECT_EQ(m.rows(), 0);
}

TEST(messages, button_configuration) {
  wendle_rpc::button_configuration m;
  m.set_button_number(3);
  m.set_action_string("north");
  EXPECT_EQ(m.SerializeAsString(), hex("08 03 1A 05 6E 6F 72 74 68"));
  // Field 4 holds the single byte FF, which cannot occur in UTF-8, so the parse fails although the
  // button number before it is well formed.
  EXPECT_FALSE(m.ParseFromString(hex("08 03 22 01 FF")));
}

TEST(messages, room_terrain_metadata) {
  wendle_rpc::room_terrain_metadata m;
  m.add_base_color(0x00FF00);
  m.add_base_color(0xFFFFFF);
  // The byte count 07 covers three bytes for 0x00FF00 and four for 0xFFFFFF. The first is 0 + 126
  // * 128 + 3 * 16384 = 65280; the second has 24 bits, so three full groups of seven leave three
  // bits for the final 07.
  EXPECT_EQ(m.SerializeAsString(), hex("0A 07 80 FE 03 FF FF FF 07"));
  wendle_rpc::room_terrain_metadata back;
  ASSERT_TRUE(back.ParseFromString(hex("08 80 FE 03 10 01 18 02 20 03")));
  EXPECT_EQ(back.base_color(0), 0x00FF00u);
  EXPECT_EQ(back.aux_color(0), 1u);
  EXPECT_EQ(back.dark_color(0), 2u);
  EXPECT_EQ(back.light_color(0), 3u);
}

TEST(messages, text_block) {
  vesk_client_rpc::text_block m;
  m.set_text("look\n");
  EXPECT_EQ(m.SerializeAsString(), hex("0A 05") + "look\n");
  EXPECT_EQ(m.ByteSizeLong(), 7u);

  vesk_client_rpc::text_block back;
  ASSERT_TRUE(back.ParseFromString(hex("0A 03 FF FE 01")));
  // These bytes are not valid UTF-8 and still arrive intact, because text is a bytes field. Game
  // text may carry telnet commands, so turning it into a string field would make such blocks fail
  // to parse.
  EXPECT_EQ(back.text(), hex("FF FE 01"));
  // extra_info is a string: not UTF-8 fails.
  EXPECT_FALSE(back.ParseFromString(hex("12 01 FF")));
}

TEST(messages, version_info) {
  vesk_client_rpc::version_info m;
  m.set_client_version("1.105-g64-rc2");
  m.set_client_uuid("0123456789abcdef01234567");
  m.set_client_protocol("wEndle");
  EXPECT_EQ(m.SerializeAsString(), hex("0A 0D") + "1.105-g64-rc2" + hex("12 18") +
                                       "0123456789abcdef01234567" + hex("1A 06") + "wEndle");
  // Each field costs a tag byte, a length byte and its text: 15 + 26 + 8 = 49. Without the 26
  // bytes of the middle field, 23 remain.
  EXPECT_EQ(m.ByteSizeLong(), 49u);
  m.set_client_uuid("");
  EXPECT_EQ(m.ByteSizeLong(), 23u);
}

TEST(messages, generic_kv_event) {
  vesk_client_rpc::generic_kv_event m;
  m.set_key("bclear");
  EXPECT_EQ(m.SerializeAsString(), hex("0A 06") + "bclear");
  m.set_ivalue(-1);
  EXPECT_EQ(m.SerializeAsString(), hex("0A 06") + "bclear" + hex("18 FF FF FF FF FF FF FF FF FF 01"));
  EXPECT_EQ(vesk_client_rpc::audio_playout_data().SerializeAsString(), "");
  vesk_client_rpc::channel_send_data c;
  ASSERT_TRUE(c.ParseFromString(hex("0A 01 63 12 01 73 28 01")));
  EXPECT_EQ(c.channel_name(), "c");
  EXPECT_EQ(c.sent_message(), "s");
}

TEST(messages, music_playout_data) {
  vesk_soundpack_rpc::music_playout_data m;
  m.set_channel_name("ambient");
  m.set_op(vesk_soundpack_rpc::HARD_START_PLAYOUT);
  m.set_filename("forest");
  // The tag 52 is field 10 with a length in front of its data, and 0B is the number behind
  // HARD_START_PLAYOUT. The size is 9 for the channel, 2 for the op and 8 for the filename, 19 in
  // all.
  EXPECT_EQ(m.SerializeAsString(),
            hex("0A 07") + "ambient" + hex("10 0B 52 06") + "forest");
  EXPECT_EQ(m.ByteSizeLong(), 19u);

  m.Clear();
  m.set_channel_name("c");
  m.set_op(vesk_soundpack_rpc::CHANNEL_CREATE);
  EXPECT_EQ(m.SerializeAsString(), hex("0A 01 63 10 01"));
  // INVALID is the zero value of the enum, so setting it removes the op from the encoding. A
  // receiver cannot tell an op set to INVALID from one that was not sent.
  m.set_op(vesk_soundpack_rpc::INVALID);
  EXPECT_EQ(m.SerializeAsString(), hex("0A 01 63"));

  vesk_soundpack_rpc::music_playout_data back;
  ASSERT_TRUE(back.ParseFromString(hex("10 07")));
  // The cast compares the plain number, so the check holds whether or not the schema has a name
  // for 7.
  EXPECT_EQ(static_cast<int>(back.op()), 7);

  m.Clear();
  m.set_fadein(-3);
  EXPECT_EQ(m.SerializeAsString(), hex("18 FD FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(back.ParseFromString(m.SerializeAsString()));
  EXPECT_EQ(back.fadein(), -3);
}

}  // namespace
