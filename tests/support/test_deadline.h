// How long a test waits for something it needs to see (a window shown, a peer's answer, a thread's
// result) before it gives up. Tests wait for the thing itself, never for a fixed span; this bound
// only ends a run that is broken. It is far above what a busy two-core machine needs under the
// sanitizers, and below CTest's limit for one test.
#pragma once

#include <chrono>

constexpr int kTestWaitLimitMs = 60000;

// The moment a wait gives up, counted from construction:
//   for (test_deadline limit; !done() && !limit.passed();) pump();
class test_deadline {
 public:
  explicit test_deadline(int ms = kTestWaitLimitMs)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool passed() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};
