/*
 * Turns times and durations into English text and reads such text back. The two date writers
 * append to the caller's buffer, and the long form is what the short-date converter later takes
 * apart word by word. Durations go both ways through the same month and year lengths: the parser
 * sums number and unit pairs into seconds, and the writer splits seconds into units from the
 * largest down. No state is shared apart from a C locale created on first use.
 */
#include "foundation/time_text.h"

#include <locale.h>

#include <cstdio>
#include <cstring>

#include "foundation/number_parse.h"
#include "foundation/words.h"

namespace {

constexpr int CTIME_TEXT_MAX = 63;
constexpr int64_t SECONDS_PER_MONTH = 2629728;
// Twelve months exactly, so "12 months" and "1 year" both parse to 31556736 seconds.
constexpr int64_t SECONDS_PER_YEAR = 12 * SECONDS_PER_MONTH;

// The static is initialised once, even with several threads calling, and is kept for the life of
// the process.
locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// 11, 12 and 13 match none of the tests and so get "th", as English wants.
const char *ordinal_suffix(int day) {
  if (day == 1 || day == 21 || day == 31) return "st";
  if (day == 2 || day == 22) return "nd";
  if (day == 3 || day == 23) return "rd";
  return "th";
}

const char *const month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

struct duration_unit {
  const char *names;
  int64_t seconds;
};
// Searched from the top and the first row that accepts the word wins, so the order matters for an
// abbreviation that fits several rows.
const duration_unit parse_units[] = {
    {"seconds, second,", 1},     {"minutes, minute,", 60},    {"hours, hour,", 3600},
    {"days, day,", 86400},       {"weeks, week,", 604800},    {"months, month,", SECONDS_PER_MONTH},
    {"years, year,", SECONDS_PER_YEAR},
};

const char *const kFormatHelp =
    "Invalid time specified.  Format should be similar to:\n3 years, 2 months, 16 days, 7 hours, 4 minutes";

const char *skip_and_words(const char *p) {
  while (p && same_word(p, "and")) p = next_arg(p);
  return p;
}

}  // namespace

void vesk_ctime_text(time_t seconds, vesk_string_buffer &buffer) {
  char text[64];
  if (!ctime_r(&seconds, text)) {
    buffer.append("ctime_r() failed");
    return;
  }
  for (int i = 0; i < CTIME_TEXT_MAX && text[i] && text[i] != '\n' && text[i] != '\r'; i++)
    buffer.append_char(text[i]);
}

void vesk_long_date_text(time_t seconds, vesk_string_buffer &buffer) {
  struct tm local;
  if (!localtime_r(&seconds, &local)) return;
  char part[128];
  strftime_l(part, sizeof part, "%A, %B ", &local, c_locale());
  buffer.append(part);
  // The day is written by hand because strftime has no ordinal form; this splits the date into two
  // strftime_l calls around it.
  buffer.append_int(local.tm_mday);
  buffer.append(ordinal_suffix(local.tm_mday));
  buffer.append(", ");
  strftime_l(part, sizeof part, "%Y at %I:%M:%S %P", &local, c_locale());
  buffer.append(part);
}

void vesk_long_date_to_short(const char *text, vesk_string_buffer &buffer) {
  if (!text) return;
  // The first word is the weekday, which the short form drops; the month is the second.
  const char *month = next_arg(text);
  if (!month) return;
  int found = 0;
  for (int m = 0; m < 12; m++) {
    if (!same_word(month, month_names[m])) continue;
    buffer.append_char(static_cast<char>('0' + (m + 1) / 10));
    buffer.append_char(static_cast<char>('0' + (m + 1) % 10));
    found = 1;
    break;
  }
  if (!found) buffer.append("(unknown month)");
  buffer.append_char('/');
  const char *day = next_arg(month);
  if (!day) return;
  // A digit in second place tells a two-digit day from a suffix: "16th" gives 16, while "1st"
  // gives 01.
  if (day[1] >= '0' && day[1] <= '9') {
    buffer.append_char(day[0]);
    buffer.append_char(day[1]);
  } else {
    buffer.append_char('0');
    buffer.append_char(day[0]);
  }
  buffer.append_char('/');
  const char *year = next_arg(day);
  if (!year) return;
  // The year's third and fourth characters, where the word has them.
  for (int i = 0; i < 4 && year[i] && !vesk_is_word_separator(year[i]); i++)
    if (i >= 2) buffer.append_char(year[i]);
}

