// The automap's full repaint (all five layers of a map where every room is known, then the
// window composed with the compass shown) at scales 9 and 21, against memset of the same
// panel's pixels. A repaint must fit well inside the 20 ms tick: the aim is under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/gui_session.h"
#include "bench/support/ratio_reporter.h"
#include "panels/automap/automap_painter.h"
#include "panels/automap/automap_state.h"
#include "panels/automap/automap_terrain_colors.h"
#include "panels/automap/automap_view.h"
#include "toolkit/bitmap.h"
#include "toolkit/global_fonts.h"

namespace {

// Every room known, with roads, trails, symbols, stairs, doors, walls and corridors.
void fill_full_map(vesk_automap_state &map) {
  map.cells.clear();
  int id = 1;
  for (int x = 0; x < AUTOMAP_SIDE; x++)
    for (int y = 0; y < AUTOMAP_SIDE; y++) {
      automap_cell &cell = map.cells(x, y);
      if ((x & 1) && (y & 1)) {
        cell.room_id = id++;
        cell.terrain = (x * 3 + y) % 4;
        cell.room_marks = ((x + y) % 3 == 0 ? 0x2 : 0x4) | (id % 11 == 0 ? 0x8 : 0);
        cell.room_symbols = id % 7 == 0 ? 1 << (id % 6) : 0;
      } else if ((x & 1) != (y & 1)) {
        const int k = (x * 5 + y * 11) % 9;
        cell.link_code = k == 0 ? 4 : k == 1 ? 2 : k == 2 ? 3 : 0;
      } else {
        const int k = (x * 3 + y) % 5;
        cell.link_code = (k == 0 ? 4 : k == 2 ? 2 : 0) | ((k == 3 ? 4 : k == 4 ? 3 : 0) << 16);
      }
    }
}

void repaint(benchmark::State &state) {
  const int scale = static_cast<int>(state.range(0));
  vesk_automap_state map(scale);
  fill_full_map(map);
  map.mouse_inside = 1;
  map.exit_mask = 0x3FF;
  vesk_bitmap map_bitmap(map.map_size + 1, map.map_size + 1);
  vesk_bitmap view(map.view_size, map.view_size);
  for (auto _ : state) {
    automap_paint_map(map_bitmap, map.cells, map.scale);
    automap_compose_view(view, map_bitmap, map, true, &get_button_font());
  }
  state.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(repaint)->Arg(9)->Arg(21)->Unit(benchmark::kMillisecond);

// The pixels of the same panel: the map bitmap and the window.
void memset_panel_pixels(benchmark::State &state) {
  const int scale = static_cast<int>(state.range(0));
  const size_t map_side = AUTOMAP_SIDE * static_cast<size_t>(scale) + 1;
  const size_t view_side = 18 * static_cast<size_t>(scale) + 3;
  std::vector<unsigned char> bytes((map_side * map_side + view_side * view_side) * 4);
  int shade = 0;
  for (auto _ : state) {
    std::memset(bytes.data(), shade++ & 255, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(memset_panel_pixels)->Arg(9)->Arg(21)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  bench_gui_session gui("bench_automap_repaint");
  if (!gui.started()) return 1;
  vesk_automap_set_terrain_table(
      {{0x2E8B57, 0, 0, 0}, {0x8B7355, 0, 0, 0}, {0x4169E1, 0, 0, 0}, {0xC83232, 0, 0, 0}});
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int result = 0;
  for (const char *scale : {"9", "21"}) {
    auto m = reporter.seconds_per_iteration.find(std::string("repaint/") + scale);
    auto b = reporter.seconds_per_iteration.find(std::string("memset_panel_pixels/") + scale);
    if (m == reporter.seconds_per_iteration.end() || b == reporter.seconds_per_iteration.end()) {
      printf("scale %s: unavailable\n", scale);
      result = 1;
      continue;
    }
    // Adjusted times are in the benchmark's unit (milliseconds).
    printf("scale %s: %.3f ms per repaint (%.0f repaints/s), memset of the panel's pixels %.4f ms, "
           "ratio %.4f, aim under 5 ms: %s\n",
           scale, m->second, 1000.0 / m->second, b->second, b->second / m->second,
           m->second < 5.0 ? "met" : "missed");
  }
  return result;
}
