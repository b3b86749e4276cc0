/*
 * Two globals hold the last clock reading, and the text and calendar functions convert those
 * cached seconds anew on each call, so their answers change only when the globals do.
 */
#include "net/server_time.h"

#include <cstring>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/string_buffer.h"
#include "foundation/time_text.h"

int64_t server_time_seconds = 0;
int64_t server_time_useconds = 0;

void update_server_time() {
  server_time_seconds = static_cast<int64_t>(vesk_gettimeofday_seconds());
  server_time_useconds = vesk_gettimeofday_useconds();
}

void server_time_text(char *buffer) {
  vesk_fixed_string text;
  vesk_ctime_text(static_cast<time_t>(server_time_seconds), text);
  // Caps the copy at 63 characters, leaving the last byte for the terminator: a 70-character text
  // is cut to 63 and the zero lands at index 63.
  int length = text.length() < SERVER_TIME_TEXT_SIZE - 1 ? text.length() : SERVER_TIME_TEXT_SIZE - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = 0;
}

namespace {
struct tm local_fields() {
  struct tm fields {};
  time_t seconds = static_cast<time_t>(server_time_seconds);
  localtime_r(&seconds, &fields);
  return fields;
}
}  // namespace

// tm_year counts from 1900, so 124 becomes 2024.
int server_time_year() { return local_fields().tm_year + 1900; }
int server_time_month() { return local_fields().tm_mon + 1; }
int server_time_day() { return local_fields().tm_mday; }
int server_time_weekday() { return local_fields().tm_wday; }
int server_time_hour() { return local_fields().tm_hour; }
