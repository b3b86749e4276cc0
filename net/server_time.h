// The process's cached wall clock. The main-loop framework refreshes it at start-up and at the
// start of every pass; the socket layer takes "now" from it for close times and connect deadlines
// and never reads the clock itself, so one pass sees one time throughout.
//
// Only the thread that drives the main loop writes it. Tests may set the two values directly to
// move time (for example past a connect deadline) without waiting.
#pragma once

#include <cstdint>

// Size of the buffer server_time_text writes into.
constexpr int SERVER_TIME_TEXT_SIZE = 64;

// Seconds and microseconds since the epoch at the last refresh; 0 at load.
extern int64_t server_time_seconds;
extern int64_t server_time_useconds;

// Refreshes both with two separate clock readings, seconds first.
void update_server_time();
// The local ctime text of the cached seconds without its line feed (at most 63 characters) into a
// buffer of at least SERVER_TIME_TEXT_SIZE bytes.
void server_time_text(char *buffer);
// Fields of the local time of the cached seconds.
int server_time_year();     // in full
int server_time_month();    // 1 to 12
int server_time_day();      // 1 to 31
int server_time_weekday();  // 0 (Sunday) to 6
int server_time_hour();     // 0 to 23
