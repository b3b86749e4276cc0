// Runs the registered benchmarks and prints how one compares with its baseline as a final line
// "ratio: X" (throughput of the measured code over the baseline's; higher is better).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_per_iteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds_per_iteration;
};

// measured and baseline name benchmarks doing the same work; the ratio is baseline time over
// measured time. Returns 0 when both ran.
inline int run_and_print_ratio(int argc, char **argv, const char *measured, const char *baseline,
                               double required) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto m = reporter.seconds_per_iteration.find(measured);
  auto b = reporter.seconds_per_iteration.find(baseline);
  if (m == reporter.seconds_per_iteration.end() || b == reporter.seconds_per_iteration.end() || m->second <= 0) {
    printf("ratio: unavailable (%s or %s did not run)\n", measured, baseline);
    return 1;
  }
  double ratio = b->second / m->second;
  printf("%s against %s (required at least %.2f)\n", measured, baseline, required);
  printf("ratio: %.2f\n", ratio);
  return 0;
}
