// The pass statistics and the crash texts, without starting the framework (no handlers, no
// alarm in this process); the keeper, which keeps the sockets alive only while no pass has
// begun for a while and the loop's lock is free; and the hook for output queued between passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "net/crash_report.h"
#include "net/server_main.h"
#include "net/server_socket.h"
#include "net/server_time.h"
#include "tests/net/net_test_support.h"
#include "tests/net/test_app_hooks.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_deadline.h"

namespace {

class LoopStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    server_time_useconds = 1000LL * 1000000;
    reset_loop_statistics();
    test_hooks.stall_reports.clear();
  }
  void pass_after(double seconds) {
    server_time_useconds += static_cast<int64_t>(seconds * 1000000.0 + 0.5);
    update_loop_statistics();
  }
  log_capture log;  // the stall reports' lines
};

TEST_F(LoopStatistics, EmptyWindowReadsZero) {
  double shortest, longest, average, lag;
  read_loop_statistics_1(&shortest, &longest, &average, &lag);
  EXPECT_EQ(shortest, 0);
  EXPECT_EQ(longest, 0);
  EXPECT_EQ(average, 0);
  EXPECT_EQ(lag, 0);
}

TEST_F(LoopStatistics, StallAndLagAboveOneSecondOnly) {
  pass_after(1.0);
  EXPECT_TRUE(test_hooks.stall_reports.empty());
  pass_after(1.5);
  ASSERT_EQ(test_hooks.stall_reports.size(), 1u);
  EXPECT_NEAR(test_hooks.stall_reports[0], 1.5, 1e-6);
  pass_after(0.02);
  for (auto read : {read_loop_statistics_1, read_loop_statistics_2}) {
    double shortest, longest, average, lag;
    read(&shortest, &longest, &average, &lag);
    EXPECT_NEAR(shortest, 0.02, 1e-6);
    EXPECT_NEAR(longest, 1.5, 1e-6);
    EXPECT_NEAR(average, (1.0 + 1.5 + 0.02) / 3, 1e-6);
    EXPECT_NEAR(lag, 0.5, 1e-6);
  }
  double shortest, longest, average, lag;
  read_loop_statistics_1(&shortest, &longest, &average, &lag);
  EXPECT_EQ(longest, 0);
}

TEST_F(LoopStatistics, ClockGoingBackIsAStall) {
  pass_after(-2.0);
  ASSERT_EQ(test_hooks.stall_reports.size(), 1u);
  EXPECT_NEAR(test_hooks.stall_reports[0], -2.0, 1e-6);
}

struct stall_case {
  double seconds;
  const char *section;
  const char *text;
};

const stall_case stall_cases[] = {
    {1.0, nullptr, nullptr},
    {-1.0, nullptr, nullptr},
    {0.5, "x", nullptr},
    {1.5, nullptr, "Main loop stall detected - 1.500 seconds.\n"},
    {3.0216, "boot complete", "Main loop stall detected - 3.022 seconds, section boot complete.\n"},
    {-2.25, nullptr, "Main loop stall detected - -2.250 seconds.\n"},
    {125.0004, "s", "Main loop stall detected - 125.000 seconds, section s.\n"},
};

TEST(CrashReport, StallTexts) {
  for (const stall_case &c : stall_cases) {
    crash_report_set_section(c.section);
    crash_report_watchdog_tick();
    char text[STALL_REPORT_SIZE];
    int made = crash_report_format_stall(text, sizeof text, c.seconds);
    EXPECT_EQ(made, c.text != nullptr) << c.seconds;
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    }
  }
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
}

TEST(CrashReport, SectionReachesTheStallReportOnlyThroughAWatchdogTick) {
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
  crash_report_set_section("later");
  char text[STALL_REPORT_SIZE];
  crash_report_format_stall(text, sizeof text, 2.0);
  EXPECT_STREQ(text, "Main loop stall detected - 2.000 seconds.\n");
  crash_report_watchdog_tick();
  crash_report_format_stall(text, sizeof text, 2.0);
  EXPECT_STREQ(text, "Main loop stall detected - 2.000 seconds, section later.\n");
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
}

// A socket that counts the keeper's calls, from the keeper's thread.
struct kept_socket : recording_socket {
  void keep_alive_while_held() override { keeps++; }
  std::atomic<int> keeps{0};
};

// Waits (bounded) until the socket has been kept count times more than before; false when not.
bool kept_more(kept_socket &socket, int before, int count = 2) {
  for (test_deadline limit; !limit.passed(); usleep(2000))
    if (socket.keeps.load() >= before + count) return true;
  return false;
}

