/*
 * Turns fatal signals and a stalled main loop into a log report followed by _exit with a code for
 * the cause. The SIGSEGV and SIGALRM paths escalate: before the fatal report starts, the handler
 * installs a successor for the same signal, so trouble during the report does not enter the same
 * handler again. The watchdog counts ticks in server_main_watchdog_counter, which nothing here
 * sets back, and re-arms alarm() itself. Handlers must be installed before arm_watchdog, because
 * an unhandled SIGALRM ends the process.
 */
#include "net/fatal_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <unistd.h>

#include "foundation/logfile.h"
#include "net/server_main.h"
#include "net/server_main_app_hooks.h"
#include "net/server_time.h"

namespace {

// Exit codes that tell the cause of the end.
constexpr int EXIT_CODE_SEGV = 2;
constexpr int EXIT_CODE_SECOND_SEGV = 3;
constexpr int EXIT_CODE_INFINITE_LOOP = 4;
constexpr int EXIT_CODE_HUNG_EXIT = 5;
constexpr int EXIT_CODE_SIGNAL = 6;
constexpr int EXIT_CODE_FPE = 7;

// Atomic because the SIGALRM handler reads them and may interrupt the code that stores them.
std::atomic<int> final_ticks{WATCHDOG_FINAL_TICKS};
std::atomic<int> secondary_seconds{WATCHDOG_SECONDARY_SECONDS};

void install(int signal_number, void (*handler)(int), int extra_flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = extra_flags;
  sigaction(signal_number, &action, nullptr);
}

// A fault inside the secondary report (the crash information faulting again) ends at once
// instead of recursing until the stack is gone.
void last_segv_handler(int) { _exit(EXIT_CODE_SECOND_SEGV); }

}  // namespace

void watchdog_set_timing_for_test(int ticks, int seconds) {
  final_ticks.store(ticks);
  secondary_seconds.store(seconds);
}

void install_fatal_signal_handlers() {
  install(SIGSEGV, segv_signal_handler, SA_NODEFER);
  // The watchdog interrupts system calls every second; let the restartable ones carry on.
  install(SIGALRM, alarm_watchdog_handler, SA_NODEFER | SA_RESTART);
  install(SIGFPE, fpe_signal_handler, 0);
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGBUS})
    install(signal_number, exit_signal_handler, 0);
}

void arm_watchdog() { alarm(1); }

void exit_signal_handler(int signal_number) {
  logfile_write("\nSignal ");
  logfile_write_int(signal_number);
  logfile_write(" caught.  Exiting.\n");
  app_hook_print_crash_info();
  logfile_write("\nShutting down.\n\n");
  app_hook_crash_dump(signal_number);
  _exit(EXIT_CODE_SIGNAL);
}

void fpe_signal_handler(int) {
  logfile_write("\nFloating point or divide by zero exception trapped.  Strings are:\n");
  app_hook_print_crash_info();
  logfile_write("\nShutting down.\n\n");
  app_hook_crash_dump(SIGFPE);
  _exit(EXIT_CODE_FPE);
}

void segv_signal_handler(int) {
  // Must come before the report: a fault in the crash information then goes to
  // secondary_segv_handler, and one during that second report to last_segv_handler, which writes
  // nothing.
  install(SIGSEGV, secondary_segv_handler, SA_NODEFER);
  logfile_write("\nSegmentation Fault...  strings are:\n");
  app_hook_print_crash_info();
  logfile_write("\nAttempting to gracefully shut down...\n\n");
  app_hook_crash_dump(SIGSEGV);
  _exit(EXIT_CODE_SEGV);
}

void secondary_segv_handler(int) {
  install(SIGSEGV, last_segv_handler, SA_NODEFER);
  logfile_write("\nSecondary segmentation fault occurred...  strings are:\n");
  app_hook_print_crash_info();
  logfile_write("\nShutting down...\n\n");
  _exit(EXIT_CODE_SECOND_SEGV);
}

void alarm_watchdog_handler(int) {
  // Below the final limit this handler returns into the interrupted code, which may be about to
  // read errno.
  int saved_errno = errno;
  app_hook_watchdog_tick();
  int ticks = ++server_main_watchdog_counter;
  if (ticks >= final_ticks.load()) {
    // Handler first, then alarm: if the report or dump below hangs, the alarm has to find the
    // secondary handler.
    install(SIGALRM, secondary_watchdog_handler, SA_NODEFER);
    alarm(static_cast<unsigned>(secondary_seconds.load()));
    logfile_write("\nInfinite loop detected, strings are:\n");
    app_hook_print_crash_info();
    logfile_write("\nAttempting to gracefully shut down...\n\n");
    app_hook_crash_dump(SIGALRM);
    _exit(EXIT_CODE_INFINITE_LOOP);
  }
  // Equality gives one lag report as the counter climbs: with the default limits tick 2 reports,
  // ticks 3 to 119 stay quiet and tick 120 takes the branch above.
  if (ticks == WATCHDOG_LAG_TICK) {
    logfile_write("\nServer lag detected, strings are:\n");
    app_hook_print_crash_info();
  }
  // alarm() fires once, so without this line the ticks would stop.
  alarm(1);
  errno = saved_errno;
}

void secondary_watchdog_handler(int) {
  logfile_write("\nSecondary infinite loop detected, strings are:\n");
  app_hook_print_crash_info();
  logfile_write("\nShutting down.\n\n");
  _exit(EXIT_CODE_HUNG_EXIT);
}

void print_crash_info_with_real_time() {
  app_hook_print_crash_info();
  logfile_write("\nReal Time: ");
  char text[SERVER_TIME_TEXT_SIZE];
  server_time_text(text);
  logfile_write(text);
  logfile_write("\n");
}
