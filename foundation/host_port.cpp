/*
 * Turns an environment variable's text, or a fallback, into a host and an optional port, or into a
 * refusal that says why. host_and_port_from_environment picks the text; parse_host_value checks it
 * and hands what follows the last colon to port_from_text. The reason for a refusal comes back in
 * a string buffer, and append_refusal words it alike for the log, standard error and the caller's
 * own buffer. The mutex-guarded map of values last warned of is the state shared between calls.
 */
#include "foundation/host_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"

namespace {

// A warning shows this much of a value; the rest is only counted.
constexpr int SHOWN_VALUE_MAX = 300;

// ASCII ranges keep the answer independent of the locale, unlike isalnum. ':' is not accepted, so
// "a:b:80", split at its last colon, is refused for the one left in "a:b".
bool is_host_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

void append_byte_name(vesk_string_buffer &out, unsigned char c) {
  char text[16];
  if (c == ' ')
    snprintf(text, sizeof text, "a blank");
  else if (c > ' ' && c < 127)
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "the byte 0x%02x", c);
  out.append(text);
}

// The value as a log line can hold it: bytes outside printable ASCII as \xNN, and a long value
// cut with its length.
void append_shown_value(vesk_string_buffer &out, const char *value) {
  const size_t length = strlen(value);
  for (size_t i = 0; i < length && i < SHOWN_VALUE_MAX; i++) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= ' ' && c < 127) {
      out.append_char(static_cast<char>(c));
    } else {
      char text[8];
      snprintf(text, sizeof text, "\\x%02x", c);
      out.append(text);
    }
  }
  if (length > SHOWN_VALUE_MAX) {
    char text[48];
    // The count is of the whole value: 350 bytes show the first 300, then "... (350 characters)".
    snprintf(text, sizeof text, "... (%zu characters)", length);
    out.append(text);
  }
}

// Each variable's value that was last warned of: a value is reported once, a changed one again.
std::mutex warned_lock;
std::map<std::string, std::string> &warned_values() {
  static std::map<std::string, std::string> values;
  return values;
}

void append_refusal(vesk_string_buffer &out, const char *variable, const char *value,
                    const char *why) {
  out.append("Warning - ");
  out.append(variable);
  out.append(" '");
  append_shown_value(out, value);
  out.append("' refused: ");
  out.append(why);
  out.append("; no other host or port is used in its place.");
}

void warn_refused(const char *variable, const char *value, const char *why) {
  {
    // Held only to compare and update the map, so the log hook and the write to standard error run
    // without it.
    std::lock_guard<std::mutex> hold(warned_lock);
    std::string &last = warned_values()[variable];
    if (last == value) return;
    last = value;
  }
  vesk_fixed_string text;
  append_refusal(text, variable, value, why);
  app_hook_library_notify(text.data(), NOTIFY_FWARN, NOTIFY_MODULE_VESK_CORE);
  // The player who set the variable in a terminal sees it there at once as well.
  fprintf(stderr, "%s\n", text.data());
}

}  // namespace

int port_from_text(const char *text, int *port) {
  if (!text || !*text) return 0;
  long value = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Tested after each digit, so value is at most 65535 before the next multiplication and cannot
    // overflow however long the text is. Leading zeros pass: "0080" gives 80.
    if (value > HOST_PORT_MAX) return 0;
  }
  if (value < 1) return 0;
  *port = static_cast<int>(value);
  return 1;
}

int parse_host_value(const char *text, char *host_out, int host_size, int *port,
                     vesk_string_buffer &why) {
  if (host_out && host_size > 0) host_out[0] = 0;
  if (!text || !*text) {
    why.append("the host is empty");
    return 0;
  }
  const char *colon = strrchr(text, ':');
  const size_t host_length = colon ? static_cast<size_t>(colon - text) : strlen(text);
  if (host_length == 0) {
    why.append("the host is empty");
    return 0;
  }
  if (host_length > HOST_NAME_MAX_LENGTH) {
    why.append("the host is longer than 253 characters");
    return 0;
  }
  for (size_t i = 0; i < host_length; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_host_character(c)) continue;
    why.append("the host holds ");
    append_byte_name(why, c);
    why.append(", which no host name holds");
    return 0;
  }
  int value = 0;
  // Parsed into a local so that a later refusal leaves *port alone. "host:" is refused here, since
  // the text after its colon is empty.
  if (colon && !port_from_text(colon + 1, &value)) {
    why.append("the port is not a whole number from 1 to 65535");
    return 0;
  }
  if (!host_out || host_size < 1 || host_length >= static_cast<size_t>(host_size)) {
    why.append("the host does not fit");
    return 0;
  }
  memcpy(host_out, text, host_length);
  host_out[host_length] = 0;
  // Without a colon *port keeps what the caller put there, so a default port is set before the
  // call.
  if (colon) *port = value;
  return 1;
}

int host_and_port_from_environment(const char *variable, const char *fallback, char *host_out,
                                   int host_size, int *port, vesk_string_buffer *refusal) {
  const char *text = getenv(variable);
  if (!text || !*text) text = fallback;
  vesk_fixed_string why;
  if (parse_host_value(text, host_out, host_size, port, why)) return 1;
  warn_refused(variable, text ? text : "", why.data());
  // Kept apart from warn_refused, which returns early for a repeated value.
  if (refusal) append_refusal(*refusal, variable, text ? text : "", why.data());
  return 0;
}