// While passes come the keeper sleeps until the loop could first count as held up (it wakes once
// each held_up_ms, where it looked four times); once held up, it looks every quarter of that.
TEST(Keeper, SleepsUntilTheLoopCouldBeHeldUpThenLooksEveryQuarter) {
  struct row {
    int64_t since_pass_ms;
    int held_up_ms;
    int64_t nap_ms;
  };
  const row rows[] = {
      {0, 1000, 1000},   {20, 1000, 980},  {999, 1000, 1},  {1000, 1000, 250},
      {5000, 1000, 250}, {0, 200, 200},    {150, 200, 50},  {200, 200, 50},
      {0, 3, 3},         {3, 3, 1},        {-5, 1000, 1000},  // a pass begun as the clock was read
  };
  for (const row &r : rows)
    EXPECT_EQ(server_main_keeper_nap_ms(r.since_pass_ms, r.held_up_ms), r.nap_ms)
        << r.since_pass_ms << " ms after the pass, held up at " << r.held_up_ms;
}

// Also run repeated (--gtest_repeat): each run starts the keeper anew.
TEST(Keeper, KeepsTheSocketsOnlyWhileNoPassBeginsAndTheLockIsFree) {
  log_capture log;  // the passes' stall reports
  auto *socket = new kept_socket;
  // One that did not ask to be kept alive is never touched.
  auto *other = new kept_socket;
  vesk_server_socket::keep_alive_when_held(socket, 1);
  ASSERT_EQ(server_main_start_keeper(200), 1);
  // No pass: the keeper keeps the socket, again and again.
  EXPECT_TRUE(kept_more(*socket, socket->keeps.load()));

  // While the loop's lock is held (a pass, or a call into the sockets, held up inside), it does
  // not; nor while passes run one after the other. (These waits measure: over 16 looks of the
  // keeper, it must not act.)
  {
    std::lock_guard<std::recursive_mutex> hold(server_main_lock());
    const int before = socket->keeps.load();
    usleep(800 * 1000);
    EXPECT_EQ(socket->keeps.load(), before) << "kept while the loop's lock was held";
  }
  // (A step begun before the first pass ends before that pass does.)
  server_main_loop_pass();
  const int before = socket->keeps.load();
  for (int i = 0; i < 40; i++) {
    server_main_loop_pass();
    usleep(10 * 1000);
  }
  EXPECT_EQ(socket->keeps.load(), before) << "kept while passes ran";
  // Held up again, the loop is kept again; once stopped, the keeper never acts.
  EXPECT_TRUE(kept_more(*socket, socket->keeps.load()));
  server_main_stop_keeper();
  EXPECT_EQ(0, server_main_keeper_running());
  const int stopped = socket->keeps.load();
  usleep(400 * 1000);
  EXPECT_EQ(socket->keeps.load(), stopped);
  // A keeper stopped starts again, and its earlier thread stays ended.
  ASSERT_EQ(server_main_start_keeper(200), 1);
  EXPECT_EQ(1, server_main_keeper_running());
  EXPECT_TRUE(kept_more(*socket, socket->keeps.load()));
  server_main_stop_keeper();
  EXPECT_EQ(other->keeps.load(), 0);
  vesk_server_socket::keep_alive_when_held(socket, 0);
  socket->close_delayed(nullptr);
  other->close_delayed(nullptr);
  server_time_seconds += 100;
  vesk_server_socket::read_sockets();
  vesk_server_socket::run_destruct_chain();
}

// An idle client passes fifty times a second and is never held up: its keeper must not wake
// while passes come (it woke once each held_up_ms), yet still keep the sockets once they stop.
TEST(Keeper, SleepsWhilePassesComeAndStillKeepsOnceTheyStop) {
  log_capture log;  // the passes' stall reports
  auto *socket = new kept_socket;
  vesk_server_socket::keep_alive_when_held(socket, 1);
  ASSERT_EQ(server_main_start_keeper(400), 1);
  const int looks = server_main_keeper_looks();
  // Over 1.5 s of passes (these waits measure), a keeper that woke each held_up_ms would have
  // looked three times; the passes put its look off by half of that at a time, so only a pass
  // late by 200 ms could let it look.
  for (int i = 0; i < 150; i++) {
    server_main_loop_pass();
    usleep(10 * 1000);
  }
  EXPECT_EQ(server_main_keeper_looks(), looks) << "the keeper woke while passes came";
  EXPECT_TRUE(kept_more(*socket, socket->keeps.load())) << "not kept once the passes stopped";
  server_main_stop_keeper();
  vesk_server_socket::keep_alive_when_held(socket, 0);
  socket->close_delayed(nullptr);
  server_time_seconds += 100;
  vesk_server_socket::read_sockets();
  vesk_server_socket::run_destruct_chain();
}

