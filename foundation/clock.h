// Wall-clock readings (gettimeofday) and sleeps. Any thread; no state.
#pragma once

#include <cstdint>
#include <ctime>

// Each reports a failed system call (sanity, module 100) and then gives 0.
time_t vesk_gettimeofday_seconds();
// seconds * 1000 + microseconds / 1000 (truncated).
int64_t vesk_gettimeofday_mseconds();
// seconds * 1000000 + microseconds.
int64_t vesk_gettimeofday_useconds();
// The year of the current local time.
int vesk_current_year();

// The conversions the clocks use, for callers holding a timeval's two fields.
inline int64_t vesk_timeval_to_mseconds(int64_t seconds, int64_t useconds) {
  return seconds * 1000 + useconds / 1000;
}
inline int64_t vesk_timeval_to_useconds(int64_t seconds, int64_t useconds) {
  return seconds * 1000000 + useconds;
}

// One nanosleep request each; an interrupted sleep ends early and is not resumed.
void vesk_sleep_ms(int64_t milliseconds);
void vesk_sleep_seconds(int seconds);
// The request vesk_sleep_ms makes for a duration.
struct timespec vesk_ms_to_timespec(int64_t milliseconds);
