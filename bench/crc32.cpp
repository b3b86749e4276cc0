// vesk_crc32 over 4 MB against zlib's crc32 over the same bytes.
#include "foundation/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "bench/support/ratio_reporter.h"

namespace {

// Both loops checksum the one buffer that data() builds, so only the routine differs between them,
// and main returns what run_and_print_ratio makes of the two names.
constexpr int BYTES = 4 * 1024 * 1024;

const std::vector<unsigned char> &data() {
  // Filled once, on the first call, from a fixed seed, so each run sees the same bytes. The
  // benchmarks call data() before their loops, which keeps the filling out of the timing.
  static std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> v(BYTES);
    std::mt19937 gen(1);
    for (auto &b : v) b = static_cast<unsigned char>(gen());
    return v;
  }();
  return bytes;
}

void vesk_crc32_4mb(benchmark::State &state) {
  const auto &d = data();
  for (auto _ : state) benchmark::DoNotOptimize(vesk_crc32(d.data(), BYTES));
  state.SetBytesProcessed(state.iterations() * BYTES);
}
BENCHMARK(vesk_crc32_4mb);

void zlib_crc32_4mb(benchmark::State &state) {
  const auto &d = data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, d.data(), BYTES));
  state.SetBytesProcessed(state.iterations() * BYTES);
}
BENCHMARK(zlib_crc32_4mb);

}  // namespace

int main(int argc, char **argv) { return run_and_print_ratio(argc, argv, "vesk_crc32_4mb", "zlib_crc32_4mb", 0.5); }
