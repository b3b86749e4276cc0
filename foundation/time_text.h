// Times and durations as human-readable text, appended to a string buffer. Weekday and month
// names are always English (C locale), whatever locale the GUI set.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/string_buffer.h"

// The ctime text without its line end, e.g. "Sun Mar  1 14:30:05 2026" (at most 63
// characters); "ctime_r() failed" when the time cannot be converted.
void vesk_ctime_text(time_t seconds, vesk_string_buffer &buffer);
// Local time as e.g. "Sunday, March 1st, 2026 at 02:30:05 pm".
void vesk_long_date_text(time_t seconds, vesk_string_buffer &buffer);
// Reads a vesk_long_date_text text and appends "MM/DD/YY". An unknown month name appends
// "(unknown month)" in place of the month number.
void vesk_long_date_to_short(const char *text, vesk_string_buffer &buffer);
// Reads "3 years, 2 months and 16 days" style texts into seconds (a month is 2629728 s, a year
// twelve months). 1 and the total in *seconds; 0 with the reason appended to buffer (*seconds
// is 0 then).
int vesk_parse_duration(const char *text, int64_t *seconds, vesk_string_buffer &buffer);
// "1 hour, 2 minutes, 5 seconds": at most units parts, the last one rounded from three quarters.
void vesk_duration_text(vesk_string_buffer &buffer, int64_t seconds, int units);
