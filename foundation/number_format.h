// Number-to-text formatting that needs no heap, no locale and no stdio, so that signal handlers
// and the log file can use it.
#pragma once

#include <cstdint>

// Room for the longest text any formatter below writes, NUL included.
constexpr int VESK_NUMBER_TEXT_SIZE = 24;

// Each writes the text and a NUL into out (at least VESK_NUMBER_TEXT_SIZE bytes) and returns
// the number of characters written. Async-signal-safe.
//   unsigned decimal: "0" for zero;
//   signed decimal: a leading '-' and the magnitude (the most negative value included);
//   hexadecimal: "0x" and lower-case digits without leading zeros ("0x0" for zero).
int vesk_format_unsigned(char *out, uint64_t value);
int vesk_format_signed(char *out, int64_t value);
int vesk_format_hex(char *out, uint64_t value);
