/*
 * Reads and writes text files made of a header line, a version line, '#' tags, delimited strings
 * and rows of numbers. vesk_open_tag_file checks the opening lines and leaves the stream just
 * after them; the fget functions then consume input from wherever the previous one stopped, so
 * they must be called in the order of the file's contents. On success the text readers return the
 * stored length plus one, which makes 1 an empty text. The number readers take a whole line into
 * memory first, so parsing never runs on into the next line. Opening and closing here go through
 * two process-wide hooks.
 */
#include "foundation/tag_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/regular_file.h"
#include "foundation/words.h"

namespace {

// The two hooks are independent: with only one set, a stream opened one way is closed the other
// way. They are plain variables without locking.
vesk_fopen_hook open_hook = nullptr;
vesk_fclose_hook close_hook = nullptr;

constexpr int STARTS_WITH_LINE_SIZE = 2048;
constexpr int BLOCK_LINE_VALUES = 10;

void core_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }

// The two-part overflow report of the readers: the warning, then the text as it was kept.
void overflow_warning(const char *reader, const char *buffer) {
  std::string text = std::string("Warning in ") + reader + "(), string overflow.  String was:";
  core_notify(text.c_str(), NOTIFY_SOFTFAIL);
  core_notify(buffer, NOTIFY_SOFTFAIL);
}

// Collects characters into a caller's array, never past size - 1, and remembers whether the
// array filled (a text of exactly size - 1 characters counts, as the readers always have).
struct bounded_text {
  char *buffer;
  int size;
  int stored = 0;
  bool full = false;

  bounded_text(char *b, int s) : buffer(b), size(s) {}
  void add(int c) {
    if (stored < size - 1)
      buffer[stored++] = char(c);
    else
      full = true;
    // With size 4, "abc" is stored whole and the third character already sets full.
    if (stored >= size - 1) full = true;
  }
  int finish(const char *reader) {
    // stored never exceeds size - 1, so the NUL fits provided size is at least 1, which the
    // callers check first.
    buffer[stored] = 0;
    if (full) overflow_warning(reader, buffer);
    return stored + 1;
  }
};

// Skips to just after the next '#'; false at the end of the file.
bool skip_to_hash(FILE *file) {
  // An int, so that EOF stays distinct from a byte of 0xFF.
  int c;
  while ((c = fgetc(file)) != EOF)
    if (c == '#') return true;
  return false;
}

// Reads the rest of the current line (the line feed consumed, not kept). ended_by_eof tells
// whether the file ended before a line feed.
std::string read_rest_of_line(FILE *file, bool *ended_by_eof) {
  std::string line;
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') line += char(c);
  if (ended_by_eof) *ended_by_eof = c == EOF;
  return line;
}

// The line feed is not in this set because the callers cut it off before parsing.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Parses up to max numbers from text the way "%d" / "%lf" would, but within the text only.
// Gives the count; *ran_out is set when parsing stopped at the end of the text rather than at
// a non-number.
template <class T, class Convert>
int parse_numbers(const char *text, T *values, int max, bool *ran_out, Convert convert) {
  int count = 0;
  const char *p = text;
  *ran_out = false;
  while (count < max) {
    while (is_blank(*p)) p++;
    // Blanks are skipped by hand first so that the end of the text can be told apart from a
    // non-number.
    if (!*p) {
      *ran_out = true;
      break;
    }
    char *end = nullptr;
    errno = 0;
    const T value = convert(p, &end);
    // Nothing was converted, so this is no number: "5 7 x 9" gives 2 values and *ran_out stays
    // false.
    if (end == p) break;
    values[count++] = value;
    p = end;
  }
  return count;
}

int block_from_line(FILE *file, int *values, int max) {
  bool eof = false;
  const std::string line = read_rest_of_line(file, &eof);
  bool ran_out = false;
  const int count = parse_numbers(line.c_str(), values, max, &ran_out, [](const char *p, char **end) {
    const long v = strtol(p, end, 10);
    // long can be wider than int, so values are clamped: 3000000000 becomes 2147483647.
    return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  });
  // A last line without a line feed is reported when it holds too few numbers. A stop at a
  // non-number is not reported, nor is a line that supplies all max values.
  if (eof && ran_out && count < max) core_notify("Error in fget_block(), EOF encountered.", NOTIFY_SOFTFAIL);
  for (int i = count; i < max; i++) values[i] = 0;
  return count;
}

template <class T>
int block_line(FILE *file, const char *number_text, T values[], int size) {
  int n = 0;
  // A number that does not parse returns before the line is read. Past this point the line is
  // consumed even when the row is then refused, so the stream still moves on.
  if (!parse_int(number_text, &n)) return 0;
  int line[VESK_BLOCK_VALUES];
  const int count = fget_block(file, line);
  // For a positive size, (size - 1) / 10 is the last row with an element inside the array: size 25
  // allows rows 0 to 2, and row 2 can fill elements 20 to 24. Testing n before multiplying also
  // keeps first from overflowing.
  if (!values || n < 0 || n > (size - 1) / BLOCK_LINE_VALUES) return 0;
  const int first = n * BLOCK_LINE_VALUES;
  // A short line leaves the rest of its row as it was.
  for (int i = 0; i < count && i < BLOCK_LINE_VALUES && first + i < size; i++) values[first + i] = T(line[i]);
  return 1;
}

