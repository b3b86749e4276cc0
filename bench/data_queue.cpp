// vesk_data_queue: write 64 KiB, then read it back, against one memcpy of 64 KiB.
#include "foundation/data_queue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/ratio_reporter.h"

namespace {

// Each loop moves BYTES from one vector to another, once through a queue and once directly, and
// main compares the two by name through run_and_print_ratio.
constexpr int BYTES = 64 * 1024;

void data_queue_write_read_64k(benchmark::State &state) {
  std::vector<unsigned char> in(BYTES, 'x'), out(BYTES);
  // Built outside the loop, so its construction is not timed.
  vesk_data_queue queue;
  for (auto _ : state) {
    queue.write_bytes(in.data(), BYTES);
    benchmark::DoNotOptimize(queue.read_block(out.data(), BYTES));
    benchmark::ClobberMemory();
  }
  // The 64 KiB count once a round, though they are written and then read, so the rate compares
  // directly with the memcpy's.
  state.SetBytesProcessed(state.iterations() * BYTES);
}
BENCHMARK(data_queue_write_read_64k);

void memcpy_64k(benchmark::State &state) {
  std::vector<unsigned char> in(BYTES, 'x'), out(BYTES);
  for (auto _ : state) {
    memcpy(out.data(), in.data(), BYTES);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * BYTES);
}
BENCHMARK(memcpy_64k);

}  // namespace

int main(int argc, char **argv) {
  return run_and_print_ratio(argc, argv, "data_queue_write_read_64k", "memcpy_64k", 0.3);
}
