// The application hooks of the main-loop framework: free functions with fixed names that the
// application defines and the framework calls directly at fixed points (no table, no
// registration). Every program that links the framework (net/server_main.h) defines all of them;
// the library defines none. Only app_hook_exit_code returns a value the framework uses.
//
// app_hook_library_notify is declared in foundation/library_notify.h.
//
// Signal safety: app_hook_print_crash_info, app_hook_crash_dump and app_hook_watchdog_tick run
// inside signal handlers. They may only use the signal-safe log writer (logfile_write,
// logfile_write_int, vesk_log_backtrace), allocate nothing and save nothing.
// net/crash_report.h gives ready implementations of the crash texts.
#pragma once

// server_main_startup, after the file-creation mask, the clock and the time texts, before TLS.
// Gets the arguments that server_main_startup was given.
void app_hook_pre_startup(int argc, char **argv);
// server_main_startup, after the signal handlers are installed, before the statistics reset and
// the watchdog is armed. (The client sets its crash section to "boot complete" here.)
void app_hook_startup();
// Every pass, after the statistics and the watchdog reset, before the read step.
void app_hook_main_loop_start();
// Every pass, right after the input step.
void app_hook_after_command_parsing();
// At most once per pass, in a pass that starts a new second, after the per-second socket step.
void app_hook_per_second();
// Every pass, after the write step, before the children are reaped.
void app_hook_stall_select();
// server_main_shutdown and the end of server_main: the program's exit code.
int app_hook_exit_code();
// Inside every fatal-signal and watchdog report (signal handler): the application's crash
// information, written with the signal-safe log writer only.
void app_hook_print_crash_info();
// Just before the exit of the SIGSEGV, SIGFPE, exit-signal and final watchdog reports (not the
// secondary ones), with the signal number.
void app_hook_crash_dump(int signal_number);
// First thing on every SIGALRM watchdog tick (signal handler).
void app_hook_watchdog_tick();
// From the pass's statistics when the interval between two pass starts (seconds) exceeds the
// stall threshold either way.
void app_hook_stall_report(double seconds);