template <class T>
void put_block(FILE *file, const char *prefix, const T values[], int count) {
  if (!file) return;
  if (!prefix) prefix = "";
  if (count > 0 && values) {
    // Rows are numbered from 0, matching the row number block_line takes. Twelve values give a row
    // 0 of ten and a row 1 of two; the next row's prefix is written only if values remain.
    fprintf(file, "%s%d", prefix, 0);
    for (int i = 0; i < count; i++) {
      fprintf(file, " %d", int(values[i]));
      const int written = i + 1;
      if (written % BLOCK_LINE_VALUES == 0 || written == count) {
        fputc('\n', file);
        if (written < count) fprintf(file, "%s%d", prefix, written / BLOCK_LINE_VALUES);
      }
    }
  }
  // An empty line follows the rows, and is written even when there are no values.
  fputc('\n', file);
}

}  // namespace

FILE *vesk_fopen(const char *path, const char *mode) {
  // The hook receives the arguments unchecked, null ones included.
  if (open_hook) return open_hook(path, mode);
  if (!path || !mode) return nullptr;
  // A file opened only to be read is taken only when it is a regular file, and never waited on
  // (a named pipe at the name).
  if (mode[0] == 'r' && !strchr(mode, '+')) return vesk_fopen_regular_file(path, vesk_link_rule::follow_any);
  return fopen(path, mode);
}

int vesk_fclose(FILE *file) {
  if (close_hook) return close_hook(file);
  return file ? fclose(file) : EOF;
}

void vesk_set_fopen_hook(vesk_fopen_hook hook) { open_hook = hook; }
void vesk_set_fclose_hook(vesk_fclose_hook hook) { close_hook = hook; }

int vesk_start_tag_file(FILE *file, const char *header, int version) {
  if (!file) return 0;
  // Without a header the version line comes first, and the file must then be opened with a null
  // expected_header.
  if (header) fprintf(file, "%s\n", header);
  fprintf(file, "%s %d\n\n", VESK_TAG_FILE_VERSION_WORD, version);
  return 1;
}

// The caller owns the returned stream; on failure it is already closed. *error is written only on
// failure and points to a string literal that must not be freed, and *version is written only on
// success.
FILE *vesk_open_tag_file(const char *path, const char *expected_header, int *version, const char **error) {
  FILE *file = vesk_fopen(path, "rb");
  const char *reason = nullptr;
  if (!file) {
    if (error) *error = "unable to open file";
    return nullptr;
  }
  char line[VESK_TAG_FILE_LINE_SIZE];
  // With a null expected_header, this first line is itself taken as the version line. Otherwise it
  // must match exactly before a second line is read over it.
  if (!fget_line(file, line, sizeof line)) {
    reason = "unable to read header line";
  } else if (expected_header && strcmp(line, expected_header) != 0) {
    reason = "header line did not match expected";
  } else if (expected_header && !fget_line(file, line, sizeof line)) {
    reason = "unable to read version line";
  } else if (!same_word(line, VESK_TAG_FILE_VERSION_WORD)) {
    reason = "version line corrupted";
  } else {
    const char *number = next_arg(line);
    int value = 0;
    if (!number || !parse_int(number, &value)) {
      reason = "version missing from version line";
    } else if (version) {
      *version = value;
    }
  }
  if (reason) {
    if (error) *error = reason;
    vesk_fclose(file);
    return nullptr;
  }
  return file;
}

