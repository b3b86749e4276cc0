/*
 * Exercises the event queue and the timers of vesk_timer_service. Event callbacks append text to
 * the shared vector ran, so comparing it after run_events() shows which events ran, with what
 * arguments and in what order. Timer callbacks only count in fired, which the tests that check it
 * reset themselves. Timers are either driven through add_timer() and run_timers() or fired
 * directly with a chosen clock value.
 */
#include "foundation/delayed_event.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Has no lock: the callbacks run inside the pass, which these tests start from the main thread
// only.
std::vector<std::string> ran;

// A null text is recorded as "(null)", since building a std::string from a null pointer is
// undefined.
void record_text(const char *text) { ran.push_back(text ? text : "(null)"); }
// Only b may be null; a goes straight into a std::string.
void record_pair(const char *a, const char *b) { ran.push_back(std::string(a) + "+" + (b ? b : "(null)")); }
void record_int(int i) { ran.push_back(std::to_string(i)); }
void record_c1i1i2(const char *t, int a, int b) {
  ran.push_back(std::string(t) + ":" + std::to_string(a) + ":" + std::to_string(b));
}
void record_pointer(void *p) { ran.push_back(static_cast<const char *>(p)); }
void record_null() { ran.push_back("null"); }

class delayed_event_test : public ::testing::Test {
 protected:
  void SetUp() override { ran.clear(); }
  // gtest builds a new fixture for each test, so no pending event or timer carries over to the
  // next one.
  vesk_timer_service service;
};

TEST_F(delayed_event_test, PostedSincePassRunNewestFirst) {
  for (const char *t : {"first", "second", "third"}) service.post_event(new vesk_event_c1(record_text, t), 0);
  EXPECT_TRUE(ran.empty());
  service.run_events();
  EXPECT_EQ(ran, (std::vector<std::string>{"third", "second", "first"}));
  // A second pass adds nothing: an event runs once and is then gone from the queue.
  service.run_events();
  EXPECT_EQ(ran.size(), 3u);
}

// The callback receives only its text, so it reaches the service through this pointer, which must
// be set before the pass.
vesk_timer_service *reposting_service;
void repost(const char *text) {
  ran.push_back(text);
  reposting_service->post_event(new vesk_event_c1(record_text, "inner"), 0);
}

TEST_F(delayed_event_test, EventPostedInsideCallbackRunsNextPass) {
  reposting_service = &service;
  service.post_event(new vesk_event_c1(repost, "outer"), 0);
  service.run_events();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
  service.run_events();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(delayed_event_test, LaterEventWaitsAndNewerDueOnesRunFirst) {
  service.post_event(new vesk_event_c1(record_text, "late"), 5000);
  service.run_events();
  EXPECT_TRUE(ran.empty());
  // Still pending: a posted event stands in front of it; both become due together only when
  // the clock passes, which this test does not wait for, so only the new one runs.
  service.post_event(new vesk_event_c1(record_text, "new"), 0);
  service.run_events();
  EXPECT_EQ(ran, (std::vector<std::string>{"new"}));
  // An event posted with a negative delay is due at once and runs before the older pending one.
  service.post_event(new vesk_event_c1(record_text, "a"), -10000);
  service.post_event(new vesk_event_c1(record_text, "b"), -10000);
  service.run_events();
  EXPECT_EQ(ran, (std::vector<std::string>{"new", "b", "a"}));
}

TEST_F(delayed_event_test, CarriersPassTheirArguments) {
  // A writable array, because a string literal does not convert to void *; record_pointer reads it
  // back as a terminated string.
  static char pointer_text[] = "ptr";
  service.post_event(new vesk_event_i1(record_int, 42), 0);
  service.post_event(new vesk_event_c1_c2(record_pair, "x", nullptr), 0);
  service.post_event(new vesk_event_c1_i1_i2(record_c1i1i2, "t", 2, 108), 0);
  service.post_event(new vesk_event_v1(record_pointer, pointer_text), 0);
  service.post_event(new vesk_event_null(record_null), 0);
  service.post_event(new vesk_event_c1(record_text, nullptr), 0);
  service.run_events();
  // The reverse of the posting order: 42 was posted first and comes last.
  EXPECT_EQ(ran, (std::vector<std::string>{"(null)", "null", "ptr", "t:2:108", "x+(null)", "42"}));
}

TEST_F(delayed_event_test, PostingFromOtherThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this, t] {
      // The order between threads is not fixed, so only the total is checked: 4 threads times 250
      // posts is 1000, and a lost post would make it smaller.
      for (int i = 0; i < 250; i++) service.post_event(new vesk_event_i1(record_int, t), 0);
    });
  for (auto &t : threads) t.join();
  service.run_events();
  EXPECT_EQ(ran.size(), 1000u);
}

