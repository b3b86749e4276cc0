#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/random_generator.h"
#include "panels/automap/automap_painter.h"
#include "panels/automap/automap_state.h"
#include "panels/automap/automap_terrain_colors.h"
#include "panels/automap/automap_view.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "toolkit/bitmap.h"
#include "toolkit/global_fonts.h"

namespace {

constexpr long kTerrainRed = 0xC83232;    // terrain 0: (200, 50, 50)
constexpr long kTerrainGreen = 0x32C832;  // terrain 1

long rgb(const vesk_rgb &c) { return (long(c.red) << 16) | (long(c.green) << 8) | c.blue; }

class AutomapPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk_automap_set_terrain_table({{kTerrainRed, 0, 0, 0}, {kTerrainGreen, 0, 0, 0}});
  }
  void TearDown() override { vesk_automap_set_terrain_table(std::vector<vesk_terrain_color>{}); }

  // A headless state holding the sample map at scale s.
  static void load(vesk_automap_state &state, char zoom = 0) {
    std::string text = automap_sample_map('X', zoom);
    state.display_socket_data(text.data(), static_cast<int>(text.size()));
  }

  static std::map<long, int> histogram(vesk_bitmap &b, int x0, int y0, int x1, int y1) {
    std::map<long, int> counts;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) counts[b.GetPixelRGB(x, y)]++;
    return counts;
  }
};

TEST_F(AutomapPainting, TilesTakeTheTerrainColourAndTheMarkerContrasts) {
  vesk_automap_state state(9);
  load(state);
  const int s = state.scale;
  vesk_bitmap map(state.map_size + 1, state.map_size + 1);
  automap_paint_map(map, state.cells, s);

  // The player's room (11, 11): its tile is 2s square around the cell.
  const int left = s * 11 - s / 2 + 1, top = left;
  auto counts = histogram(map, left, top, left + 2 * s - 1, top + 2 * s - 1);
  EXPECT_GT(counts[kTerrainRed], 2 * s * 2 * s / 2);
  // Textures in the terrain's own shades (85% and 120%).
  EXPECT_GT(counts[rgb(shade_color(kTerrainRed, 85))], 0);
  EXPECT_GT(counts[rgb(shade_color(kTerrainRed, 120))], 0);
  // Its east neighbour has terrain 1; an unknown room stays black.
  auto east = histogram(map, s * 13 + 1, s * 11 + 1, s * 13 + s, s * 11 + s);
  EXPECT_GT(east[kTerrainGreen], s * s / 2);
  EXPECT_EQ(map.GetPixelRGB(s * 3 + s / 2, s * 3 + s / 2), 0);

  // The view: the player's room in the centre, the marker cyan against (200, 50, 50).
  vesk_bitmap view(state.view_size, state.view_size);
  automap_compose_view(view, map, state, true, nullptr);
  const int h = state.view_size / 2;
  EXPECT_EQ(view.GetPixelRGB(h, h - s / 2), 0x00FFFF);
  EXPECT_EQ(view.GetPixelRGB(h + s / 2, h), 0x00FFFF);
  EXPECT_EQ(rgb(automap_marker_color(state)), 0x00FFFF);

  // Logged out the view is black.
  automap_compose_view(view, map, state, false, nullptr);
  EXPECT_EQ(view.GetPixelRGB(h, h - s / 2), 0);
}

TEST_F(AutomapPainting, SamePictureOnEveryRepaintWhateverElseDrawsRandomNumbers) {
  vesk_automap_state state(11);
  load(state);
  vesk_bitmap first(state.map_size + 1, state.map_size + 1);
  vesk_bitmap second(state.map_size + 1, state.map_size + 1);
  automap_paint_map(first, state.cells, state.scale);
  for (int i = 0; i < 100; i++) random_uint32();
  srand(12345);
  automap_paint_map(second, state.cells, state.scale);
  for (int y = 0; y <= state.map_size; y += 1)
    for (int x = 0; x <= state.map_size; x++)
      ASSERT_EQ(first.GetPixelRGB(x, y), second.GetPixelRGB(x, y)) << x << "," << y;
}

