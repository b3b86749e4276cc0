/*
 * Drives the timers by calling gui_timer_tick_all directly, so calls can be checked against exact
 * tick numbers without a clock. A started timer is pending until the next tick, then runs, and
 * returns to idle after it has finished or been stopped. Freeing a timer that is still in the
 * running list only marks it; a later tick removes it. The lists are shared by all timers of the
 * process, so the fixture flushes leftovers and measures against a baseline.
 */
#include "toolkit/gui_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the tick number of every call.
struct call_log {
  int tick = 0;
  std::vector<int> calls;
  std::vector<int> fire_counts;
};

// The context pointer leads back to the test's log. run_ticks raises the tick number before it
// ticks, so the first tick is recorded as 1.
void record_call(void *context, vesk_gui_timer *timer) {
  auto *log = static_cast<call_log *>(context);
  log->calls.push_back(log->tick);
  log->fire_counts.push_back(timer->fire_count);
}

class GuiTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers of earlier tests leave the lists before this test counts anything.
    gui_timer_tick_all(20);
    gui_timer_tick_all(20);
    gui_timer_get_stats(&base);
  }
  vesk_gui_timer *make(call_log *log) {
    vesk_gui_timer *timer = gui_timer_create();
    timer->context = log;
    timer->callback = record_call;
    return timer;
  }
  void run_ticks(call_log *log, int count, int ms = 20) {
    for (int i = 0; i < count; i++) {
      log->tick++;
      gui_timer_tick_all(ms);
    }
  }
  // Returns differences from the baseline taken in SetUp, so timers that other tests left alive do
  // not disturb the counts.
  vesk_gui_timer_stats stats() {
    vesk_gui_timer_stats now;
    gui_timer_get_stats(&now);
    now.idle -= base.idle;
    now.deleted -= base.deleted;
    now.pending -= base.pending;
    now.running -= base.running;
    return now;
  }
  vesk_gui_timer_stats base;
};

TEST_F(GuiTimer, NewTimerHasDocumentedDefaults) {
  vesk_gui_timer *timer = gui_timer_create();
  EXPECT_EQ(timer->finished, 1);
  EXPECT_EQ(timer->deleted, 0);
  EXPECT_EQ(timer->forever, 0);
  // The count stands at -1 until the first call, which then sees 0.
  EXPECT_EQ(timer->fire_count, -1);
  EXPECT_EQ(timer->repeat_count, 0);
  EXPECT_EQ(timer->elapsed_ms, 0);
  EXPECT_EQ(timer->period_ms, 200);
  EXPECT_EQ(timer->context, nullptr);
  EXPECT_EQ(timer->callback, nullptr);
  EXPECT_EQ(stats().idle, 1);
  gui_timer_free(timer);
  EXPECT_EQ(stats().idle, 0);

  // A timer initialised in place gets the defaults but joins no list, so the idle count stays at
  // zero.
  vesk_gui_timer in_place;
  in_place.period_ms = 7;
  gui_timer_init(&in_place);
  EXPECT_EQ(in_place.period_ms, 200);
  EXPECT_EQ(stats().idle, 0);
}

TEST_F(GuiTimer, FlashPatternCallsTwentyTimesThenReturnsToIdle) {
  call_log log;
  vesk_gui_timer *timer = make(&log);
  gui_timer_start(timer, 20, 200);
  EXPECT_EQ(stats().pending, 1);
  run_ticks(&log, 191);
  std::vector<int> expected;
  // The first call comes on the first tick and not after a full period. A period of 200 ms is 10
  // ticks, so the 20 calls fall on 1, 11 and so on up to 1 + 19 * 10 = 191.
  for (int t = 1; t <= 191; t += 10) expected.push_back(t);
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(log.fire_counts.front(), 0);
  EXPECT_EQ(log.fire_counts.back(), 19);
  EXPECT_EQ(timer->finished, 1);
  EXPECT_EQ(stats().idle, 1);  // finished but still in the running list
  EXPECT_EQ(stats().running, 0);
  run_ticks(&log, 1);
  EXPECT_EQ(stats().idle, 1);
  EXPECT_EQ(log.calls.size(), 20u);
  gui_timer_free(timer);
  EXPECT_EQ(stats().idle, 0);
}

