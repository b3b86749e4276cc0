/*
 * Covers time conversions and clock readings, the signal mask given to new threads, and the
 * counting blocker that threads use to wait for each other. The thread tests share objects on the
 * test's own stack, so the test waits on a blocker before it reads results or lets those objects
 * go.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "foundation/thread.h"
#include "tests/support/notify_capture.h"

namespace {

TEST(clock, Conversions) {
  // Fractions are cut, not rounded: 345678 microseconds add 345 milliseconds to 12000.
  EXPECT_EQ(vesk_timeval_to_mseconds(12, 345678), 12345);
  EXPECT_EQ(vesk_timeval_to_useconds(12, 345678), 12345678);
  struct timespec ts = vesk_ms_to_timespec(2500);
  EXPECT_EQ(ts.tv_sec, 2);
  EXPECT_EQ(ts.tv_nsec, 500000000);
  ts = vesk_ms_to_timespec(0);
  EXPECT_EQ(ts.tv_sec, 0);
  EXPECT_EQ(ts.tv_nsec, 0);
}

TEST(clock, ReadingsAgree) {
  int64_t us = vesk_gettimeofday_useconds();
  int64_t ms = vesk_gettimeofday_mseconds();
  time_t s = vesk_gettimeofday_seconds();
  EXPECT_GT(us, 1600000000LL * 1000000);
  // Later readings are compared with the first one scaled down, so time passing between the calls
  // cannot fail the test.
  EXPECT_GE(ms, us / 1000);
  EXPECT_GE(static_cast<int64_t>(s), us / 1000000);
  EXPECT_GE(vesk_current_year(), 2020);
  vesk_sleep_ms(0);
  vesk_sleep_seconds(0);
}

// The values start at -1, which sigismember never gives for a valid signal and set, so a field the
// thread did not fill cannot pass for 0 or 1.
struct mask_probe {
  vesk_thread_blocker done;
  std::atomic<int> alrm{-1}, intr{-1}, term{-1}, segv{-1};
};

void *probe_mask(void *raw) {
  auto *probe = static_cast<mask_probe *>(raw);
  sigset_t current;
  // With a null new set this changes nothing and just reads the calling thread's mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  probe->alrm = sigismember(&current, SIGALRM);
  probe->intr = sigismember(&current, SIGINT);
  probe->term = sigismember(&current, SIGTERM);
  probe->segv = sigismember(&current, SIGSEGV);
  // This comes after the stores, because the waiting test reads the fields as soon as it is
  // released.
  probe->done.unblock();
  return nullptr;
}

TEST(thread, CreatedThreadBlocksAsynchronousSignals) {
  mask_probe probe;
  ASSERT_EQ(vesk_thread_create("mask probe", probe_mask, &probe), 1);
  probe.done.block();
  EXPECT_EQ(probe.alrm.load(), 1);
  EXPECT_EQ(probe.intr.load(), 1);
  EXPECT_EQ(probe.term.load(), 1);
  EXPECT_EQ(probe.segv.load(), 0);
  // The creator's own mask is untouched.
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGALRM), 0);
}

TEST(thread_blocker, CountsUnblocks) {
  vesk_thread_blocker blocker;
  // Unblocks that arrive before any block are kept, so the two blocks below return at once.
  blocker.unblock();
  blocker.unblock();
  blocker.block();
  blocker.block();
  std::atomic<int> passed{0};
  struct arg_t {
    vesk_thread_blocker *b;
    std::atomic<int> *p;
    vesk_thread_blocker finished;
  } arg{&blocker, &passed, {}};
  ASSERT_EQ(vesk_thread_create("third block", [](void *raw) -> void * {
              auto *a = static_cast<arg_t *>(raw);
              a->b->block();
              *a->p = 1;
              a->finished.unblock();
              return nullptr;
            }, &arg), 1);
  // The third block waits until an unblock arrives.
  EXPECT_EQ(passed.load(), 0);
  blocker.unblock();
  // Waits for the thread to store its result, and keeps arg alive while the thread still uses it.
  arg.finished.block();
  EXPECT_EQ(passed.load(), 1);
}

TEST(thread_blocker, DestroyWithCountReports) {
  notify_capture_clear();
  {
    // The inner scope destroys the blocker with a count of one before the messages are read.
    vesk_thread_blocker blocker;
    blocker.unblock();
  }
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Error in ~vesk_thread_blocker(), unblock counter was nonzero on destruct?");
  EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_THREADS);
}

}  // namespace
