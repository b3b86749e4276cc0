// Reading texts as words in place: pointers walk to the start of each word, and words compare
// case-insensitively up to their end, without copying.
//
// Separators are blank, tab and line feed; every other character (carriage return included)
// belongs to a word. Case folds for A to Z only, with no locale. Comparisons give up after 400
// characters: a word of 400 or more characters never matches. No state; any thread.
#pragma once

// Longest word that can match; longer words never do.
constexpr int VESK_WORD_COMPARE_LIMIT = 400;

inline int vesk_is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Walking (the text is not changed). A null text is reported (sanity, module 100) and gives null.
// Start of the word after the first word (leading separators skipped first), or null.
const char *next_arg(const char *text);
// Start of the last word (the text itself when it has one word).
const char *last_arg(const char *text);
// As next_arg, but only blanks separate and a line feed ends the search (null then).
const char *next_arg_eol(const char *text);
// A line break is CR LF, LF CR, CR or LF: a pair of two different ends counts once.
// Length of the line at text: its characters before the first CR, LF or the end.
int line_length(const char *text);
// Length of the line break that text starts with (2 for a pair, 1 for a lone CR or LF), 0 when
// it starts with none.
int line_break_length(const char *text);
// First character after the next line break, or null when there is no break or nothing follows
// it.
const char *next_line(const char *text);
// 0 for null; otherwise 1 plus the number of next_arg steps that find a word.
int count_args(const char *text);

// Comparing (0 for a null argument).
// 1 when the first words of a and b are equal.
int same_word(const char *a, const char *b);
int same_word_unchecked(const char *a, const char *b);
// Length of the abbreviation's first word when it is a prefix of word's first word, else 0.
int abbrev_match(const char *abbreviation, const char *word);
// As abbrev_match, but an abbreviation shorter than minimum matches only the whole word.
int abbrev_match_min(const char *abbreviation, const char *word, int minimum);
// 1 when the first word of word equals any word of the blank-separated list.
int word_in_list(const char *word, const char *list);
int word_in_list_unchecked(const char *word, const char *list);
// 1 when word abbreviates (abbrev_match_min) any word of the list.
int abbrev_in_list_min(const char *word, const char *list, int minimum);
// 1 when every word of text abbreviates some word of the list.
int abbrevs_all_in_list_min(const char *text, const char *list, int minimum);
// 1 when any / every word of text is in the list.
int any_word_in_list(const char *text, const char *list);
int all_words_in_list(const char *text, const char *list);
