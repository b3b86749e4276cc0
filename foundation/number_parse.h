// Parsing numbers from texts. The out value is written only on success, and only when the out
// pointer is not null. No state; any thread; C locale only for the digits.
#pragma once

// Optional '+' or '-', then at least one digit; trailing text after the digits is ignored.
// 1 or 0; 0 also for null and for a value outside the int range ("4294967297" is not 1).
int parse_int(const char *text, int *out);
// Optional sign, one or more digits, then NUL, blank or tab. Range checked as parse_int.
int parse_int_word(const char *text, int *out);
// Anything strtod reads at least one character of.
int parse_double(const char *text, double *out);
// As parse_double, and the character after the number must be NUL, blank or tab.
int parse_double_word(const char *text, double *out);
