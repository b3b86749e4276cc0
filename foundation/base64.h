// Base64 with the RFC 4648 alphabet and '=' padding; no line breaks written or expected.
// Encoding appends to a string buffer (vesk_string_buffer::append_base64); decoding writes into
// a byte array. Pure; any thread.
#pragma once

// The 6-bit value of an alphabet character; 0 for any other character, '=' included.
int base64_char_value(char c);
// The alphabet character of 0..63; '=' for any other value.
char base64_value_char(int value);
// Decodes text into bytes (at most size). A '=' or the end stops decoding; a character outside
// the alphabet counts as 0 (it is not skipped). Gives the number of bytes written, or 0 when
// the array fills while more text follows (also for size <= 0 or a null/empty text).
int base64_decode(unsigned char *bytes, int size, const char *text);
// (6 * characters before the first '=' or the end) / 8; 0 for null, empty or leading '='.
int base64_decoded_length(const char *text);