TEST_F(AutomapPainting, RoadBetweenRoomsWithRoadMarks) {
  vesk_automap_state state(9);
  load(state);
  vesk_bitmap map(state.map_size + 1, state.map_size + 1);
  automap_paint_map(map, state.cells, state.scale);
  const int s = state.scale;
  // The road runs from the centre of (11, 11) to the centre of (13, 11): every column between
  // them holds dark brown with light brown above and below, but for the passage's red bar (code
  // 3) drawn across it.
  const int cy = s * 11 + s / 2 + 1;
  for (int x = s * 11 + s / 2 + 1; x <= s * 13 + s / 2 + 1; x++) {
    if (x == s * 12 + s / 2 + 1) {
      EXPECT_EQ(map.GetPixelRGB(x, cy), rgb(automap_bar_red));
      continue;
    }
    auto counts = histogram(map, x, cy - 3, x, cy + 3);
    EXPECT_EQ(counts[rgb(automap_road_dark)], 1) << x;
    EXPECT_EQ(counts[rgb(automap_road_light)], 2) << x;
  }
}

TEST_F(AutomapPainting, PassageBarsAndWallJoints) {
  vesk_automap_state state(9);
  state.cells.clear();
  state.cells(5, 6).link_code = 2;   // section 1: green bar
  state.cells(7, 6).link_code = 3;   // red bar
  state.cells(6, 9).link_code = 4;   // section 2: wall
  state.cells(10, 10).link_code = 4 | (4 << 16);  // corner, both diagonals walled
  state.cells(10, 9).link_code = 4;                // closed passage above the corner
  vesk_bitmap map(state.map_size + 1, state.map_size + 1);
  automap_paint_map(map, state.cells, state.scale);
  const int s = state.scale;
  EXPECT_EQ(map.GetPixelRGB(s * 5 + 3, s * 6 + s / 2 + 1), rgb(automap_bar_green));
  EXPECT_EQ(map.GetPixelRGB(s * 7 + 3, s * 6 + s / 2 + 1), rgb(automap_bar_red));
  for (int dx = 0; dx <= 2; dx++) EXPECT_EQ(map.GetPixelRGB(s * 6 + s / 2 + dx, s * 9 + 3), 0xFFFFFF);
  // Wall joint toward the closed passage above the corner, none toward the open ones.
  const int cx = s * 10 + s / 2 + 1, cy = cx;
  EXPECT_EQ(map.GetPixelRGB(cx, s * 10 + 1), 0xFFFFFF);
  EXPECT_EQ(map.GetPixelRGB(cx, s * 10 + s), 0);
  EXPECT_EQ(map.GetPixelRGB(s * 10 + 1, cy + 2), 0);
}

TEST_F(AutomapPainting, RoomSymbols) {
  struct {
    int marks, symbols;
    long present, absent;
  } cases[] = {
      {0x1, 0x3, 0x000000, 0x00FF00},  // the star wins over every symbol
      {0, 0x3, 0x00FF00, 0xFF0000},    // diamond before pentagon
      {0x20, 0x1, 0xFFFF00, 0x00FF00}, // triangle before diamond
      {0, 0x8, 0xFFA700, 0xFF00FF},
  };
  for (auto &c : cases) {
    vesk_automap_state state(11);
    state.cells.clear();
    automap_cell &room = state.cells(5, 5);
    room.room_id = 9;
    room.terrain = 5;  // no entry: black tile
    room.room_marks = c.marks;
    room.room_symbols = c.symbols;
    vesk_bitmap map(state.map_size + 1, state.map_size + 1);
    automap_paint_map(map, state.cells, state.scale);
    const int s = state.scale;
    auto counts = histogram(map, s * 5 - s / 2 + 1, s * 5 - s / 2 + 1, s * 5 + 3 * s / 2, s * 5 + 3 * s / 2);
    if (c.present) {
      EXPECT_GT(counts[c.present], 0) << c.marks << "/" << c.symbols;
    }
    EXPECT_EQ(counts[c.absent], 0) << c.marks << "/" << c.symbols;
  }
}