// Anything before the '#' is discarded. The character that ends the tag is consumed, so after "#X
// 12" the next read starts at the '1', and after a tag ended by a line feed it starts on the next
// line.
int fget_tag(FILE *file, char *buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  if (!skip_to_hash(file)) return 0;
  bounded_text text(buffer, size);
  int c;
  while ((c = fgetc(file)) != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n') text.add(c);
  return text.finish("fget_tag");
}

// An overlong line is still read to its end, so the next call does not start in the middle of it.
// A zero byte also ends a line. An empty line gives 1, the end of the file 0.
int fget_line(FILE *file, char *buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  int c = fgetc(file);
  if (c == EOF) return 0;
  bounded_text text(buffer, size);
  for (; c != EOF && c != '\r' && c != '\n' && c != 0; c = fgetc(file)) text.add(c);
  return text.finish("fget_line");
}

// Line feeds before the ';' are kept as part of the text, so one value can span several lines.
int fget_long(FILE *file, char *buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  int c = fgetc(file);
  if (c == EOF) return 0;
  bounded_text text(buffer, size);
  for (; c != EOF && c != ';' && c != 0; c = fgetc(file)) text.add(c);
  if (c != EOF) fgetc(file);  // the line feed after the ';'
  return text.finish("fget_long");
}

// Unlike fget_tag, this stops reading once the array is full and reports nothing. With size 5,
// "#abcdef" stores "abcd", returns 5 and leaves the stream at the 'e'.
int fget_hash_line(FILE *file, char *buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  if (!skip_to_hash(file)) return 0;
  int stored = 0;
  while (stored < size - 1) {
    const int c = fgetc(file);
    if (c == EOF || c == '\r' || c == '\n') break;
    buffer[stored++] = char(c);
  }
  buffer[stored] = 0;
  return stored + 1;
}

int fget_tilde_string(FILE *file, char *buffer, int size) {
  // Refused arguments give 1, the result for an empty text, where the other text readers give 0.
  if (!buffer || size < 1) return 1;
  buffer[0] = 0;
  if (!file || size < 4) return 1;
  int stored = 0;
  // One pass can store two characters, so the limit keeps room for a pair and the NUL: with size
  // 10 the last pass starts at 6 at the latest and the NUL lands at index 8 at most.
  while (stored < size - 3) {
    const int c = fgetc(file);
    if (c == EOF) break;
    if (c != '~') {
      buffer[stored++] = char(c);
      continue;
    }
    const int next = fgetc(file);
    if ((next >= 'A' && next <= 'Z') || next == '~') {
      buffer[stored++] = '~';
      buffer[stored++] = char(next);
      continue;
    }
    break;  // a lone '~' ends the text; it and the character after it are consumed
  }
  buffer[stored] = 0;
  return stored + 1;
}

int fget_semicolon_string(FILE *file, char *buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  // The first character is consumed and dropped, whatever it is; the text begins with the one
  // after it.
  if (fgetc(file) == EOF) return 0;
  int stored = 0, c;
  // Characters without room are read and dropped, so the stream still ends up past the ';'.
  while ((c = fgetc(file)) != EOF && c != ';')
    if (stored < size - 1) buffer[stored++] = char(c);
  buffer[stored] = 0;
  // One more character after the ';' is consumed.
  fgetc(file);
  return stored + 1;
}

int fget_block(FILE *file, int values[VESK_BLOCK_VALUES]) {
  if (!values) return 0;
  if (!file) {
    for (int i = 0; i < VESK_BLOCK_VALUES; i++) values[i] = 0;
    return 0;
  }
  return block_from_line(file, values, VESK_BLOCK_VALUES);
}

int fget_dblock(FILE *file, double values[VESK_BLOCK_VALUES]) {
  if (!values) return 0;
  // parse_numbers writes only the values it finds, so the rest must be zeroed beforehand.
  for (int i = 0; i < VESK_BLOCK_VALUES; i++) values[i] = 0;
  if (!file) return 0;
  bool eof = false;
  const std::string line = read_rest_of_line(file, &eof);
  bool ran_out = false;
  const int count = parse_numbers(line.c_str(), values, VESK_BLOCK_VALUES, &ran_out,
                                  [](const char *p, char **end) { return strtod(p, end); });
  if (eof && ran_out && count < VESK_BLOCK_VALUES)
    core_notify("Error in fget_dblock(), EOF encountered.", NOTIFY_SOFTFAIL);
  return count;
}

int fget_line_starts_with(FILE *file, const char *text) {
  char line[STARTS_WITH_LINE_SIZE];
  // The line is consumed whether or not it matches, so it cannot be tested again against another
  // text. At most its first 2047 characters are compared.
  if (!fget_line(file, line, sizeof line)) return 0;
  return string_starts_with(line, text);
}

void fput_int_block(FILE *file, const char *prefix, const int values[], int count) {
  put_block(file, prefix, values, count);
}

void fput_char_block(FILE *file, const char *prefix, const signed char values[], int count) {
  put_block(file, prefix, values, count);
}

int fget_int_block_line(FILE *file, const char *number_text, int values[], int size) {
  return block_line(file, number_text, values, size);
}

int fget_char_block_line(FILE *file, const char *number_text, signed char values[], int size) {
  // Values are read as int and then converted to signed char, so only -128 to 127 come through
  // unchanged.
  return block_line(file, number_text, values, size);
}

int string_starts_with(const char *text, const char *prefix) {
  if (!text || !prefix) return 0;
  // An empty prefix compares no characters and so matches any text that is not null.
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int sget_block(const char *text, int values[VESK_BLOCK_VALUES]) {
  if (!values) return 0;
  for (int i = 0; i < VESK_BLOCK_VALUES; i++) values[i] = 0;
  if (!text) return 0;
  // Only the first line counts: for "1 2", a line feed and "3" the result is 2, and values[2]
  // stays 0.
  const char *end = strchr(text, '\n');
  const std::string line = end ? std::string(text, size_t(end - text)) : std::string(text);
  bool ran_out = false;
  return parse_numbers(line.c_str(), values, VESK_BLOCK_VALUES, &ran_out, [](const char *p, char **e) {
    const long v = strtol(p, e, 10);
    return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  });
}
