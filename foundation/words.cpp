/*
 * Finds and compares words with two small steps, skipping separators and skipping a word, from
 * which next_arg and the list searches are built. A word is handed on as a bare pointer without
 * its length: the comparisons find where it ends themselves, so a list can be searched without
 * cutting anything out of it. The checked forms turn null away and then share the unchecked ones.
 */
#include "foundation/words.h"

#include "foundation/library_notify.h"

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

const char *skip_separators(const char *p) {
  while (vesk_is_word_separator(*p)) p++;
  return p;
}

const char *skip_word(const char *p) {
  while (*p && !vesk_is_word_separator(*p)) p++;
  return p;
}

void report_null(const char *text) {
  app_hook_library_notify(text, NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
}

// Calls test(list_word) for each word of the list; 1 as soon as one passes.
template <typename Test>
int any_list_word(const char *list, Test test) {
  for (const char *p = skip_separators(list); *p; p = skip_separators(skip_word(p)))
    if (test(p)) return 1;
  return 0;
}

}  // namespace

const char *next_arg(const char *text) {
  if (!text) {
    report_null("Error in next_arg(), NULL pointer passed in.");
    return nullptr;
  }
  const char *p = skip_separators(skip_word(skip_separators(text)));
  return *p ? p : nullptr;
}

const char *last_arg(const char *text) {
  if (!text) {
    report_null("Error in last_arg(), NULL pointer passed in.");
    return nullptr;
  }
  // Starts from text itself, not from its first word, so a text of one word comes back with its
  // leading separators.
  const char *p = text;
  for (const char *n = next_arg(p); n; n = next_arg(n)) p = n;
  return p;
}

const char *next_arg_eol(const char *text) {
  if (!text) {
    report_null("Error in next_arg_eol(), NULL pointer passed in.");
    return nullptr;
  }
  // A tab is part of a word here, so "a\tb c" steps to "c". A line feed stops all three loops, and
  // the last test turns it into null.
  const char *p = text;
  while (*p == ' ') p++;
  while (*p && *p != ' ' && *p != '\n') p++;
  while (*p == ' ') p++;
  return (*p && *p != '\n') ? p : nullptr;
}

int line_length(const char *text) {
  if (!text) return 0;
  const char *p = text;
  while (*p && *p != '\r' && *p != '\n') p++;
  return int(p - text);
}

int line_break_length(const char *text) {
  if (!text || (*text != '\r' && *text != '\n')) return 0;
  // text[1] may be read because text[0] is a break and not the end. "\r\n" gives 2 but "\n\n"
  // gives 1, so the empty line between two equal breaks is kept.
  return (text[1] == '\r' || text[1] == '\n') && text[1] != text[0] ? 2 : 1;
}

const char *next_line(const char *text) {
  if (!text) {
    report_null("Error in next_line(), NULL pointer passed in.");
    return nullptr;
  }
  const char *end = text + line_length(text);
  const int line_break = line_break_length(end);
  if (!line_break || !end[line_break]) return nullptr;
  return end + line_break;
}

int count_args(const char *text) {
  if (!text) return 0;
  // Starts at 1 without looking for a word, so an empty text or one of separators alone also
  // counts as 1.
  int n = 1;
  for (const char *p = next_arg(text); p; p = next_arg(p)) n++;
  return n;
}

int same_word_unchecked(const char *a, const char *b) {
  for (int i = 0; i < VESK_WORD_COMPARE_LIMIT; i++) {
    // The end of a's word becomes 0 whatever ends it, while b keeps its separator for the next
    // test. That test must come before x != y: "Cat x" and "cat\n" both end at index 3, where x is
    // 0 and y a line feed.
    char x = vesk_is_word_separator(a[i]) ? 0 : fold(a[i]);
    char y = fold(b[i]);
    if (vesk_is_word_separator(y)) return x == 0;
    if (x != y) return 0;
    if (x == 0) return 1;
  }
  return 0;
}

int same_word(const char *a, const char *b) {
  if (!a || !b) return 0;
  return same_word_unchecked(a, b);
}

int abbrev_match_min(const char *abbreviation, const char *word, int minimum) {
  if (!abbreviation || !word || !*abbreviation || !*word) return 0;
  if (fold(abbreviation[0]) != fold(word[0])) return 0;
  for (int i = 1; i < VESK_WORD_COMPARE_LIMIT; i++) {
    char a = abbreviation[i];
    if (!a || vesk_is_word_separator(a)) {
      // With minimum 3, "hel" gives 3 for "help", but "he" gives 0, since index 2 of the word is
      // 'l' and not its end.
      if (i >= minimum) return i;
      return (!word[i] || vesk_is_word_separator(word[i])) ? i : 0;
    }
    if (fold(a) != fold(word[i])) return 0;
  }
  return 0;
}

int abbrev_match(const char *abbreviation, const char *word) {
  return abbrev_match_min(abbreviation, word, 0);
}

int word_in_list_unchecked(const char *word, const char *list) {
  return any_list_word(list, [word](const char *w) { return same_word_unchecked(word, w); });
}

int word_in_list(const char *word, const char *list) {
  if (!word || !list) return 0;
  return word_in_list_unchecked(word, list);
}

int abbrev_in_list_min(const char *word, const char *list, int minimum) {
  if (!word || !list) return 0;
  return any_list_word(list, [=](const char *w) { return abbrev_match_min(word, w, minimum) > 0; });
}

int abbrevs_all_in_list_min(const char *text, const char *list, int minimum) {
  if (!text || !list) return 0;
  // A text without words never enters the loop and so passes, whatever the list holds.
  for (const char *p = skip_separators(text); *p; p = skip_separators(skip_word(p)))
    if (!abbrev_in_list_min(p, list, minimum)) return 0;
  return 1;
}

int any_word_in_list(const char *text, const char *list) {
  if (!text || !list) return 0;
  for (const char *p = skip_separators(text); *p; p = skip_separators(skip_word(p)))
    if (word_in_list_unchecked(p, list)) return 1;
  return 0;
}

int all_words_in_list(const char *text, const char *list) {
  if (!text || !list) return 0;
  for (const char *p = skip_separators(text); *p; p = skip_separators(skip_word(p)))
    if (!word_in_list_unchecked(p, list)) return 0;
  return 1;
}