int vesk_parse_duration(const char *text, int64_t *seconds, vesk_string_buffer &buffer) {
  if (seconds) *seconds = 0;
  if (!text) {
    buffer.append("You must specify a time string.");
    return 0;
  }
  int64_t total = 0;
  const char *p = text;
  // Each round takes a number, its unit and any "and" after them. "2 hours and 5 minutes" adds
  // 7200, then 300, for a total of 7500.
  while (p) {
    int count;
    if (!parse_int(p, &count)) {
      buffer.append(kFormatHelp);
      return 0;
    }
    const char *unit_word = next_arg(p);
    if (!unit_word) {
      buffer.append("Invalid time specified.  Don't know if you means hours, minutes, etc.");
      return 0;
    }
    const duration_unit *unit = nullptr;
    for (const auto &u : parse_units)
      if (abbrev_in_list_min(unit_word, u.names, 0)) {
        unit = &u;
        break;
      }
    if (!unit) {
      buffer.append("Sorry, I don't understand '");
      const char *end = unit_word;
      while (*end && !vesk_is_word_separator(*end)) buffer.append_char(*end++);
      buffer.append("'.\n");
      buffer.append("What time period would you like?  I can handle seconds, minutes,\n");
      buffer.append("hour, days, weeks, months, and years.");
      return 0;
    }
    int64_t part;
    // A text can name enough periods to pass the 64-bit range; such a text is refused.
    if (__builtin_mul_overflow(static_cast<int64_t>(count), unit->seconds, &part) ||
        __builtin_add_overflow(total, part, &total)) {
      buffer.append(kFormatHelp);
      return 0;
    }
    p = skip_and_words(next_arg(unit_word));
  }
  // The sign is judged on the sum rather than on each part, and a total of 0 is accepted.
  if (total < 0) {
    buffer.append("Sorry, you may only specify positive time periods.");
    return 0;
  }
  if (seconds) *seconds = total;
  return 1;
}

// n counts the parts still allowed. While two or more remain, a unit is cut down to whole counts;
// the last one is rounded up from three quarters. With 3725 seconds and units 2, the hour takes
// 3600 and leaves 125, then (125 + 15) / 60 gives "1 hour, 2 minutes". A units value below 1 acts
// like 1.
void vesk_duration_text(vesk_string_buffer &buffer, int64_t t, int units) {
  static const struct {
    const char *name;
    int64_t seconds;
  } steps[] = {{"year", SECONDS_PER_YEAR}, {"month", SECONDS_PER_MONTH}, {"day", 86400},
               {"hour", 3600},             {"minute", 60}};
  int written = 0;
  int n = units;
  for (const auto &step : steps) {
    int64_t count = 0;
    if (n >= 2) {
      if (t >= step.seconds) count = t / step.seconds;
    } else if (t >= step.seconds * 3 / 4) {
      count = (t + step.seconds / 4) / step.seconds;
    }
    if (count <= 0) continue;
    if (written) buffer.append(", ");
    char text[32];
    snprintf(text, sizeof text, "%lld %s%s", static_cast<long long>(count), step.name, count == 1 ? "" : "s");
    buffer.append(text);
    written = 1;
    // Rounding up can make t negative, but that happens with the last part, and the function
    // returns right after it.
    t -= count * step.seconds;
    if (--n <= 0) return;
  }
  // Reached while parts are still allowed. The remainder is written as seconds, and a duration of
  // 0 still yields "0 seconds" rather than an empty text.
  if (t > 0 || !written) {
    if (written) buffer.append(", ");
    char text[32];
    snprintf(text, sizeof text, "%lld second%s", static_cast<long long>(t), t == 1 ? "" : "s");
    buffer.append(text);
  }
}
