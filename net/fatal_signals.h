// The fatal-signal handlers and the SIGALRM watchdog that server_main_startup installs. Every
// handler writes its report straight into the log file with the signal-safe writer, lets the
// application add its crash information (app_hook_print_crash_info) and ends the process with
// _exit and a code that tells the cause; nothing is saved on these paths.
//
//   SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGBUS   exit 6
//   SIGFPE                                              exit 7
//   SIGSEGV                                             exit 2 (3 for a second fault in the report)
//   watchdog: lag report at the 2nd tick without a pass; at the 120th the infinite-loop report
//   and exit 4, or 5 when that exit has not finished 10 seconds later.
//
// SIGSEGV and SIGALRM are installed with SA_NODEFER so that a fault inside the SIGSEGV report, or
// the secondary alarm during the final watchdog report, is delivered at once.
#pragma once

void install_fatal_signal_handlers();
// Arms alarm() for one second.
void arm_watchdog();

void exit_signal_handler(int signal_number);
void fpe_signal_handler(int signal_number);
void segv_signal_handler(int signal_number);
void secondary_segv_handler(int signal_number);
void alarm_watchdog_handler(int signal_number);
void secondary_watchdog_handler(int signal_number);

// The crash information followed by "\nReal Time: ", the cached clock's text and "\n".
void print_crash_info_with_real_time();

// Ticks of the watchdog without a pass that end the process, and seconds the final exit may take.
constexpr int WATCHDOG_FINAL_TICKS = 120;
constexpr int WATCHDOG_SECONDARY_SECONDS = 10;
constexpr int WATCHDOG_LAG_TICK = 2;
// Test seam: shortens the two watchdog times so a test of the final reports runs in seconds.
void watchdog_set_timing_for_test(int final_ticks, int secondary_seconds);
