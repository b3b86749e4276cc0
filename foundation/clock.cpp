/*
 * Reads the wall clock through gettimeofday, with one function per unit, and sleeps through
 * nanosleep. The readings follow changes to the system time, so a later one can be smaller than an
 * earlier one.
 */
#include "foundation/clock.h"

#include <sys/time.h>

#include "foundation/library_notify.h"

time_t vesk_gettimeofday_seconds() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    app_hook_library_notify("Error in vesk_gettimeofday_seconds(), syscall failed.", NOTIFY_SANITY,
                            NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  return tv.tv_sec;
}

int64_t vesk_gettimeofday_mseconds() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    app_hook_library_notify("Error in vesk_gettimeofday_mseconds(), syscall failed.", NOTIFY_SANITY,
                            NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  return vesk_timeval_to_mseconds(tv.tv_sec, tv.tv_usec);
}

int64_t vesk_gettimeofday_useconds() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    app_hook_library_notify("Error in vesk_gettimeofday_useconds(), syscall failed.", NOTIFY_SANITY,
                            NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  return vesk_timeval_to_useconds(tv.tv_sec, tv.tv_usec);
}

// A failed reading arrives here as 0 and is converted like any other time, giving 1970, or 1969
// where local time is behind UTC.
int vesk_current_year() {
  time_t now = vesk_gettimeofday_seconds();
  struct tm local;
  if (!localtime_r(&now, &local)) return 1970;
  return local.tm_year + 1900;
}

struct timespec vesk_ms_to_timespec(int64_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
  // The remainder keeps tv_nsec below the one billion that nanosleep requires: 1500 ms becomes 1 s
  // and 500000000 ns.
  ts.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
  return ts;
}

void vesk_sleep_ms(int64_t milliseconds) {
  // Also keeps negative durations, which nanosleep rejects, from reaching it.
  if (milliseconds <= 0) return;
  struct timespec ts = vesk_ms_to_timespec(milliseconds);
  nanosleep(&ts, nullptr);
}

void vesk_sleep_seconds(int seconds) {
  if (seconds <= 0) return;
  struct timespec ts = {seconds, 0};
  nanosleep(&ts, nullptr);
}
