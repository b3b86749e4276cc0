/*
 * Reads ints through strtol and doubles through strtod, judging success by where the conversion
 * stopped. The two int parsers share read_int, and the word variants also test the character it
 * stopped at.
 */
#include "foundation/number_parse.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

int is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at text; 1 when it fits an int. end receives the first character
// after the digits.
int read_int(const char *text, int *value, const char **end) {
  const char *p = text;
  if (*p == '+' || *p == '-') p++;
  // strtol would skip leading blanks; this check refuses " 7" as well as a lone "+".
  if (!is_digit(*p)) return 0;
  // strtol leaves errno alone on success, so an old ERANGE would refuse a good number.
  errno = 0;
  char *stop = nullptr;
  long v = strtol(text, &stop, 10);
  // A 64-bit long holds 2147483648 without ERANGE; the int limits catch it.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  *value = static_cast<int>(v);
  *end = stop;
  return 1;
}

}  // namespace

int parse_int(const char *text, int *out) {
  if (!text) return 0;
  int value;
  const char *end;
  if (!read_int(text, &value, &end)) return 0;
  if (out) *out = value;
  return 1;
}

int parse_int_word(const char *text, int *out) {
  if (!text) return 0;
  int value;
  const char *end;
  if (!read_int(text, &value, &end)) return 0;
  // "12px" is refused, "12 px" gives 12.
  if (*end && *end != ' ' && *end != '\t') return 0;
  if (out) *out = value;
  return 1;
}

int parse_double(const char *text, double *out) {
  if (!text) return 0;
  char *stop = nullptr;
  double v = strtod(text, &stop);
  if (stop == text) return 0;
  if (out) *out = v;
  return 1;
}

int parse_double_word(const char *text, double *out) {
  if (!text) return 0;
  char *stop = nullptr;
  double v = strtod(text, &stop);
  if (stop == text) return 0;
  if (*stop && *stop != ' ' && *stop != '\t') return 0;
  if (out) *out = v;
  return 1;
}
