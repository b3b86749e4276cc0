// The crash texts of an application on the main-loop framework, ready for its hooks
// (net/server_main_app_hooks.h):
//   app_hook_print_crash_info -> crash_report_write_info()
//   app_hook_watchdog_tick    -> crash_report_watchdog_tick()
//   app_hook_stall_report     -> crash_report_stall_report(seconds)
// and crash_report_set_section() wherever the application enters a section worth naming
// (the client: "boot complete" in app_hook_startup).
//
// Everything here but crash_report_stall_report is async-signal-safe: pointer copies and the
// signal-safe log writer only, no allocation.
#pragma once

// Bytes of the stall report text, NUL included.
constexpr int STALL_REPORT_SIZE = 1024;

// The section text named in crash reports; kept by pointer, so it must stay valid (a literal or a
// static text). Null means none. Any thread.
void crash_report_set_section(const char *text);
const char *crash_report_section();
// The section seen at the last watchdog tick (what the stall report names); null when none.
const char *crash_report_last_section();

// Writes "\nLast Time: ", the last pass time text, "\n", a stack backtrace, "\nSection: ", the
// section text and "\n" into the log file.
void crash_report_write_info();
// Copies the section into the last-section slot.
void crash_report_watchdog_tick();
// Formats "Main loop stall detected - %.3f seconds, section %s.\n" (or without the section when
// the slot is empty) into the buffer and returns 1, when the interval is above 1 or below -1;
// otherwise returns 0 and writes nothing. The decimal point is always '.', whatever the locale.
int crash_report_format_stall(char *buffer, int size, double seconds);
// Formats as above and writes the text into the log file.
void crash_report_stall_report(double seconds);
