// Cost of one idle main-loop pass (no sockets, no events) and the heap allocations it makes,
// against the baseline of the pass's own clock refresh (two clock readings).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "net/server_main.h"
#include "net/server_main_app_hooks.h"
#include "net/server_time.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free; the compiler cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t size) {
  allocations++;
  if (void *memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

void app_hook_pre_startup(int, char **) {}
void app_hook_startup() {}
void app_hook_main_loop_start() {}
void app_hook_after_command_parsing() {}
void app_hook_per_second() {}
void app_hook_stall_select() {}
int app_hook_exit_code() { return 0; }
void app_hook_print_crash_info() {}
void app_hook_crash_dump(int) {}
void app_hook_watchdog_tick() {}
void app_hook_stall_report(double) {}

namespace {

double pass_ns = 0;
double clock_ns = 0;

void BM_IdlePass(benchmark::State &state) {
  server_main_loop_pass();  // first pass: one-time set-up of the time zone and the like
  long before = allocations.load();
  for (auto _ : state) server_main_loop_pass();
  long made = allocations.load() - before;
  state.counters["heap_allocations"] = static_cast<double>(made);
  state.counters["ns_per_pass"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdlePass);

void BM_ClockRefreshBaseline(benchmark::State &state) {
  for (auto _ : state) {
    update_server_time();
    benchmark::DoNotOptimize(server_time_useconds);
  }
}
BENCHMARK(BM_ClockRefreshBaseline);

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.benchmark_name() == "BM_IdlePass") pass_ns = run.GetAdjustedRealTime();
      if (run.benchmark_name() == "BM_ClockRefreshBaseline") clock_ns = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (clock_ns > 0) std::printf("ratio: %.2f (idle pass / clock refresh)\n", pass_ns / clock_ns);
  benchmark::Shutdown();
  return 0;
}
