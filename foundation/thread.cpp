/*
 * Runs a function on a detached thread with the asynchronous signals blocked, and lets threads
 * wait for each other through a mutex-guarded counter.
 */
#include "foundation/thread.h"

#include <pthread.h>
#include <signal.h>

#include <new>

#include "foundation/library_notify.h"

namespace {

// Lives on the heap because the creator may return before the new thread reads it. Once the thread
// has started, it owns the record and deletes it after the function returns.
struct thread_start_record {
  void *(*function)(void *);
  void *argument;
};

void *vesk_thread_start(void *raw) {
  thread_start_record *record = static_cast<thread_start_record *>(raw);
  record->function(record->argument);
  delete record;
  return nullptr;
}

}  // namespace

void vesk_async_signal_set(sigset_t *set) {
  sigemptyset(set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
    sigaddset(set, sig);
}

int vesk_thread_create(const char *name, void *(*function)(void *), void *argument) {
  thread_start_record *record = new (std::nothrow) thread_start_record{function, argument};
  pthread_attr_t attr;
  int started = 0;
  if (record && pthread_attr_init(&attr) == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A new thread inherits the creator's mask: block around the start so the thread never
    // runs a moment with the signals open.
    sigset_t async_signals, previous;
    vesk_async_signal_set(&async_signals);
    pthread_sigmask(SIG_BLOCK, &async_signals, &previous);
    pthread_t thread;
    started = pthread_create(&thread, &attr, vesk_thread_start, record) == 0;
    // Puts back the saved mask instead of unblocking the set, so signals the caller had blocked
    // before stay blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
  }
  // With no thread to take it, the record still belongs here; it may be null after a failed
  // allocation, which delete accepts.
  if (!started) {
    delete record;
    app_hook_library_notify("Error in vesk_thread_create(), thread create failed?", NOTIFY_HARDFAIL,
                            NOTIFY_MODULE_VESK_THREADS);
    return 0;
  }
  return 1;
}

vesk_thread_blocker::~vesk_thread_blocker() {
  if (counter_ != 0)
    app_hook_library_notify("Error in ~vesk_thread_blocker(), unblock counter was nonzero on destruct?",
                            NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_THREADS);
}

void vesk_thread_blocker::unblock() {
  std::lock_guard<std::mutex> lock(mutex_);
  counter_++;
  condition_.notify_one();
}

void vesk_thread_blocker::block() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count keeps an unblock that came first, so the wait then returns at once; testing it under
  // the mutex also absorbs spurious wakeups.
  condition_.wait(lock, [this] { return counter_ >= 1; });
  counter_--;
}
