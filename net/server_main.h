// The main-loop framework: a start-up that installs the process-wide settings and signal
// handlers, a pass that moves every live socket one step and runs the due work, a shutdown, and
// the application hooks it calls at fixed points (net/server_main_app_hooks.h).
//
// The client calls server_main_startup(0, nullptr) once during boot, server_main_loop_pass() on
// every tick of its 20 ms timer (and between ticks when input comes after a quiet spell or
// output is queued), and server_main_shutdown() when it closes. A server role may run
// server_main() instead, which loops passes back to back until server_main_stop().
//
// Threads: everything here runs on the one thread that drives the loop, with one exception: the
// keeper. The signal handlers (net/fatal_signals.h) share only the watchdog counter and the last
// pass time text.
//
// The keeper (started by a program that wants it, the client) is a thread that keeps the
// connections alive while the loop's thread is held up outside the loop's own work, in something
// that waits as long as another program takes: a window system busy for a minute behind a
// compositor that fills gigabytes, which the window toolkit waits on where it likes. Once no pass
// has begun for a second, it takes the loop's lock (whenever the loop's thread does not hold it)
// and has each connection that asked for it (the game's) keep itself alive
// (vesk_server_socket::keep_alive_all): the peer's keepalive is answered, and what was queued to
// go out goes. Everything else waits for the next pass, which finds it in the order it came. The
// loop's lock (net/main_loop_lock.h) is held by every pass, and by whoever calls into the sockets
// from outside a pass on the loop's thread (a typed line sent, a connect): the keeper then waits
// its turn. A thread held up inside a pass, or inside such a call, holds the lock, and the keeper
// cannot help it. A thread, because the loop's own work cannot be kept from waiting: the toolkit
// asks the window system and waits for its answer in many places of its own (a round trip, a
// full output buffer), not only where the client paints.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/main_loop_lock.h"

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
// write step (and destruct chain), app_hook_stall_select, reaping of children, all under the
// loop's lock (it waits for a step of the keeper under way). Never blocks otherwise, allocates
// nothing.
void server_main_loop_pass();
// Output was queued for a connection. Outside a pass, on the loop's thread, this calls the
// output hook, so that the loop's driver may run a pass soon: output queued inside a pass leaves
// in that pass's write step, but output queued between passes (a typed line) would wait for the
// next one. Never calls the hook on the keeper's thread.
void server_main_output_queued();
// The function server_main_output_queued calls (null, at start: none). Loop's thread.
void server_main_set_output_hook(void (*hook)());
// Flushes every standard I/O stream and returns app_hook_exit_code(). Closes nothing. Ends the
// keeper first (after the step it may be in).
int server_main_shutdown();

// Starts the keeper (a call while it runs does nothing): it acts once no pass has begun for
// held_up_ms milliseconds. It looks held_up_ms after the last pass began, and every quarter of
// that while none begins; while passes come it sleeps, each pass putting its look off (at most
// twice each held_up_ms). 1 running; 0 when it could not be started (reported). A keeper stopped
// may be started again. Every exit that runs the static destructors (exit, a return from main)
// stops it first.
int server_main_start_keeper(int held_up_ms = 1000);
// Ends the keeper after the step it may be in; it never acts again. Any thread, the keeper's own
// included (an exit inside a step).
void server_main_stop_keeper();
// 1 from a start until the stop.
int server_main_keeper_running();
// Steps the keeper has made so far, and the times it has looked whether to make one (for checks).
int server_main_keeper_steps();
int server_main_keeper_looks();
// For a test: a function the keeper's thread calls once it has decided to make a step, just
// before it tries the loop's lock (where a stop may come between); null (at start) for none.
void server_main_set_keeper_lock_hook(void (*hook)());
// How long the keeper sleeps before its next look, since_pass_ms after the last pass began.
int64_t server_main_keeper_nap_ms(int64_t since_pass_ms, int held_up_ms);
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
