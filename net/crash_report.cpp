/*
 * Keeps two section pointers and builds the crash and stall texts from them. The application sets
 * the current one and each watchdog tick copies it into the second. The crash text names the
 * current section, the stall report the copy, that is, where the program was at the last tick.
 * Both are atomic, so threads share them without a lock.
 */
#include "net/crash_report.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/logfile.h"
#include "net/server_main.h"

namespace {
std::atomic<const char *> section{nullptr};
std::atomic<const char *> last_section{nullptr};
}  // namespace

void crash_report_set_section(const char *text) { section.store(text); }
const char *crash_report_section() { return section.load(); }
const char *crash_report_last_section() { return last_section.load(); }

void crash_report_write_info() {
  logfile_write("\nLast Time: ");
  logfile_write(server_main_last_pass_time_text());
  logfile_write("\n");
  vesk_log_backtrace();
  logfile_write("\nSection: ");
  const char *text = section.load();
  logfile_write(text ? text : "");
  logfile_write("\n");
}

void crash_report_watchdog_tick() { last_section.store(section.load()); }

int crash_report_format_stall(char *buffer, int size, double seconds) {
  // The negated form also turns away NaN, for which both comparisons are false.
  if (!(seconds > 1.0 || seconds < -1.0)) return 0;
  // Whole thousandths in integers: printf's %f would take the decimal point from the locale.
  const char *sign = seconds < 0 ? "-" : "";
  double magnitude = std::fabs(seconds);
  // Infinity is capped too. The cap times 1000 is 9.0e18, which still fits a long long.
  if (!std::isfinite(magnitude) || magnitude > 9.0e15) magnitude = 9.0e15;
  // For -2.5 this gives 2500, printed as "-2.500"; with the sign kept apart, the remainder carries
  // no minus of its own.
  long long thousandths = std::llround(magnitude * 1000.0);
  char number[64];
  std::snprintf(number, sizeof number, "%s%lld.%03lld", sign, thousandths / 1000, thousandths % 1000);
  const char *named = last_section.load();
  if (named)
    std::snprintf(buffer, static_cast<size_t>(size), "Main loop stall detected - %s seconds, section %s.\n", number,
                  named);
  else
    std::snprintf(buffer, static_cast<size_t>(size), "Main loop stall detected - %s seconds.\n", number);
  return 1;
}

void crash_report_stall_report(double seconds) {
  char text[STALL_REPORT_SIZE];
  if (crash_report_format_stall(text, sizeof text, seconds)) logfile_write(text);
}
