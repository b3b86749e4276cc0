// The program's tick timer calls its function straight away on each tick and sends no timer
// event; until a function is set it is a timer as any other, whose ticks are events.
#include <gtest/gtest.h>
#include <wx/evtloop.h>

#include <chrono>
#include <functional>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/direct_timer.h"

namespace {

// Runs the event loop until done or ms pass.
void run_loop_until(int ms, const std::function<bool()> &done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (std::chrono::steady_clock::now() < until && !done()) loop.DispatchTimeout(5);
}

TEST(DirectTimer, TicksCallTheFunctionAndSendNoEvent) {
  wxEvtHandler owner;
  int events = 0, ticks = 0;
  owner.Bind(wxEVT_TIMER, [&](wxTimerEvent &) { events++; });
  vesk_direct_timer timer(&owner, 7);
  // No function yet: the ticks are events.
  timer.Start(5, wxTIMER_CONTINUOUS);
  run_loop_until(10000, [&] { return events >= 2; });
  EXPECT_GE(events, 2);
  timer.set_tick([](void *count) { ++*static_cast<int *>(count); }, &ticks);
  const int events_before = events;
  run_loop_until(10000, [&] { return ticks >= 3; });
  timer.Stop();
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(events, events_before);
}

}  // namespace