// The keeper held where it has looked and is about to take the loop's lock: 1 while held there
// (the first time only), 2 once let go.
std::atomic<int> keeper_held{0};
void hold_keeper_before_its_lock() {
  int idle = 0;
  if (!keeper_held.compare_exchange_strong(idle, 1)) return;
  while (keeper_held.load() == 1) usleep(1000);
}

// A stop that comes after the keeper looked and before it takes the loop's lock ends it all the
// same: no step follows the stop's return. (The keeper looks at its generation again under the
// lock; without that, the step ran.)
TEST(Keeper, AStopBetweenItsLookAndItsLockEndsItAllTheSame) {
  log_capture log;  // the passes' stall reports
  auto *socket = new kept_socket;
  vesk_server_socket::keep_alive_when_held(socket, 1);
  keeper_held = 0;
  server_main_set_keeper_lock_hook(hold_keeper_before_its_lock);
  ASSERT_EQ(server_main_start_keeper(20), 1);
  for (test_deadline limit; !limit.passed() && keeper_held.load() != 1;) usleep(1000);
  const bool held = keeper_held.load() == 1;
  server_main_stop_keeper();
  const int kept = socket->keeps.load();
  keeper_held = 2;
  EXPECT_TRUE(held) << "the keeper never came to take the lock";
  // The keeper's thread ends at once; a step it made would come as soon.
  for (int i = 0; i < 100 && socket->keeps.load() == kept; i++) usleep(2000);
  EXPECT_EQ(kept, socket->keeps.load()) << "a keeper step ran after the stop had returned";
  server_main_set_keeper_lock_hook(nullptr);
  vesk_server_socket::keep_alive_when_held(socket, 0);
  socket->close_delayed(nullptr);
  server_time_seconds += 100;
  vesk_server_socket::read_sockets();
  vesk_server_socket::run_destruct_chain();
}

// Output queued between passes calls the output hook, so that the loop's driver may run a pass
// at once; output queued inside a pass (it leaves in that pass's write step), or by the keeper on
// its own thread, does not.
std::atomic<int> output_hook_calls{0};

struct queuing_socket : kept_socket {
  void process_input() override { server_main_output_queued(); }
  void keep_alive_while_held() override {
    server_main_output_queued();
    kept_socket::keep_alive_while_held();
  }
};

TEST(OutputHook, CalledForOutputQueuedBetweenPassesOnly) {
  log_capture log;  // the passes' stall reports
  server_main_set_output_hook([] { output_hook_calls++; });
  server_main_output_queued();
  EXPECT_EQ(output_hook_calls.load(), 1) << "output queued between passes";
  auto *socket = new queuing_socket;
  server_main_loop_pass();
  EXPECT_EQ(output_hook_calls.load(), 1) << "output queued inside a pass";
  vesk_server_socket::keep_alive_when_held(socket, 1);
  ASSERT_EQ(server_main_start_keeper(200), 1);
  EXPECT_TRUE(kept_more(*socket, socket->keeps.load()));
  server_main_stop_keeper();
  EXPECT_EQ(output_hook_calls.load(), 1) << "output queued by the keeper";
  server_main_set_output_hook(nullptr);
  server_main_output_queued();
  EXPECT_EQ(output_hook_calls.load(), 1);
  vesk_server_socket::keep_alive_when_held(socket, 0);
  socket->close_delayed(nullptr);
  server_time_seconds += 100;
  vesk_server_socket::read_sockets();
  vesk_server_socket::run_destruct_chain();
}

TEST(ServerTime, TextHasNoLineFeedAndRefreshesKeepTheSecond) {
  server_time_seconds = 0;
  char text[SERVER_TIME_TEXT_SIZE];
  server_time_text(text);
  EXPECT_EQ(std::string(text).find('\n'), std::string::npos);
  EXPECT_EQ(std::string(text).size(), 24u);
  update_server_time();
  EXPECT_GT(server_time_seconds, 1600000000);
  EXPECT_GE(server_time_useconds / 1000000, server_time_seconds);
}

}  // namespace
