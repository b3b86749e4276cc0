// The main-loop framework: a start-up that installs the process-wide settings and signal
// handlers, a pass that moves every live socket one step and runs the due work, a shutdown, and
// the application hooks it calls at fixed points (net/server_main_app_hooks.h).
//
// The client calls server_main_startup(0, nullptr) once during boot, server_main_loop_pass() on
// every tick of its 20 ms timer, and server_main_shutdown() when it closes. A server role may run
// server_main() instead, which loops passes back to back until server_main_stop().
//
// Threads: everything here runs on the one thread that drives the loop. The signal handlers
// (net/fatal_signals.h) share only the watchdog counter and the last pass time text.
#pragma once

#include <atomic>

// Start-up, in order: file-creation mask (foundation/file_creation_mask.h); clock and both time
// texts; app_hook_pre_startup; init_ssl (failure: "Boot failed, SSL startup is broken." and 0,
// nothing else installed); SIGPIPE ignored; the fatal-signal handlers and the watchdog handler;
// app_hook_startup; statistics reset; watchdog armed (1 s); "Boot complete.  Entering main
// loop."; running flag set.
// Returns 1 when the loop may run.
int server_main_startup(int argc, char **argv);
// One pass: clock, last pass time text, statistics (stall hook), watchdog reset,
// app_hook_main_loop_start, read step, input step, app_hook_after_command_parsing, per-second step
// (at most once per pass; skipped seconds are reported, not made up), delayed events and timers,
// write step (and destruct chain), app_hook_stall_select, reaping of children. Never blocks,
// allocates nothing.
void server_main_loop_pass();
// Flushes every standard I/O stream and returns app_hook_exit_code(). Closes nothing.
int server_main_shutdown();
// server_main_startup, then passes while the running flag is set; 1 when start-up failed, else
// app_hook_exit_code().
int server_main(int argc, char **argv);
// Ends server_main after the pass in progress.
void server_main_stop();
int server_main_running();

// Server-role shutdown operations.
void server_main_destroy_all_sockets();
void server_main_destroy_listening_sockets();

// The time texts written at start-up and by every pass (64 bytes each, never null).
const char *server_main_boot_time_text();
const char *server_main_last_pass_time_text();
// Cached seconds at start-up.
long long server_main_boot_time();

// SIGALRM ticks since the start of the last pass; the watchdog increments it, every pass resets it.
extern std::atomic<int> server_main_watchdog_counter;

void update_loop_statistics();
void reset_loop_statistics();
void server_main_set_stall_threshold(double seconds);
void server_main_set_lag_threshold(double seconds);
// Each fills shortest, longest, average and lag sum from its window and resets that window.
void read_loop_statistics_1(double *shortest, double *longest, double *average, double *lag);
void read_loop_statistics_2(double *shortest, double *longest, double *average, double *lag);
