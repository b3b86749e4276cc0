// The application hooks of the main-loop framework for the network test program: they count
// their calls and use the crash texts of net/crash_report.h, as the client does.
#include "tests/net/test_app_hooks.h"

#include "net/crash_report.h"
#include "net/server_main_app_hooks.h"

test_hook_counts test_hooks;

void app_hook_pre_startup(int, char **) { test_hooks.pre_startup++; }
void app_hook_startup() {
  test_hooks.startup++;
  crash_report_set_section("boot complete");
}
void app_hook_main_loop_start() { test_hooks.main_loop_start++; }
void app_hook_after_command_parsing() { test_hooks.after_command_parsing++; }
void app_hook_per_second() { test_hooks.per_second++; }
void app_hook_stall_select() { test_hooks.stall_select++; }
int app_hook_exit_code() { return test_hooks.exit_code; }
void app_hook_print_crash_info() { crash_report_write_info(); }
void app_hook_crash_dump(int) {}
void app_hook_watchdog_tick() { crash_report_watchdog_tick(); }
void app_hook_stall_report(double seconds) {
  test_hooks.stall_reports.push_back(seconds);
  crash_report_stall_report(seconds);
}
