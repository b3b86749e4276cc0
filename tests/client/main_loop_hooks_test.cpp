/*
 * Drives the app hooks directly and compares the log text they write, with the crash report's
 * process-wide section as the state shared between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/crash_report.h"
#include "net/server_main_app_hooks.h"
#include "tests/support/log_capture.h"

namespace {

// The crash report's section and the one the watchdog last copied, put back at the end.
struct crash_sections_holder {
  const char *section = crash_report_section();
  const char *last_section = crash_report_last_section();
  ~crash_sections_holder() {
    // Only a tick changes the last copied section, so the old copy is made current and ticked in
    // before the current section is restored.
    crash_report_set_section(last_section);
    crash_report_watchdog_tick();
    crash_report_set_section(section);
  }
};

TEST(MainLoopHooks, StallReportNamesTheSectionOnceTheWatchdogSawIt) {
  crash_sections_holder sections;
  {
    log_capture log;
    // Only magnitudes above one second are logged, so 1.0, -1.0 and 0.2 add nothing. No section is
    // named as long as the watchdog has copied none.
    app_hook_stall_report(1.5);
    app_hook_stall_report(-2.25);
    app_hook_stall_report(1.0);
    app_hook_stall_report(-1.0);
    app_hook_stall_report(0.2);
    EXPECT_EQ(log.text(),
              "Main loop stall detected - 1.500 seconds.\n"
              "Main loop stall detected - -2.250 seconds.\n");
  }
  app_hook_startup();
  {
    log_capture log;
    app_hook_stall_report(1.5);  // the watchdog has not copied the section yet
    app_hook_watchdog_tick();
    app_hook_stall_report(3.25);
    EXPECT_EQ(log.text(),
              "Main loop stall detected - 1.500 seconds.\n"
              "Main loop stall detected - 3.250 seconds, section boot complete.\n");
  }
}

TEST(MainLoopHooks, CrashInfoHoldsTimeBacktraceAndSection) {
  crash_sections_holder sections;
  app_hook_startup();
  log_capture log;
  // No tick comes first: the crash text names the current section, not the watchdog's copy.
  app_hook_print_crash_info();
  std::string text = log.text();
  // Searching backwards from position 0 makes this a prefix check.
  EXPECT_EQ(text.rfind("\nLast Time: ", 0), 0u) << text;
  EXPECT_NE(text.find("Stack backtrace raw addresses:\n"), std::string::npos);
  EXPECT_NE(text.find("\nSection: boot complete\n"), std::string::npos);
}

TEST(MainLoopHooks, ExitCodeIsOne) { EXPECT_EQ(app_hook_exit_code(), 1); }

}  // namespace