TEST_F(GuiTimer, RemainderCarriesOverAtMostOneCallPerTick) {
  struct row {
    int period;
    std::vector<int> calls;  // within the first 7 ticks of 20 ms
  };
  // With a period of 30, tick 1 calls at once. Tick 2 reaches 20 ms, tick 3 reaches 40 and calls,
  // keeping 10; tick 4 reaches 30 and calls, keeping 0. The pattern then repeats with calls at 6
  // and 7.
  const row rows[] = {
      {30, {1, 3, 4, 6, 7}},
      {5, {1, 2, 3, 4, 5, 6, 7}},   // smaller than the tick: still once per tick
      {20, {1, 2, 3, 4, 5, 6, 7}},
      {60, {1, 4, 7}},
  };
  for (const row &r : rows) {
    call_log log;
    vesk_gui_timer *timer = make(&log);
    gui_timer_start_forever(timer, r.period);
    EXPECT_EQ(timer->forever, 1);
    run_ticks(&log, 7);
    EXPECT_EQ(log.calls, r.calls) << "period " << r.period;
    gui_timer_free(timer);
  }
}

// Stopping must also work on a timer that is still pending: it never runs and counts as idle
// again.
TEST_F(GuiTimer, StopBeforeFirstTickPreventsEveryCall) {
  call_log log;
  vesk_gui_timer *timer = make(&log);
  gui_timer_start(timer, 5, 20);
  gui_timer_stop(timer);
  run_ticks(&log, 3);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(stats().idle, 1);
  EXPECT_EQ(stats().pending + stats().running, 0);
  gui_timer_free(timer);
}

TEST_F(GuiTimer, StoppedRunningTimerLeavesAtNextTickAndCanRestart) {
  call_log log;
  vesk_gui_timer *timer = make(&log);
  gui_timer_start_forever(timer, 20);
  run_ticks(&log, 2);
  gui_timer_stop(timer);
  run_ticks(&log, 2);
  EXPECT_EQ(log.calls, (std::vector<int>{1, 2}));
  // Four ticks have passed, so the restarted timer makes its single call on tick 5; the two ticks
  // after that add nothing.
  gui_timer_start(timer, 1, 20);
  run_ticks(&log, 3);
  EXPECT_EQ(log.calls, (std::vector<int>{1, 2, 5}));
  gui_timer_free(timer);
}

// Frees the timer while the tick is still working with it. The timer is therefore only marked, and
// the next tick deletes it without calling it again.
void free_self(void *context, vesk_gui_timer *timer) {
  (*static_cast<int *>(context))++;
  gui_timer_free(timer);
}

TEST_F(GuiTimer, FreeingFromOwnCallbackDeletesOnFollowingTick) {
  int calls = 0;
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = &calls;
  timer->callback = free_self;
  gui_timer_start_forever(timer, 20);
  gui_timer_tick_all(20);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stats().deleted, 1);
  gui_timer_tick_all(20);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stats().deleted, 0);
  EXPECT_EQ(stats().idle, 0);
}

TEST_F(GuiTimer, TimerWithoutCallbackRunsAndFinishes) {
  vesk_gui_timer *timer = gui_timer_create();
  gui_timer_start(timer, 2, 20);
  gui_timer_tick_all(20);
  gui_timer_tick_all(20);
  // Calls are counted even without a callback: two ticks take the count from -1 to 1, which
  // completes the two repeats.
  EXPECT_EQ(timer->fire_count, 1);
  EXPECT_EQ(timer->finished, 1);
  gui_timer_free(timer);  // still in the running list: only marked
  EXPECT_EQ(stats().deleted, 1);
  gui_timer_tick_all(20);
  EXPECT_EQ(stats().deleted, 0);
}

