// Glyph text drawing: glyphs per second for a 120-column line, and the time for a whole
// 1200 x 800 text view of glyphs (rows of the main font's glyph height, columns as many as fit),
// drawn the way the text view draws it, with transparent glyphs one line per call. The view's
// budget is 2 ms; the ratio printed is budget over measured time (above 1 is within budget).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/gui_session.h"
#include "bench/support/ratio_reporter.h"
#include "toolkit/bitmap.h"
#include "toolkit/global_fonts.h"

namespace {

constexpr int VIEW_WIDTH = 1200;
constexpr int VIEW_HEIGHT = 800;
constexpr double VIEW_BUDGET_SECONDS = 0.002;

std::string line_of(int columns) {
  static const char sample[] = "The quick brown fox jumps over the lazy dog; 0123456789 (ok) [#] ";
  std::string s;
  while (static_cast<int>(s.size()) < columns) s += sample;
  s.resize(columns);
  return s;
}

void text_line_120_transparent(benchmark::State &state) {
  vesk_font &font = get_main_font();
  vesk_bitmap bitmap(VIEW_WIDTH, 40);
  bitmap.Clear(vesk_color_black);
  const std::string text = line_of(120);
  for (auto _ : state) bitmap.DrawTextTransparent(font, text.c_str(), 0, 0, vesk_rgb(192, 192, 192));
  state.counters["glyphs_per_second"] =
      benchmark::Counter(double(state.iterations()) * 120, benchmark::Counter::kIsRate);
}
BENCHMARK(text_line_120_transparent);

void text_line_120_opaque(benchmark::State &state) {
  vesk_font &font = get_main_font();
  vesk_bitmap bitmap(VIEW_WIDTH, 40);
  const std::string text = line_of(120);
  for (auto _ : state)
    bitmap.DrawText(font, text.c_str(), 0, 0, vesk_rgb(192, 192, 192), vesk_rgb(64, 64, 64));
  state.counters["glyphs_per_second"] =
      benchmark::Counter(double(state.iterations()) * 120, benchmark::Counter::kIsRate);
}
BENCHMARK(text_line_120_opaque);

struct view_shape {
  int rows, columns, line_height;
};

view_shape full_view() {
  int w = 0, h = 0;
  get_main_font().get_glyph_size('W', &w, &h);
  return {VIEW_HEIGHT / h, VIEW_WIDTH / w, h};
}

void full_view_transparent(benchmark::State &state) {
  vesk_font &font = get_main_font();
  const view_shape v = full_view();
  vesk_bitmap bitmap(VIEW_WIDTH, VIEW_HEIGHT);
  const std::string text = line_of(v.columns);
  for (auto _ : state) {
    bitmap.Clear(vesk_color_black);
    for (int row = 0; row < v.rows; row++)
      bitmap.DrawTextTransparent(font, text.c_str(), 0, row * v.line_height, vesk_rgb(192, 192, 192));
  }
  state.counters["glyphs"] = double(v.rows) * v.columns;
}
BENCHMARK(full_view_transparent)->Unit(benchmark::kMicrosecond);

void full_view_opaque(benchmark::State &state) {
  vesk_font &font = get_main_font();
  const view_shape v = full_view();
  vesk_bitmap bitmap(VIEW_WIDTH, VIEW_HEIGHT);
  const std::string text = line_of(v.columns);
  for (auto _ : state)
    for (int row = 0; row < v.rows; row++)
      bitmap.DrawText(font, text.c_str(), 0, row * v.line_height, vesk_rgb(192, 192, 192),
                      vesk_color_black);
  state.counters["glyphs"] = double(v.rows) * v.columns;
}
BENCHMARK(full_view_opaque)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  bench_gui_session gui("bench_glyph_text");
  if (!gui.started()) return 1;
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const view_shape v = full_view();
  printf("main font glyph cell %dx%d: a 1200x800 view holds %d rows of %d glyphs\n",
         VIEW_WIDTH / v.columns, v.line_height, v.rows, v.columns);
  for (const char *name : {"full_view_transparent", "full_view_opaque"}) {
    auto it = reporter.seconds_per_iteration.find(name);
    if (it == reporter.seconds_per_iteration.end()) continue;
    // Adjusted times are in the benchmark's unit (microseconds here).
    const double seconds = it->second * 1e-6;
    printf("%s: %.3f ms per view, budget 2 ms, ratio: %.2f\n", name, seconds * 1e3,
           VIEW_BUDGET_SECONDS / seconds);
  }
  return 0;
}
