// A filled 1280 x 1024 rectangle of vesk_bitmap against memset of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/gui_session.h"
#include "bench/support/ratio_reporter.h"
#include "toolkit/bitmap.h"

namespace {

// Two timed loops share WIDTH and HEIGHT, so both count 1280 * 1024 * 4 = 5,242,880 bytes an
// iteration. The program gives up with status 1 if the GUI session does not start; otherwise the
// result of run_and_print_ratio is the exit status.
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 1024;

void bitmap_filled_rectangle(benchmark::State &state) {
  vesk_bitmap bitmap(WIDTH, HEIGHT);
  int shade = 0;
  for (auto _ : state) {
    // The far corner is the last pixel, (1279, 1023), not the size. The red value changes each
    // pass and wraps after 255.
    bitmap.DrawFilledRectangle(0, 0, WIDTH - 1, HEIGHT - 1, vesk_rgb(shade & 255, 40, 80));
    shade++;
  }
  state.SetBytesProcessed(state.iterations() * int64_t(WIDTH) * HEIGHT * 4);
}
BENCHMARK(bitmap_filled_rectangle);

void memset_same_bytes(benchmark::State &state) {
  std::vector<unsigned char> bytes(size_t(WIDTH) * HEIGHT * 4);
  int shade = 0;
  for (auto _ : state) {
    std::memset(bytes.data(), shade & 255, bytes.size());
    // Nobody reads the buffer, so without these two calls the compiler could drop the memset.
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
    shade++;
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(memset_same_bytes);

}  // namespace

int main(int argc, char **argv) {
  bench_gui_session gui("bench_bitmap_fill");
  if (!gui.started()) return 1;
  const int result = run_and_print_ratio(argc, argv, "bitmap_filled_rectangle", "memset_same_bytes", 0.5);
  return result;
}
