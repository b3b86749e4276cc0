// Turns UTF-8 text (or whatever bytes a text holds) into printable 7-bit ASCII: characters
// outside printable ASCII become a short ASCII form ("ae", "ss", "1/2", "YEN") or '.', and
// control characters other than tab, line feed and carriage return are dropped.
//
// Decoding is lenient and never reads past the terminating NUL: stray continuation bytes,
// truncated sequences and overlong forms all decode to some code point. Only the bytes 0x09,
// 0x0A and 0x0D themselves are a tab or a line end, and only the terminating NUL ends the text:
// any other sequence whose value would be 0, 9, 10 or 13 decodes to '.' instead, and the bytes
// after it are read as usual. Pure functions; any thread.
#pragma once

#include <string>

class vesk_string_buffer;

// Decodes the sequence at text into *code_point and gives the pointer just past the bytes used,
// or nullptr (without writing *code_point) when text points at the terminating NUL. The code
// point is 9, 10 or 13 only for that byte itself, and never 0.
const char *utf8_decode(const char *text, int *code_point);

// Appends the converted text to out, as far as its capacity allows (a full buffer counts as
// overflowed). A null text appends nothing.
void utf8_to_ascii(const char *text, vesk_string_buffer &out);

// Writes the converted text, NUL-terminated, into dest: at most size - 1 characters (a
// transliteration that does not fit is cut). Gives the number of characters written; a null
// dest or a size below 1 gives 0 and writes nothing; a null text writes the empty text.
// A non-null cut is set to 1 when the converted text did not fit whole (some character of it
// is missing from dest), else 0: a text that fills dest exactly, or whose rest converts to
// nothing, was not cut.
int utf8_to_ascii_buffer(const char *text, char *dest, int size, int *cut = nullptr);

// The converted text as a string of at most longest characters (a transliteration that does
// not fit is cut); a null text gives the empty string.
std::string utf8_to_ascii_string(const char *text, size_t longest = std::string::npos);

// For code points below 32 and 127: the replacement character, or 0 when the character is
// dropped. Tab, line feed and carriage return stay; 17 gives '-', 18 and 19 the double quote,
// 20 and 21 the apostrophe.
int ascii_control_replacement(int code_point);

// The transliteration of a code point from 0x80 up (one to five printable ASCII characters), or
// nullptr when it has none. Defined in the generated utf8_ascii_table.cpp. The second form
// also stores the text's length (0 when there is none) through a non-null length.
const char *code_point_ascii_text(int code_point);
const char *code_point_ascii_text(int code_point, int *length);
