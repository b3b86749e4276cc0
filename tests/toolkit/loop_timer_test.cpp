// The program's tick timer, a timeout source of the main loop's own: it ticks every period as the
// loop runs, stops and starts over when told (from its own tick too), may be destroyed by its
// tick, and makes the toolkit's idle request after each tick unless the tick declines it.
#include "toolkit/loop_timer.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <functional>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/wx_app.h"

namespace {

using steady = std::chrono::steady_clock;

// Runs the toolkit's loop until done() holds or the tests' wait limit passes; whether it held.
bool run_loop_until(const std::function<bool()> &done) {
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  for (test_deadline limit; !limit.passed();) {
    if (done()) return true;
    loop.DispatchTimeout(5);
  }
  return done();
}

// What a tick saw: its time, and what it is to do to its timer.
struct tick_log {
  std::vector<steady::time_point> at;
  vesk_loop_timer *timer = nullptr;
  int stop_at = 0;           // stops the timer at this tick (0: never)
  int restart_at = 0;        // restarts it with restart_ms at this tick
  int restart_ms = 0;
  int destroy_at = 0;        // deletes it at this tick
  int decline_idle = 0;      // ends each tick with vesk_wx_tick_needs_no_idle
};

void log_tick(void *context) {
  auto *log = static_cast<tick_log *>(context);
  log->at.push_back(steady::now());
  const int n = static_cast<int>(log->at.size());
  if (n == log->stop_at) log->timer->stop();
  if (n == log->restart_at) log->timer->start(log->restart_ms);
  if (n == log->destroy_at) {
    delete log->timer;
    log->timer = nullptr;
  }
  if (log->decline_idle) vesk_wx_tick_needs_no_idle();
}

// Ticks of another timer: what a stopped timer does not do is seen against them.
struct witness {
  vesk_loop_timer timer;
  int ticks = 0;
  witness() {
    timer.set_tick([](void *count) { ++*static_cast<int *>(count); }, &ticks);
    timer.start(20);
  }
};

// The mean time between the ticks from tick first on, in microseconds. The loop never runs a
// timeout before its time, the period counted from the iteration that ran the last tick; only
// that first tick's lateness within its iteration can shorten the span, shared by all the gaps.
long mean_gap_us(const tick_log &log, size_t first) {
  const size_t last = log.at.size() - 1;
  if (last <= first) return 0;
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(log.at[last] - log.at[first]).count() /
      static_cast<long>(last - first));
}

// A whole period between ticks, but for 2 ms shared by the gaps.
constexpr long kSlackUs = 2000;

int app_idle_events = 0;
void count_app_idle(wxIdleEvent &event) {
  app_idle_events++;
  event.Skip();
}

TEST(LoopTimer, TicksEveryPeriodAsTheLoopRuns) {
  tick_log log;
  vesk_loop_timer timer;
  log.timer = &timer;
  timer.set_tick(log_tick, &log);
  EXPECT_FALSE(timer.is_running());
  EXPECT_TRUE(timer.start(20));
  EXPECT_TRUE(timer.is_running());
  EXPECT_EQ(timer.interval(), 20);
  ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 6; })) << "no six ticks";
  timer.stop();
  // Ticks come a period apart, never sooner.
  EXPECT_GE(mean_gap_us(log, 0), 20000 - kSlackUs);
}

TEST(LoopTimer, StopsAndStartsOverWithAnotherPeriod) {
  tick_log log;
  vesk_loop_timer timer;
  log.timer = &timer;
  timer.set_tick(log_tick, &log);
  EXPECT_FALSE(timer.start(0));  // no period: nothing starts
  EXPECT_FALSE(timer.is_running());
  timer.start(20);
  ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 2; }));
  timer.stop();
  EXPECT_FALSE(timer.is_running());
  EXPECT_FALSE(timer.start(-5));  // leaves the stopped timer as it was
  EXPECT_EQ(timer.interval(), 20);
  const size_t stopped_at = log.at.size();
  {
    witness other;
    ASSERT_TRUE(run_loop_until([&] { return other.ticks >= 5; }));
  }
  EXPECT_EQ(log.at.size(), stopped_at) << "a stopped timer ticked";
  timer.start(30);
  EXPECT_TRUE(timer.is_running());
  EXPECT_EQ(timer.interval(), 30);
  ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= stopped_at + 3; }));
  // A start while running starts over: one source, one tick a period.
  timer.start(25);
  const size_t restarted_at = log.at.size();
  ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= restarted_at + 6; }));
  timer.stop();
  EXPECT_GE(mean_gap_us(log, restarted_at), 25000 - kSlackUs);
}

