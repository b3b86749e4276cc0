// Detached worker threads and a counting semaphore.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <mutex>

// Starts function(argument) on a new detached thread; nothing ever joins it. name only
// describes the thread to a reader of the call. The new thread blocks the asynchronous signals
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2) so that they
// reach the main-loop thread's handlers. 1 started; 0 after a hardfail report (module 106).
int vesk_thread_create(const char *name, void *(*function)(void *), void *argument);

// The signals vesk_thread_create blocks in its threads.
void vesk_async_signal_set(sigset_t *set);

// Counting semaphore: block() waits until an unblock() is available and consumes it.
class vesk_thread_blocker {
 public:
  vesk_thread_blocker() = default;
  // Reports a softfail (module 106) when unblocks are left unconsumed.
  ~vesk_thread_blocker();
  vesk_thread_blocker(const vesk_thread_blocker &) = delete;
  vesk_thread_blocker &operator=(const vesk_thread_blocker &) = delete;

  void unblock();
  void block();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int counter_ = 0;
};
