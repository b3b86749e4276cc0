// The wake of the main loop between its ticks: input on a watched descriptor wakes it once while
// armed and never while disarmed (a descriptor left readable, or hung up, costs no wake after
// the first: no busy loop), a wake asked for comes once at the loop's next turn, the watched set
// can change, and the wake's own function may destroy it.
#include "toolkit/loop_wake.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/loop_timer.h"

namespace {

// The loop has turned for a while: five ticks of a timer of its own have come.
void let_the_loop_run() {
  int ticks = 0;
  vesk_loop_timer timer;
  timer.set_tick([](void *count) { ++*static_cast<int *>(count); }, &ticks);
  timer.start(10);
  ASSERT_TRUE(pump_until([&] { return ticks >= 5; }));
}

struct socket_pair {
  int fd[2] = {-1, -1};
  socket_pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~socket_pair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void send() { ASSERT_EQ(write(fd[1], "x", 1), 1); }
  void drain() {
    char buffer[64];
    ASSERT_GT(read(fd[0], buffer, sizeof buffer), 0);
  }
};

struct LoopWake : ::testing::Test {
  void SetUp() override {
    wake.set_wake([](void *count) { ++*static_cast<int *>(count); }, &wakes);
  }
  vesk_loop_wake wake;
  int wakes = 0;
};

TEST_F(LoopWake, InputWakesOnceWhileArmedAndNeverWhileDisarmed) {
  socket_pair pair;
  wake.watch({pair.fd[0]});
  pair.send();
  let_the_loop_run();
  EXPECT_EQ(wakes, 0) << "input woke a wake never armed";

  wake.arm(1);
  EXPECT_TRUE(wake.is_armed());
  ASSERT_TRUE(pump_until([&] { return wakes == 1; })) << "input waiting did not wake it";
  EXPECT_FALSE(wake.is_armed()) << "a wake left input waking";
  // The input is still there, unread: it wakes nothing more.
  let_the_loop_run();
  EXPECT_EQ(wakes, 1) << "input left unread woke it again";

  // Armed again with nothing to read: the next input wakes it.
  pair.drain();
  wake.arm(1);
  let_the_loop_run();
  EXPECT_EQ(wakes, 1) << "it woke with no input";
  pair.send();
  ASSERT_TRUE(pump_until([&] { return wakes == 2; })) << "new input did not wake it";
  pair.drain();

  // A peer that hung up wakes it once, armed, and never while disarmed.
  close(pair.fd[1]);
  pair.fd[1] = -1;
  let_the_loop_run();
  EXPECT_EQ(wakes, 2);
  wake.arm(1);
  ASSERT_TRUE(pump_until([&] { return wakes == 3; }));
  let_the_loop_run();
  EXPECT_EQ(wakes, 3) << "a hung-up descriptor kept waking it";
  EXPECT_EQ(wake.wakes(), 3);
}

TEST_F(LoopWake, OnlyTheDescriptorsWatchedLastWakeIt) {
  socket_pair first, second;
  wake.watch({first.fd[0]});
  wake.arm(1);
  wake.watch({second.fd[0]});
  first.send();
  let_the_loop_run();
  EXPECT_EQ(wakes, 0) << "a descriptor no longer watched woke it";
  second.send();
  ASSERT_TRUE(pump_until([&] { return wakes == 1; }));
  // Disarmed, the set can change; armed, the new set wakes it.
  second.drain();
  wake.watch({first.fd[0], second.fd[0]});
  wake.arm(1);
  ASSERT_TRUE(pump_until([&] { return wakes == 2; })) << "the waiting input did not wake it";
}

TEST_F(LoopWake, AWakeAskedForComesOnceAtTheLoopsNextTurn) {
  wake.wake_soon();
  wake.wake_soon();
  EXPECT_TRUE(wake.wake_asked());
  EXPECT_EQ(wakes, 0) << "the wake ran inside the call";
  ASSERT_TRUE(pump_until([&] { return wakes == 1; }));
  EXPECT_FALSE(wake.wake_asked());
  let_the_loop_run();
  EXPECT_EQ(wakes, 1) << "two asks woke it twice";
  // An ask taken back wakes nothing.
  wake.wake_soon();
  wake.forget_wake();
  let_the_loop_run();
  EXPECT_EQ(wakes, 1);
}

TEST(LoopWakeDestroyed, ItsOwnFunctionMayDestroyIt) {
  struct record {
    vesk_loop_wake *wake = new vesk_loop_wake;
    int wakes = 0;
  } r;
  r.wake->set_wake(
      [](void *context) {
        auto *r = static_cast<record *>(context);
        r->wakes++;
        delete r->wake;
        r->wake = nullptr;
      },
      &r);
  r.wake->wake_soon();
  ASSERT_TRUE(pump_until([&] { return r.wakes == 1; }));
  EXPECT_EQ(r.wake, nullptr);
  let_the_loop_run();
  EXPECT_EQ(r.wakes, 1);
}

}  // namespace
