/*
 * Checks how a colour is shaded by a percentage, and how the terrain table is built from a message
 * and read back. The table is reached through free functions, so each lookup sees whatever the
 * last set call left behind.
 */
#include <gtest/gtest.h>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/automap/automap_terrain_colors.h"

namespace {

TEST(AutomapTerrainColors, ShadeColor) {
  struct {
    uint32_t rgb;
    int percent;
    vesk_rgb expected;
  } cases[] = {
      {0xC8C8C8, 120, {240, 240, 240}},  // 200 * 120 = 24000
      {0xD8D8D8, 120, {255, 255, 255}},  // 216 * 120 = 25920 > 25599
      {0x646464, 85, {85, 85, 85}},
      {0xC83232, 100, {200, 50, 50}},
      {0xFF0080, 85, {216, 0, 108}},
  };
  // Each channel is multiplied, divided by 100 with the fraction dropped, and capped at 255: 255 *
  // 85 = 21675 gives 216, while 259 becomes 255.
  for (auto &c : cases) EXPECT_EQ(shade_color(c.rgb, c.percent), c.expected) << std::hex << c.rgb;
}

TEST(AutomapTerrainColors, TableFromMessageKeepsTheShortestList) {
  wendle_rpc::room_terrain_metadata message;
  for (int i = 0; i < 5; i++) {
    message.add_base_color(0xC83232 + i);
    message.add_aux_color(1);
    message.add_light_color(i == 1 ? 0x010203 : 0);
  }
  // Three dark entries against five of the others limit the table to three. A shade of 0 is
  // derived from the base: 200 gives 170 dark and 240 light.
  for (int i = 0; i < 3; i++) message.add_dark_color(i == 2 ? 0x102030 : 0);
  vesk_automap_set_terrain_table(message);
  EXPECT_EQ(vesk_automap_terrain_count(), 3);

  vesk_rgb dark, base, light;
  vesk_automap_get_terrain_colors(0, dark, base, light);
  EXPECT_EQ(base, vesk_rgb(200, 50, 50));
  EXPECT_EQ(dark, vesk_rgb(170, 42, 42));
  EXPECT_EQ(light, vesk_rgb(240, 60, 60));
  vesk_automap_get_terrain_colors(1, dark, base, light);
  EXPECT_EQ(light, vesk_rgb(1, 2, 3));
  vesk_automap_get_terrain_colors(2, dark, base, light);
  EXPECT_EQ(dark, vesk_rgb(16, 32, 48));

  // Numbers without an entry leave the outputs alone.
  for (int terrain : {3, -1, 1000}) {
    vesk_rgb d = vesk_color_cyan, b = vesk_color_cyan, l = vesk_color_cyan;
    vesk_automap_get_terrain_colors(terrain, d, b, l);
    EXPECT_EQ(b, vesk_color_cyan);
  }

  // An empty list empties the table.
  message.clear_light_color();
  vesk_automap_set_terrain_table(message);
  EXPECT_EQ(vesk_automap_terrain_count(), 0);
}

}  // namespace
