/*
 * Manages the storage of bounded text buffers and edits their text in place. Heap forms get their
 * bytes from take_storage and return them through scrub_and_free, while the fixed form passes in
 * its own array and on_heap_ keeps that from being freed. append and append_char stop at
 * capacity_, and a full buffer is reported through report_overflow when it is cleared, wiped or
 * destroyed. Edits that shorten the text write a NUL at the new length_, so data() stays a proper
 * C string.
 */
#include "foundation/string_buffer.h"

#include <cstdlib>
#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/number_format.h"

namespace {

constexpr int OVERFLOW_QUOTE_CHARS = 100;

char *take_storage(int capacity) {
  // The extra byte holds the NUL, so a capacity of 0 still gives a valid empty string.
  char *p = static_cast<char *>(malloc(static_cast<size_t>(capacity) + 1));
  if (!p) {
    app_hook_library_notify("Error in vesk_string_buffer, out of memory for the text storage.",
                            NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_CORE);
    exit(1);
  }
  p[0] = 0;
  return p;
}

// Zero-fill that the optimiser may not drop, so freed text does not linger in the heap.
void scrub_and_free(char *p, int capacity) {
  explicit_bzero(p, static_cast<size_t>(capacity) + 1);
  free(p);
}

int is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
int is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

vesk_string_buffer::vesk_string_buffer(int capacity)
    : capacity_(capacity < 0 ? 0 : capacity), on_heap_(true) {
  data_ = take_storage(capacity_);
}

vesk_string_buffer::vesk_string_buffer(const char *text, int capacity)
    : vesk_string_buffer(capacity) {
  if (text) append(text);
}

vesk_string_buffer::vesk_string_buffer(const vesk_string_buffer &other)
    : vesk_string_buffer(other.capacity_) {
  // The capacities are equal, so the whole text fits. The warning setting is not copied and starts
  // at 0.
  append(other.data_);
}

vesk_string_buffer::vesk_string_buffer(external_storage, char *storage, int capacity)
    : data_(storage), capacity_(capacity), on_heap_(false) {
  data_[0] = 0;
}

vesk_string_buffer &vesk_string_buffer::operator=(const vesk_string_buffer &other) {
  if (this == &other) return *this;
  // Only heap storage can be enlarged; a fixed target keeps its capacity and append cuts a longer
  // text. Storage is never shrunk here.
  if (on_heap_ && capacity_ < other.capacity_) {
    char *fresh = take_storage(other.capacity_);
    scrub_and_free(data_, capacity_);
    data_ = fresh;
    capacity_ = other.capacity_;
  }
  length_ = 0;
  data_[0] = 0;
  append(other.data_);
  return *this;
}

vesk_string_buffer::~vesk_string_buffer() {
  // Must come before the storage is freed, because the report quotes the text.
  end_of_life_check();
  length_ = 0;
  if (on_heap_) scrub_and_free(data_, capacity_);
}

vesk_fixed_string::~vesk_fixed_string() {
  // storage_ is a member of this class and is gone by the time the base destructor runs, so the
  // text has to be quoted here.
  end_of_life_check();
  // The base destructor must not report a second time.
  set_length_raw(0);
  memcpy(storage_, "(dead)", 7);
}

void vesk_string_buffer::wipe() {
  if (length_ >= capacity_) report_overflow();
  length_ = 0;
  memset(data_, 0, static_cast<size_t>(capacity_) + 1);
}

void vesk_string_buffer::report_overflow() {
  if (no_overflow_warning_) return;
  // At most 100 quoted characters plus the short frame stay far below this buffer's 5999, so its
  // own destructor finds no overflow and the report cannot recurse.
  vesk_fixed_string report;
  report.append("String Buffer overflow, first few chars were ->");
  for (int i = 0; i < length_ && i < OVERFLOW_QUOTE_CHARS && data_[i]; i++) {
    unsigned char c = static_cast<unsigned char>(data_[i]);
    report.append_char(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
  }
  report.append("<-");
  app_hook_library_notify(report.data(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
}

void vesk_string_buffer::append_int(int value) {
  char text[VESK_NUMBER_TEXT_SIZE];
  vesk_format_signed(text, value);
  append(text);
}

int vesk_string_buffer::append_line(const char *text) {
  if (!text) return 0;
  while (*text && *text != '\n' && length_ < capacity_) data_[length_++] = *text++;
  data_[length_] = 0;
  return length_;
}

int vesk_string_buffer::append_without_tilde_codes(const char *text) {
  if (!text) return 0;
  while (*text) {
    // "a~~b~c" appends "a~b": the pair gives one tilde, and '~' with 'c' is dropped.
    if (*text == '~') {
      if (text[1] == '~') {
        append_char('~');
        text += 2;
      } else if (text[1] == 0) {
        // A step of 2 would jump over the terminating NUL.
        text++;
      } else {
        text += 2;
      }
    } else {
      append_char(*text++);
    }
  }
  return length_;
}

int vesk_string_buffer::strip_tilde_codes() {
  // The result is never longer than the source, so it can be written over it.
  int r = 0, w = 0;
  while (r < length_) {
    if (data_[r] == '~') {
      if (r + 1 < length_ && data_[r + 1] == '~') {
        data_[w++] = '~';
        r += 2;
      } else {
        // For a lone '~' at the end, r becomes length_ + 1, which simply ends the loop.
        r += 2;
      }
    } else {
      data_[w++] = data_[r++];
    }
  }
  length_ = w;
  data_[w] = 0;
  return length_;
}

void vesk_string_buffer::append_collapsed(const char *text) {
  if (!text) return;
  while (is_space(*text)) text++;
  while (*text) {
    if (is_space(*text)) {
      while (is_space(*text)) text++;
      // The blank is written only once another word is known to follow, so trailing whitespace
      // leaves nothing behind.
      if (*text) append_char(' ');
    } else {
      append_char(*text++);
    }
  }
}

void vesk_string_buffer::trim_trailing_whitespace() {
  while (length_ > 0 && is_space(data_[length_ - 1])) length_--;
  data_[length_] = 0;
}

void vesk_string_buffer::remove_leading(int n) {
  if (n < 1) return;
  if (n >= length_) {
    length_ = 0;
    data_[0] = 0;
    return;
  }
  // The ranges can overlap, hence memmove; the extra byte brings the NUL along.
  memmove(data_, data_ + n, static_cast<size_t>(length_ - n) + 1);
  length_ -= n;
}

void vesk_string_buffer::remove_last_word() {
  // Only blanks and tabs separate words; a line feed counts as part of one. For "one two " end
  // becomes 7 and start goes to 4, then to 3, leaving "one".
  int end = length_;
  while (end > 0 && (data_[end - 1] == ' ' || data_[end - 1] == '\t')) end--;
  int start = end;
  while (start > 0 && data_[start - 1] != ' ' && data_[start - 1] != '\t') start--;
  // start is the beginning of the last word; cut before the blanks that precede it.
  while (start > 0 && (data_[start - 1] == ' ' || data_[start - 1] == '\t')) start--;
  length_ = start;
  data_[length_] = 0;
}

void vesk_string_buffer::blank_punctuation() {
  static const char punctuation[] = "!$&'()*+,-.=[]_`\"";
  // Characters are replaced one for one, so the length stays: "~bHi!" becomes two blanks, "Hi" and
  // a blank.
  for (int i = 0; i < length_; i++) {
    char c = data_[i];
    if (c == '~') {
      data_[i] = ' ';
      if (i + 1 >= length_) break;
      if (is_letter(data_[i + 1])) data_[i + 1] = ' ';
      i++;
    } else if (strchr(punctuation, c)) {
      data_[i] = ' ';
    }
  }
}

void vesk_string_buffer::append_rule(int style, int n) {
  const char *pattern = style == 1 ? "==" : style == 2 ? "=-" : "--";
  // The low bit of i alternates between the two pattern characters: style 2 with n = 5 gives
  // "=-=-=".
  for (int i = 0; i < n; i++) append_char(pattern[i & 1]);
}
