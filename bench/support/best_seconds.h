// The fastest of several timed runs: the figure the benchmarks' ratios are taken from.
#pragma once

#include <algorithm>
#include <chrono>

template <class F>
double best_seconds(F f, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}
