// The terrain colour table that the server sends ("room_terrain_metadata") and the three shades
// the automap paints each terrain with. One program-wide table, written only by
// vesk_automap_set_terrain_table; a new table shows at the next repaint of the map.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/named_colours.h"

namespace wendle_rpc {
class room_terrain_metadata;
}

// Colours are 0x00RRGGBB; a shade of 0 is derived from the base colour.
struct vesk_terrain_color {
  uint32_t base;
  uint32_t aux;  // sent by the server, unused
  uint32_t dark;
  uint32_t light;
};

// Replaces the table: as many entries as the shortest of the four lists (none when one is empty).
void vesk_automap_set_terrain_table(const wendle_rpc::room_terrain_metadata &message);
// The same from plain entries (tests, benchmarks).
void vesk_automap_set_terrain_table(const std::vector<vesk_terrain_color> &entries);
int vesk_automap_terrain_count();

// Shades of a terrain number. For a number without an entry the outputs are left as they are.
// Otherwise base at 100%; dark: the stored shade, or the base at 85% when it is 0; light: the
// stored shade, or the base at 120% when it is 0.
void vesk_automap_get_terrain_colors(int terrain, vesk_rgb &dark, vesk_rgb &base, vesk_rgb &light);

// Each channel c := c * percent / 100, and 255 when c * percent exceeds 25599.
vesk_rgb shade_color(uint32_t rgb, int percent);
