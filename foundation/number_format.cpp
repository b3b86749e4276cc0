/*
 * Turns 64-bit integers into decimal or hexadecimal text using only the caller's buffer and the
 * stack; the signed formatter writes the sign and leaves the digits to the unsigned one.
 */
#include "foundation/number_format.h"

int vesk_format_unsigned(char *out, uint64_t value) {
  char reversed[VESK_NUMBER_TEXT_SIZE];
  int n = 0;
  // Digits come out lowest first (907 as 7, 0, 9), hence the reversal below.
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; i++) out[i] = reversed[n - 1 - i];
  out[n] = 0;
  return n;
}

int vesk_format_signed(char *out, int64_t value) {
  if (value >= 0) return vesk_format_unsigned(out, static_cast<uint64_t>(value));
  out[0] = '-';
  // Negating in unsigned arithmetic keeps the most negative value representable.
  return 1 + vesk_format_unsigned(out + 1, 0 - static_cast<uint64_t>(value));
}

int vesk_format_hex(char *out, uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  int n = 0;
  out[n++] = '0';
  out[n++] = 'x';
  // Stopping at shift 0 keeps one digit for zero.
  int shift = 60;
  while (shift > 0 && ((value >> shift) & 0xf) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out[n++] = digits[(value >> shift) & 0xf];
  out[n] = 0;
  return n;
}