struct starter {
  vesk_gui_timer *other;
  int calls;
};

void start_other(void *context, vesk_gui_timer *) {
  auto *s = static_cast<starter *>(context);
  s->calls++;
  gui_timer_start(s->other, 1, 20);
}

// A timer started from a callback goes to the pending list and not into the pass under way, so its
// first call comes on tick 2.
TEST_F(GuiTimer, TimerStartedInsideTickWaitsForNextTick) {
  call_log log;
  vesk_gui_timer *other = make(&log);
  starter s{other, 0};
  vesk_gui_timer *first = gui_timer_create();
  first->context = &s;
  first->callback = start_other;
  gui_timer_start(first, 1, 20);
  run_ticks(&log, 1);
  EXPECT_EQ(s.calls, 1);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(stats().pending, 1);
  run_ticks(&log, 1);
  EXPECT_EQ(log.calls, (std::vector<int>{2}));
  gui_timer_free(first);
  gui_timer_free(other);
}

void note_order(void *context, vesk_gui_timer *timer) {
  static_cast<std::vector<vesk_gui_timer *> *>(context)->push_back(timer);
}

TEST_F(GuiTimer, TimersStartedInOrderRunInThatOrderAheadOfOlderOnes) {
  std::vector<vesk_gui_timer *> order;
  vesk_gui_timer *older = gui_timer_create();
  vesk_gui_timer *a = gui_timer_create();
  vesk_gui_timer *b = gui_timer_create();
  for (vesk_gui_timer *t : {older, a, b}) {
    t->context = &order;
    t->callback = note_order;
  }
  gui_timer_start_forever(older, 20);
  // This tick moves the older timer to the running list; its call is then cleared from the record.
  // On the next tick the two pending timers go in front of it as a group, keeping their own order.
  gui_timer_tick_all(20);
  order.clear();
  gui_timer_start_forever(a, 20);
  gui_timer_start_forever(b, 20);
  gui_timer_tick_all(20);
  EXPECT_EQ(order, (std::vector<vesk_gui_timer *>{a, b, older}));
  for (vesk_gui_timer *t : {older, a, b}) gui_timer_free(t);
}

TEST_F(GuiTimer, StartingADeletedTimerDoesNotActivateIt) {
  vesk_gui_timer *timer = gui_timer_create();
  gui_timer_start_forever(timer, 20);
  gui_timer_free(timer);
  // The timer is marked as deleted but its memory lasts until the next tick, so the fields can
  // still be read here. Starting it stores the new count and period without lifting the mark;
  // after the tick the pointer must not be used.
  gui_timer_start(timer, 3, 40);
  EXPECT_EQ(timer->repeat_count, 3);
  EXPECT_EQ(timer->period_ms, 40);
  EXPECT_EQ(stats().deleted, 1);
  gui_timer_tick_all(20);
  EXPECT_EQ(stats().deleted, 0);
  EXPECT_EQ(stats().pending + stats().running + stats().idle, 0);
}

TEST_F(GuiTimer, RestartingRunningTimerOnlyResetsCounts) {
  call_log log;
  vesk_gui_timer *timer = make(&log);
  gui_timer_start_forever(timer, 100);
  run_ticks(&log, 3);  // call at 1
  // The timer stays in the running list and does not pass through pending. Its count starts
  // afresh, so the first call comes on the next tick, 4, and the second 40 ms later on tick 6.
  // Time waited under the old period is not carried over.
  gui_timer_start(timer, 2, 40);
  EXPECT_EQ(stats().running, 1);
  EXPECT_EQ(stats().pending, 0);
  run_ticks(&log, 4);  // calls at 4 and 6, then finished
  EXPECT_EQ(log.calls, (std::vector<int>{1, 4, 6}));
  EXPECT_EQ(timer->finished, 1);
  gui_timer_free(timer);
}

}  // namespace
