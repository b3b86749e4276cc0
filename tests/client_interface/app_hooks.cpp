// The main-loop framework's application hooks for this test program: the game connection runs
// in-process on the framework's passes, headless.
#include "net/crash_report.h"
#include "net/server_main_app_hooks.h"

void app_hook_pre_startup(int, char **) {}
void app_hook_startup() {}
void app_hook_main_loop_start() {}
void app_hook_after_command_parsing() {}
void app_hook_per_second() {}
void app_hook_stall_select() {}
int app_hook_exit_code() { return 0; }
void app_hook_print_crash_info() { crash_report_write_info(); }
void app_hook_crash_dump(int) {}
void app_hook_watchdog_tick() { crash_report_watchdog_tick(); }
void app_hook_stall_report(double) {}