TEST_F(delayed_event_test, UnrunEventsAreFreedWithTheService) {
  auto *s = new vesk_timer_service;
  s->post_event(new vesk_event_c1(record_text, "never"), 100000);
  s->run_events();
  delete s;  // the sanitizer build proves nothing leaks
  EXPECT_TRUE(ran.empty());
}

int fired;
void count_fire(vesk_timer *, void *) { fired++; }

// A fired one-shot timer goes inactive but stays listed, which is why restart() needs no second
// add_timer() and remove_timer() still returns 1.
TEST_F(delayed_event_test, OneShotTimerFiresOnceThenRestarts) {
  fired = 0;
  vesk_timer timer(1, 0, count_fire, nullptr);
  service.add_timer(&timer);
  service.run_timers();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer.active, 0);
  service.run_timers();
  EXPECT_EQ(fired, 1);
  timer.restart();
  service.run_timers();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(service.remove_timer(&timer), 1);
}

// Mode 2 counts the next interval from the moment of firing, mode 3 from the previous due time.
// With base 1000000, a firing 15000 late and an interval of 100 (100000 in due_time units), the
// next due times are 1115000 and 1100000.
TEST_F(delayed_event_test, TimerModesRearm) {
  fired = 0;
  vesk_timer rearm(2, 100, count_fire, nullptr);
  vesk_timer fixed(3, 100, count_fire, nullptr);
  int64_t base = 1000000;
  rearm.due_time = base;
  fixed.due_time = base;
  rearm.fire(base + 15000);
  fixed.fire(base + 15000);
  EXPECT_EQ(rearm.due_time, base + 15000 + 100000);
  EXPECT_EQ(fixed.due_time, base + 100000);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(rearm.active, 1);
}

TEST_F(delayed_event_test, FixedRateTimerBehindFiresOncePerPass) {
  fired = 0;
  vesk_timer timer(3, 1000, count_fire, nullptr);
  timer.due_time -= 3500000;  // 2.5 intervals overdue (it was due one interval ahead)
  service.add_timer(&timer);
  // The third firing leaves the timer due half an interval ahead, so the remaining passes must
  // finish within that time to find nothing due.
  for (int pass = 0; pass < 6; pass++) service.run_timers();
  EXPECT_EQ(fired, 3);  // due 2.5, 1.5 and 0.5 intervals ago: one firing per pass
  service.remove_timer(&timer);
}

TEST_F(delayed_event_test, RemoveFromAddListKeepsTailRight) {
  // The long interval keeps these timers from coming due during the test, so their null callbacks
  // are not reached.
  vesk_timer a(1, 100000, nullptr, nullptr), b(1, 100000, nullptr, nullptr),
      c(1, 100000, nullptr, nullptr);
  service.add_timer(&a);
  service.add_timer(&b);
  // a is the add list's tail; removing it must move the tail to b.
  EXPECT_EQ(service.remove_timer(&a), 1);
  service.add_timer(&c);
  service.run_timers();
  // All remaining timers reached the active list: each is found there exactly once.
  EXPECT_EQ(service.remove_timer(&b), 1);
  EXPECT_EQ(service.remove_timer(&c), 1);
  EXPECT_EQ(service.remove_timer(&a), 0);
}

TEST_F(delayed_event_test, TimerDestructorRemovesItself) {
  {
    vesk_timer t(2, 10, count_fire, nullptr);
    service.add_timer(&t);
    service.run_timers();
  }
  // Reset after the block, as the timer may have fired in there if its interval had already
  // passed.
  fired = 0;
  service.run_timers();  // would touch freed memory if the timer were still listed
  EXPECT_EQ(fired, 0);
}

TEST(global_timer_service, OneInstanceAcrossThreads) {
  vesk_timer_service *seen[4];
  std::vector<std::thread> threads;
  // Each thread writes its own slot, and the slots are read only after the joins, so no lock is
  // needed.
  for (int i = 0; i < 4; i++) threads.emplace_back([&seen, i] { seen[i] = global_timer_service(); });
  for (auto &t : threads) t.join();
  for (int i = 1; i < 4; i++) EXPECT_EQ(seen[i], seen[0]);
  // This test does not use the fixture, so it has to empty ran itself.
  ran.clear();
  vesk_post_delayed_event(new vesk_event_c1(record_text, "global"), 0);
  vesk_run_events_and_timers();
  EXPECT_EQ(ran, (std::vector<std::string>{"global"}));
}

}  // namespace
