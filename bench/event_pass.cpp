// One pass of vesk_run_events_and_timers with nothing posted must allocate nothing. Every heap
// allocation of the process is counted while the passes run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/delayed_event.h"

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
}

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> counting{false};
}  // namespace

extern "C" void *malloc(size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations++;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations++;
  return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations++;
  return __libc_realloc(p, n);
}

namespace {

void empty_event_pass(benchmark::State &state) {
  vesk_run_events_and_timers();  // the service itself is created on first use
  for (auto _ : state) vesk_run_events_and_timers();
}
BENCHMARK(empty_event_pass);

// The baseline: a pass that does nothing at all.
void empty_function_call(benchmark::State &state) {
  for (auto _ : state) benchmark::ClobberMemory();
}
BENCHMARK(empty_function_call);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Counted apart from the timing runs, so the benchmark library's own bookkeeping is not
  // charged to the pass.
  constexpr long PASSES = 1000000;
  vesk_run_events_and_timers();
  counting = true;
  for (long i = 0; i < PASSES; i++) vesk_run_events_and_timers();
  counting = false;
  printf("allocations in %ld empty passes: %ld (required 0)\n", PASSES, allocations.load());
  printf("ratio: %.2f allocations per pass\n", static_cast<double>(allocations.load()) / PASSES);
  return allocations.load() == 0 ? 0 : 1;
}
