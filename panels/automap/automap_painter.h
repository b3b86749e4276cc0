// Paints the automap's lattice into its square map bitmap, in five layers: terrain tiles with
// their seams, corner patches and textures; corridors through the corners; roads and trails;
// room symbols; passage bars. The bitmap's cell (x, y) covers the pixels s * x + 1 .. s * x + s
// in each direction (s = scale); the centre of room (x, y) is (s * x + s / 2 + 1, s * y + s / 2 + 1).
//
// Patterns (textures, trails, the wander of roads) come from a generator private to the painter,
// seeded from the room ids before each room or pair of rooms: the same lattice always gives the
// same picture, and nothing else that draws random numbers disturbs it.
//
// Threads: GUI thread only (the bitmap is a platform bitmap).
#pragma once

#include <cstdint>

#include "foundation/named_colours.h"
#include "foundation/random_generator.h"
#include "panels/automap/automap_map_text.h"

class vesk_bitmap;

// The painter's random numbers: 0 .. 2^31 - 1, a fixed sequence for each seed.
class automap_pattern_random {
 public:
  explicit automap_pattern_random(uint32_t seed) : generator(seed) {}
  int next() { return static_cast<int>(generator.next_uint32() >> 1); }

 private:
  Random generator;
};

// Fixed colours of the map.
inline constexpr vesk_rgb automap_road_dark{92, 51, 23};
inline constexpr vesk_rgb automap_road_light{131, 90, 34};
inline constexpr vesk_rgb automap_bar_green{0, 128, 0};
inline constexpr vesk_rgb automap_bar_red{192, 0, 0};

// Clears the map to black and paints the five layers of the lattice at the scale.
void automap_paint_map(vesk_bitmap &map, const automap_lattice &cells, int scale);

// The base colour of a room's terrain, black for an unknown room or terrain.
vesk_rgb automap_room_base_color(const automap_cell *room);

// One step of a road's wander (states 0..6).
int road_wander(int state, automap_pattern_random &random);
// The row offset of a wander state: 0 for 0 and 1, 1 for 2..4, 2 for 5 and 6.
int road_wander_offset(int state);

// count chords of the circle of radius r around (cx, cy), from the top vertex, each vertex
// stride * 360 / count degrees on from the last; nothing for count below 1.
void draw_star_polygon(vesk_bitmap &bitmap, int cx, int cy, int r, int stride, int count,
                       const vesk_rgb &color);
