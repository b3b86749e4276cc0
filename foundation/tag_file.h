// The library's line-oriented text files: opening and closing through replaceable hooks, the
// tagged text file (an optional header line, a "#version N" line, an empty line, then records
// introduced by '#' and a tag word), readers that take such records apart and writers that
// produce them.
//
// Readers take caller-owned arrays with their size in bytes and never write past them: an
// over-long text is cut (with a warning, softfail, module 100) and the rest of it read and
// dropped. A result of 0 means the end of the file came before anything was read; otherwise
// it is the number of characters stored plus one, unless said otherwise. Whatever a file holds,
// reading never crashes. Readers and writers belong to their caller's thread.
#pragma once

#include <cstdio>

// The version line's first word.
constexpr const char *VESK_TAG_FILE_VERSION_WORD = "#version";
// Longest header or version line read by vesk_open_tag_file.
constexpr int VESK_TAG_FILE_LINE_SIZE = 1024;
// fget_block and fget_dblock read at most this many values.
constexpr int VESK_BLOCK_VALUES = 12;

using vesk_fopen_hook = FILE *(*)(const char *path, const char *mode);
using vesk_fclose_hook = int (*)(FILE *file);

// Open and close through the hooks when set, else fopen and fclose; a file opened for reading
// alone is opened as regular_file.h opens one (follow_any): never waited on, and only a regular
// file ("not a regular file", errno EINVAL, otherwise). Set the hooks once, before any file is
// opened.
FILE *vesk_fopen(const char *path, const char *mode);
int vesk_fclose(FILE *file);
void vesk_set_fopen_hook(vesk_fopen_hook hook);
void vesk_set_fclose_hook(vesk_fclose_hook hook);

// Writes the header line (when given), "#version N" and an empty line into a file the caller
// opened. 1, or 0 for a null file.
int vesk_start_tag_file(FILE *file, const char *header, int version);
// Opens the file ("rb") and checks its first lines: the header, when one is expected, must
// match exactly; the version line's first word must be "#version" (any case) and the next a
// number, stored in *version. The file positioned after the version line, or null with the
// reason in *error ("unable to open file", "unable to read header line", "header line did not
// match expected", "unable to read version line", "version line corrupted", "version missing
// from version line") and nothing left open.
FILE *vesk_open_tag_file(const char *path, const char *expected_header, int *version, const char **error);

// Skips to the next '#' and reads the tag word after it, up to a blank, tab, CR, LF or the
// end (the ending character is consumed). 0 when no '#' is left.
int fget_tag(FILE *file, char *buffer, int size);
// One line up to CR, LF, NUL or the end (consumed, not stored). A CR LF pair ends at the CR,
// so the LF then reads as an empty line. At the end of the file the buffer is untouched and the
// result 0.
int fget_line(FILE *file, char *buffer, int size);
// Text, line breaks included, up to ';' or NUL; that character and the one after it (the line
// feed) are consumed, neither stored. The end of the file also ends the text. 0, buffer
// untouched, at the end of the file.
int fget_long(FILE *file, char *buffer, int size);
// Skips to the next '#' and reads the rest of that line. When the buffer fills, reading stops
// and the rest of the line stays in the file. 0 when no '#' is left.
int fget_hash_line(FILE *file, char *buffer, int size);
// Text, line breaks included, up to a '~' followed by neither A-Z nor '~' (both consumed,
// neither stored); "~" with A-Z or '~' after it is stored as the two characters. Stops once
// size - 3 characters are stored (a pair may make it size - 2); a size below 4 gives an empty
// buffer. Never 0: the end of the file before any character gives 1.
int fget_tilde_string(FILE *file, char *buffer, int size);
// Consumes one character, reads up to ';' (not stored) or the end, consumes one more.
int fget_semicolon_string(FILE *file, char *buffer, int size);

// Up to twelve decimal integers from the rest of the current line into values, the remaining
// entries set to 0; the count. The line (with its line feed) is consumed and nothing after it:
// a short or damaged line never takes numbers from the next record. Reading stops at the first
// text that is no number; more than twelve numbers drop the rest of the line. A line ended by
// the end of the file instead of a line feed, still wanting numbers, reports "Error in
// fget_block(), EOF encountered." (softfail, module 100).
int fget_block(FILE *file, int values[VESK_BLOCK_VALUES]);
// The same with decimal floating-point numbers.
int fget_dblock(FILE *file, double values[VESK_BLOCK_VALUES]);

// Reads one line (up to 2047 characters); 1 when it begins with text (0 for null text).
int fget_line_starts_with(FILE *file, const char *text);

// Writes "<prefix>0" and " %d" per value, ten values a line, each further line beginning with
// the prefix and its line number, then one more line feed. A count of 0 or less writes only
// that last line feed.
void fput_int_block(FILE *file, const char *prefix, const int values[], int count);
void fput_char_block(FILE *file, const char *prefix, const signed char values[], int count);
// Read back one such line: number_text (the tag word's digits after the caller's prefix) gives
// the line number n; the line's integers go to values[n * 10] onward, at most ten and not past
// size. 1; 0 when the number does not parse or n * 10 lies outside 0 to size - 1 (the line is
// consumed all the same once the number parsed).
int fget_int_block_line(FILE *file, const char *number_text, int values[], int size);
int fget_char_block_line(FILE *file, const char *number_text, signed char values[], int size);

// 1 when both are non-null and text begins with prefix (an empty prefix matches).
int string_starts_with(const char *text, const char *prefix);
// Up to twelve blank-separated decimal integers from a text (stopping at a line feed, the end
// or a non-number); the rest zeroed; the count.
int sget_block(const char *text, int values[VESK_BLOCK_VALUES]);