TEST(AutomapPaintingHelpers, RoadWanderAndStarPolygon) {
  EXPECT_EQ(road_wander_offset(0), 0);
  EXPECT_EQ(road_wander_offset(1), 0);
  EXPECT_EQ(road_wander_offset(4), 1);
  EXPECT_EQ(road_wander_offset(6), 2);
  // Every state stays within 0..6 over a long walk.
  automap_pattern_random random(77);
  int state = 3;
  for (int i = 0; i < 10000; i++) {
    state = road_wander(state, random);
    ASSERT_GE(state, 0);
    ASSERT_LE(state, 6);
  }
  // A square (stride 1, count 4) of radius 4 around (8, 8): its four vertices.
  vesk_bitmap b(17, 17);
  b.Clear(vesk_color_black);
  draw_star_polygon(b, 8, 8, 4, 1, 4, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(8, 4), 0xFFFFFF);
  EXPECT_EQ(b.GetPixelRGB(4, 8), 0xFFFFFF);
  EXPECT_EQ(b.GetPixelRGB(8, 12), 0xFFFFFF);
  EXPECT_EQ(b.GetPixelRGB(12, 8), 0xFFFFFF);
  EXPECT_EQ(b.GetPixelRGB(8, 8), 0);
  vesk_bitmap untouched(5, 5);
  untouched.Clear(vesk_color_black);
  draw_star_polygon(untouched, 2, 2, 2, 1, 0, vesk_color_white);
  EXPECT_EQ(untouched.GetPixelRGB(2, 0), 0);
}

TEST_F(AutomapPainting, ZoomFrameAndCompass) {
  vesk_automap_state state(9);
  load(state, 'A');
  ASSERT_EQ(state.zoom_counter, 1);
  vesk_bitmap map(state.map_size + 1, state.map_size + 1);
  automap_paint_map(map, state.cells, state.scale);
  vesk_bitmap view(state.view_size, state.view_size);
  automap_compose_view(view, map, state, true, &get_button_font());
  const int h = state.view_size / 2, e = state.scale;
  EXPECT_EQ(view.GetPixelRGB(h - e, h), 0xFFFFFF);
  EXPECT_EQ(view.GetPixelRGB(h - e + 2, h), 0xFFFFFF);
  EXPECT_EQ(view.GetPixelRGB(h, h), 0);

  // The compass shows only with the pointer inside; an exit's arrow is filled green.
  while (state.zoom_counter) state.animation_tick();
  state.exit_mask = AUTOMAP_EXIT_N;
  state.mouse_inside = 0;
  automap_compose_view(view, map, state, true, &get_button_font());
  const int q = 41 * state.view_size / 100;
  long before = view.GetPixelRGB(h, h - q + 2);
  state.mouse_inside = 1;
  automap_compose_view(view, map, state, true, &get_button_font());
  auto counts = histogram(view, h - 8, h - q - 8, h + 8, h - q + 8);
  EXPECT_GT(counts[0x204020], 0);
  state.hover_code = 7;
  automap_compose_view(view, map, state, true, &get_button_font());
  counts = histogram(view, h - 8, h - q - 8, h + 8, h - q + 8);
  EXPECT_GT(counts[0x40A040], 0);
  EXPECT_NE(before, 0x40A040);
}

TEST_F(AutomapPainting, LargestScalePaintsWithinItsBitmap) {
  vesk_automap_state state(AUTOMAP_MAX_SCALE);
  load(state);
  ASSERT_EQ(state.map_size, 9200);
  vesk_bitmap map(state.map_size + 1, state.map_size + 1);
  automap_paint_map(map, state.cells, state.scale);
  const int s = state.scale;
  int red = 0;
  for (int k = 0; k < 8; k++) red += map.GetPixelRGB(s * 11 + 2 + 3 * k, s * 11 + 5) == kTerrainRed;
  EXPECT_GE(red, 6);
  EXPECT_EQ(map.GetPixelRGB(state.map_size, state.map_size), 0);
}

}  // namespace
