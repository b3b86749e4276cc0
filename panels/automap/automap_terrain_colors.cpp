/*
 * Keeps the terrain colour table and derives the shades from it on each request, so a replaced
 * table needs no cache to be refreshed. The message form of the setter turns the server's parallel
 * lists into entries and hands them to the plain form, which swaps the whole table.
 */
#include "panels/automap/automap_terrain_colors.h"

#include <algorithm>

#include "client_interface/wendle_rpc_messages.pb.h"

namespace {

constexpr int kDarkPercent = 85;
constexpr int kLightPercent = 120;

// Built on first use, so it exists whichever caller comes first.
std::vector<vesk_terrain_color> &terrain_table() {
  static std::vector<vesk_terrain_color> table;
  return table;
}

int shade_channel(uint32_t c, int percent) {
  // 25599 is the largest product that still divides to 255. At 120 percent, 200 becomes 240, while
  // 220 gives 26400 and is held at 255.
  int64_t scaled = static_cast<int64_t>(c) * percent;
  return scaled > 25599 ? 255 : static_cast<int>(scaled / 100);
}

}  // namespace

void vesk_automap_set_terrain_table(const wendle_rpc::room_terrain_metadata &message) {
  // The shortest list sets the count, so no index runs past the end of another.
  int n = std::min(std::min(message.base_color_size(), message.aux_color_size()),
                   std::min(message.dark_color_size(), message.light_color_size()));
  std::vector<vesk_terrain_color> entries;
  if (n > 0) entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    entries.push_back({message.base_color(i), message.aux_color(i), message.dark_color(i),
                       message.light_color(i)});
  vesk_automap_set_terrain_table(entries);
}

void vesk_automap_set_terrain_table(const std::vector<vesk_terrain_color> &entries) {
  terrain_table() = entries;
}

int vesk_automap_terrain_count() { return static_cast<int>(terrain_table().size()); }

vesk_rgb shade_color(uint32_t rgb, int percent) {
  return vesk_rgb(shade_channel((rgb >> 16) & 0xFF, percent),
                  shade_channel((rgb >> 8) & 0xFF, percent), shade_channel(rgb & 0xFF, percent));
}

void vesk_automap_get_terrain_colors(int terrain, vesk_rgb &dark, vesk_rgb &base, vesk_rgb &light) {
  const std::vector<vesk_terrain_color> &table = terrain_table();
  // The caller must set the three colours beforehand, as they are its result for an unknown
  // terrain.
  if (terrain < 0 || terrain >= static_cast<int>(table.size())) return;
  const vesk_terrain_color &entry = table[static_cast<size_t>(terrain)];
  base = shade_color(entry.base, 100);
  dark = entry.dark ? shade_color(entry.dark, 100) : shade_color(entry.base, kDarkPercent);
  light = entry.light ? shade_color(entry.light, 100) : shade_color(entry.base, kLightPercent);
}
