// Bounded text buffers that never grow: an append that does not fit is cut at the capacity, and
// the buffer remembers that it filled up so that the loss is reported once, when it is emptied
// or ends its life ("String Buffer overflow, first few chars were ->...<-", softfail, module 100).
//
// A buffer filled exactly to its capacity counts as overflowed: appends stop there, so a full
// buffer is taken to have lost text.
//
// vesk_string_buffer keeps its storage on the heap (zero-filled before it is freed);
// vesk_fixed_string keeps 5999 characters inside the object and costs no allocation. Every
// operation accepts either form. A buffer belongs to one thread.
#pragma once

#include <cstddef>

class vesk_string_buffer {
 public:
  // Heap storage of capacity + 1 bytes; a capacity below 0 counts as 0. When the heap cannot
  // supply the storage the process reports a hardfail and exits with code 1.
  explicit vesk_string_buffer(int capacity);
  // As above, then copies at most capacity characters of text (null leaves it empty).
  vesk_string_buffer(const char *text, int capacity);
  vesk_string_buffer(const vesk_string_buffer &other);
  vesk_string_buffer &operator=(const vesk_string_buffer &other);
  virtual ~vesk_string_buffer();

  // Copies characters while there is room; null appends "(null)". Never reports at once.
  void append(const char *text) {
    if (!text) text = "(null)";
    char *d = data_;
    int len = length_;
    const int cap = capacity_;
    while (len < cap && *text) d[len++] = *text++;
    d[len] = 0;
    length_ = len;
  }
  void append_char(char c) {
    if (length_ < capacity_) {
      data_[length_++] = c;
      data_[length_] = 0;
    }
  }
  // Overflow check, then empty.
  void clear() {
    if (length_ >= capacity_) report_overflow();
    length_ = 0;
    data_[0] = 0;
  }
  void set(const char *text) {
    clear();
    append(text);
  }

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  const char *data() const { return data_; }
  char *data() { return data_; }

  // Overflow check, then empty and zero-fill the storage.
  void wipe();
  void set_no_overflow_warning(int value) { no_overflow_warning_ = value; }
  // Reports the overflow with the first characters of the text, unless suppressed.
  void report_overflow();

  // Signed decimal text of value (the most negative value included).
  void append_int(int value);
  // Appends up to, not including, the first line feed; returns the new length (0 for null).
  int append_line(const char *text);
  // Base64 (defined with the codec in base64.cpp). Each gives 1 when the length is still below
  // the capacity afterwards, 0 when the buffer filled (characters without room are dropped).
  // Null bytes append nothing and give 0; a length of 0 or less appends nothing.
  int append_base64(const unsigned char *bytes, int length);
  // The text's characters encoded; text must not be null.
  int append_base64(const char *text);
  // Appends the decoded bytes as far as the capacity allows; null text gives 0.
  int append_base64_decoded(const char *text);
  // Tilde codes removed: "~~" gives '~', '~' and the next character are dropped, a final
  // lone '~' is dropped. Returns the new length (0 for null).
  int append_without_tilde_codes(const char *text);
  int strip_tilde_codes();
  // Leading and trailing whitespace dropped, inner runs become one blank.
  void append_collapsed(const char *text);
  // Removes trailing blanks, tabs and line feeds (a carriage return stays).
  void trim_trailing_whitespace();
  // Removes the first n characters (n < 1 nothing; n >= length empties).
  void remove_leading(int n);
  // Drops the last word with the blanks around it; a one-word text becomes empty.
  void remove_last_word();
  // Replaces common punctuation and tilde codes by blanks, in place.
  void blank_punctuation();
  // n characters of "==" (style 1), "=-" (style 2) or "--" (other styles).
  void append_rule(int style, int n);

 protected:
  // For forms that bring their own storage of capacity + 1 bytes; nothing is allocated.
  struct external_storage {};
  vesk_string_buffer(external_storage, char *storage, int capacity);
  // Called by the fixed form at its end, so that the report quotes its own text.
  void end_of_life_check() {
    if (length_ >= capacity_) report_overflow();
  }
  void set_length_raw(int n) { length_ = n; }

 private:
  char *data_;
  int capacity_;
  int no_overflow_warning_ = 0;
  int length_ = 0;
  bool on_heap_;
};

class vesk_fixed_string : public vesk_string_buffer {
 public:
  static constexpr int CAPACITY = 5999;

  vesk_fixed_string() : vesk_string_buffer(external_storage{}, storage_, CAPACITY) {}
  explicit vesk_fixed_string(const char *text) : vesk_fixed_string() { append(text); }
  vesk_fixed_string(const vesk_fixed_string &other) : vesk_fixed_string() { append(other.data()); }
  vesk_fixed_string &operator=(const vesk_fixed_string &other) {
    if (this != &other) set(other.data());
    return *this;
  }
  // Overflow report first, then "(dead)" in the storage for any reader still holding data().
  ~vesk_fixed_string() override;

 private:
  char storage_[CAPACITY + 1];
};