// The tick stops its timer, restarts it, or destroys it: each holds from that tick on.
TEST(LoopTimer, ItsOwnTickStopsRestartsOrDestroysIt) {
  {
    tick_log log;
    vesk_loop_timer timer;
    log.timer = &timer;
    log.stop_at = 2;
    timer.set_tick(log_tick, &log);
    timer.start(20);
    ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 2; }));
    EXPECT_FALSE(timer.is_running());
    witness other;
    ASSERT_TRUE(run_loop_until([&] { return other.ticks >= 5; }));
    EXPECT_EQ(log.at.size(), 2u) << "ticks after its tick stopped it";
  }
  {
    tick_log log;
    vesk_loop_timer timer;
    log.timer = &timer;
    log.restart_at = 2;
    log.restart_ms = 30;
    timer.set_tick(log_tick, &log);
    timer.start(20);
    ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 7; }));
    timer.stop();
    EXPECT_EQ(timer.interval(), 30);
    EXPECT_GE(mean_gap_us(log, 1), 30000 - kSlackUs);
  }
  {
    tick_log log;
    log.timer = new vesk_loop_timer;
    log.destroy_at = 1;
    log.timer->set_tick(log_tick, &log);
    log.timer->start(20);
    ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 1; }));
    EXPECT_EQ(log.timer, nullptr);
    witness other;
    ASSERT_TRUE(run_loop_until([&] { return other.ticks >= 5; }));
    EXPECT_EQ(log.at.size(), 1u) << "ticks after its tick destroyed it";
  }
}

// After each tick the toolkit's idle pass is asked for, as after a toolkit timer's event; a tick
// that declines it runs none.
TEST(LoopTimer, TicksAskForTheIdlePassUnlessTheyDecline) {
  wxTheApp->Bind(wxEVT_IDLE, count_app_idle);
  for (int decline = 0; decline < 2; decline++) {
    SCOPED_TRACE(decline ? "declined" : "asked");
    tick_log log;
    vesk_loop_timer timer;
    log.timer = &timer;
    timer.set_tick(log_tick, &log);
    timer.start(20);
    log.decline_idle = decline;
    // The idle pass asked for before (by earlier tests, by a tick that had not declined yet) is
    // done before the counting starts.
    ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= 2; }));
    const size_t ticks_before = log.at.size();
    app_idle_events = 0;
    ASSERT_TRUE(run_loop_until([&] { return log.at.size() >= ticks_before + 5; }));
    timer.stop();
    if (decline)
      EXPECT_EQ(app_idle_events, 0);
    else
      EXPECT_GE(app_idle_events, 4);
  }
  wxTheApp->Unbind(wxEVT_IDLE, count_app_idle);
}

// A tick that declines the idle pass but leaves a window to be deleted still has the pass run, so
// the window is deleted although no input comes to wake the loop.
TEST(LoopTimer, ADeclinedIdlePassStillDeletesWhatTheTickDestroyed) {
  struct work {
    int ticks = 0;
    bool destroy = false;
    bool deleted = false;
  } w;
  vesk_loop_timer timer;
  timer.set_tick(
      [](void *context) {
        auto *w = static_cast<work *>(context);
        w->ticks++;
        if (w->destroy) {
          w->destroy = false;
          auto *frame = new wxFrame(nullptr, wxID_ANY, "deleted after a tick");
          frame->Bind(wxEVT_DESTROY, [w](wxWindowDestroyEvent &event) {
            w->deleted = true;
            event.Skip();
          });
          frame->Destroy();
        }
        vesk_wx_tick_needs_no_idle();
      },
      &w);
  timer.start(20);
  ASSERT_TRUE(run_loop_until([&] { return w.ticks >= 2; }));
  w.destroy = true;
  EXPECT_TRUE(run_loop_until([&] { return w.deleted; })) << "the destroyed frame was never deleted";
  timer.stop();
}

}  // namespace
