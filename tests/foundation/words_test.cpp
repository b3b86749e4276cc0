/*
 * Table-driven checks of word splitting, word and abbreviation matching, number parsing and
 * bounded string copying. Splitting results are compared through or_null, so that null can be an
 * expected value like any other. Tests of messages read the notify capture log, which gathers what
 * was reported since the last notify_capture_clear, so the clear has to come before the calls
 * under test and the entries follow call order.
 */
#include "foundation/words.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/text_copy.h"
#include "tests/support/notify_capture.h"

namespace {

// Building a std::string from null is undefined, and EXPECT_EQ on two char pointers compares
// addresses, so null becomes a marker and the texts are compared by content.
std::string or_null(const char *p) { return p ? p : "<null>"; }

// Blanks before the first word are skipped. Tab and line feed separate words but a carriage return
// does not: in "a\rb c" the first word is "a\rb", so the result is "c". Without a second word the
// result is null, even after trailing blanks.
TEST(words, NextArgTable) {
  struct {
    const char *in, *out;
  } cases[] = {{"  go north", "north"}, {"north", "<null>"}, {"north  ", "<null>"},
               {"a\tb", "b"},           {"a\nb", "b"},      {"a\rb c", "c"},
               {"", "<null>"}};
  for (const auto &c : cases) EXPECT_EQ(or_null(next_arg(c.in)), c.out) << c.in;
}

TEST(words, LastArgNextArgEolNextLine) {
  EXPECT_EQ(or_null(last_arg("one two three")), "three");
  EXPECT_EQ(or_null(last_arg("one")), "one");
  EXPECT_EQ(or_null(last_arg("one two  ")), "two  ");
  // Here a tab belongs to the word, so "a\tb" is skipped whole, and a line feed ends the search
  // even after a space.
  EXPECT_EQ(or_null(next_arg_eol("a\tb c")), "c");
  EXPECT_EQ(or_null(next_arg_eol("a\nb")), "<null>");
  EXPECT_EQ(or_null(next_arg_eol("a \nb")), "<null>");
  EXPECT_EQ(or_null(next_arg_eol("a  b")), "b");
  // Two unlike break characters count as one break, two line feeds as two, so "a\n\nb" leaves
  // "\nb". A break with nothing after it gives null.
  struct {
    const char *in, *out;
  } lines[] = {{"a\r\nb", "b"}, {"a\n\rb", "b"}, {"a\n\nb", "\nb"}, {"a\rb", "b"},
               {"a\n", "<null>"}, {"abc", "<null>"}};
  for (const auto &c : lines) EXPECT_EQ(or_null(next_line(c.in)), c.out);
}

TEST(words, LineLengthAndLineBreakLength) {
  struct {
    const char *in;
    int line, line_break;
  } cases[] = {{"abc", 3, 0},     {"ab\rc", 2, 1},   {"ab\nc", 2, 1},  {"ab\r\nc", 2, 2},
               {"ab\n\rc", 2, 2}, {"ab\r\rc", 2, 1}, {"ab\n\nc", 2, 1}, {"\r\n", 0, 2},
               {"", 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(line_length(c.in), c.line) << c.in;
    // The break is measured where the line ends: for "ab\r\nc" that is offset 2, its length is 2,
    // and the next line starts at offset 4.
    EXPECT_EQ(line_break_length(c.in + c.line), c.line_break) << c.in;
  }
  EXPECT_EQ(line_length(nullptr), 0);
  EXPECT_EQ(line_break_length(nullptr), 0);
}

TEST(words, CountArgs) {
  EXPECT_EQ(count_args(""), 1);
  EXPECT_EQ(count_args("a b"), 2);
  EXPECT_EQ(count_args("  a  b\tc\n"), 3);
  EXPECT_EQ(count_args(nullptr), 0);
}

TEST(words, NullTextsAreReported) {
  notify_capture_clear();
  EXPECT_EQ(next_arg(nullptr), nullptr);
  EXPECT_EQ(last_arg(nullptr), nullptr);
  EXPECT_EQ(next_arg_eol(nullptr), nullptr);
  EXPECT_EQ(next_line(nullptr), nullptr);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].text, "Error in next_arg(), NULL pointer passed in.");
  EXPECT_EQ(log[1].text, "Error in last_arg(), NULL pointer passed in.");
  EXPECT_EQ(log[2].text, "Error in next_arg_eol(), NULL pointer passed in.");
  EXPECT_EQ(log[3].text, "Error in next_line(), NULL pointer passed in.");
  for (const auto &e : log) {
    EXPECT_EQ(e.level, NOTIFY_SANITY);
    EXPECT_EQ(e.module_id, NOTIFY_MODULE_VESK_CORE);
  }
}

// Only the first words are compared. Case is ignored for ASCII letters but not for the bytes c4
// and e4, a carriage return counts as part of the word, and a word of 400 characters is refused
// even against itself.
TEST(words, SameWordTable) {
  std::string long_word(400, 'x');
  struct {
    const char *a, *b;
    int result;
  } cases[] = {{"Quit now", "quit", 1},   {"quit", "quitter", 0}, {"look", "LOOK at", 1},
               {"look\t", "look", 1},     {"look", "looks", 0},   {"", "", 1},
               {"a", "", 0},              {"\xc4", "\xe4", 0},    {"look\r", "look", 0},
               {long_word.c_str(), long_word.c_str(), 0},        {nullptr, "x", 0}};
  for (const auto &c : cases) EXPECT_EQ(same_word(c.a, c.b), c.result) << or_null(c.a) << "|" << c.b;
}

// The result is the number of matched characters, or 0. The minimum is waived when the whole word
// is given: "n" against "n" with minimum 2 gives 1. An empty abbreviation fails even with minimum
// 0.
TEST(words, AbbreviationTable) {
  struct {
    const char *abbreviation, *word;
    int minimum, result;
  } cases[] = {
      {"n", "north", 2, 0},    {"no", "north", 2, 2},  {"n", "n", 2, 1},      {"nort", "north", 2, 4},
      {"nox", "north", 2, 0},  {"NO", "north", 2, 2},  {"north", "north", 2, 5},
      {"norths", "north", 2, 0}, {"n", "n south", 2, 1}, {"no rth", "north", 2, 2},
      {"", "north", 0, 0},     {"n", "", 0, 0},        {"s", "north", 0, 0},  {"n", "north", 0, 1},
      {"//q", "//quit", 3, 3}, {"//", "//quit", 3, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(abbrev_match_min(c.abbreviation, c.word, c.minimum), c.result)
        << c.abbreviation << "|" << c.word << "|" << c.minimum;
  EXPECT_EQ(abbrev_match("nor", "north"), 3);
  EXPECT_EQ(abbrev_match("nox", "north"), 0);
  EXPECT_EQ(abbrev_match(nullptr, "north"), 0);
}

TEST(words, ListsTable) {
  EXPECT_EQ(word_in_list("exit", "quit exit"), 1);
  EXPECT_EQ(word_in_list("EXIT now", "quit exit"), 1);
  EXPECT_EQ(word_in_list("ex", "quit exit"), 0);
  EXPECT_EQ(word_in_list(nullptr, "quit"), 0);
  EXPECT_EQ(abbrev_in_list_min("ex", "quit exit", 2), 1);
  EXPECT_EQ(abbrev_in_list_min("e", "quit exit", 2), 0);
  EXPECT_EQ(abbrevs_all_in_list_min("qu ex", "quit exit", 2), 1);
  EXPECT_EQ(abbrevs_all_in_list_min("qu x", "quit exit", 1), 0);
  EXPECT_EQ(any_word_in_list("go quit", "quit exit"), 1);
  EXPECT_EQ(any_word_in_list("go home", "quit exit"), 0);
  EXPECT_EQ(all_words_in_list("quit exit", "quit exit"), 1);
  EXPECT_EQ(all_words_in_list("quit home", "quit exit"), 0);
}

TEST(number_parse, IntTable) {
  struct {
    const char *text;
    int ok, value;
  } cases[] = {{"+12abc", 1, 12}, {"-", 0, 0},           {"x1", 0, 0},  {"-42", 1, -42},
               {" 5", 0, 0},      {"2147483647", 1, INT_MAX}, {"-2147483648", 1, INT_MIN},
               {"2147483648", 0, 0}, {"4294967297", 0, 0}, {"-2147483649", 0, 0},
               {"99999999999999999999999", 0, 0}, {"", 0, 0}};
  for (const auto &c : cases) {
    // 777 shows that a refused text leaves the target untouched. Among the refused is 4294967297,
    // which is 2^32 + 1 and would become 1 if cut to 32 bits.
    int v = 777;
    EXPECT_EQ(parse_int(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 777) << c.text;
  }
  EXPECT_EQ(parse_int(nullptr, nullptr), 0);
  EXPECT_EQ(parse_int("3", nullptr), 1);
}

TEST(number_parse, WordAndDoubleTable) {
  int v = 0;
  EXPECT_EQ(parse_int_word("12 x", &v), 1);
  EXPECT_EQ(v, 12);
  // The word forms refuse text directly after the number, where parse_int reads "+12abc" as 12.
  EXPECT_EQ(parse_int_word("12x", &v), 0);
  EXPECT_EQ(parse_int_word("4294967297", &v), 0);
  double d = 0;
  EXPECT_EQ(parse_double("3.5abc", &d), 1);
  EXPECT_DOUBLE_EQ(d, 3.5);
  EXPECT_EQ(parse_double("abc", &d), 0);
  EXPECT_EQ(parse_double_word("2.25\tx", &d), 1);
  EXPECT_DOUBLE_EQ(d, 2.25);
  EXPECT_EQ(parse_double_word("2.25x", &d), 0);
}

TEST(text_copy, SafeStrcpy) {
  notify_capture_clear();
  // Eight bytes hold seven characters and the terminator, so ten digits are cut to "0123456" with
  // result 0, while seven digits fit exactly and return 1.
  char dest[8];
  EXPECT_EQ(safe_strcpy(dest, "0123456789", 8), 0);
  EXPECT_STREQ(dest, "0123456");
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Error in safe_strcpy(), overflow of dest, size 8. String was: ->0123456789<-");
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
  EXPECT_EQ(safe_strcpy(dest, "0123456", 8), 1);
  EXPECT_STREQ(dest, "0123456");
  notify_capture_clear();
  EXPECT_EQ(safe_strcpy(nullptr, "a", 8), 0);
  EXPECT_EQ(safe_strcpy(dest, "a", 0), 0);
  // A null source still empties dest, so the earlier "0123456" does not linger after the failure.
  EXPECT_EQ(safe_strcpy(dest, nullptr, 8), 0);
  EXPECT_STREQ(dest, "");
  log = notify_captured();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "Error in safe_strcpy(), NULL dest.");
  EXPECT_EQ(log[1].text, "Error in safe_strcpy(), dest too short.");
  EXPECT_EQ(log[2].text, "Error in safe_strcpy(), NULL src.");
}

TEST(text_copy, Ownership) {
  char *t = safe_strdup("abc");
  EXPECT_STREQ(t, "abc");
  replace_string(&t, "xyz");
  EXPECT_STREQ(t, "xyz");
  replace_string(&t, nullptr);
  EXPECT_EQ(t, nullptr);
  // t is already null here, so these two calls cover a null string and a null address.
  free_and_null(&t);
  free_and_null(nullptr);
  EXPECT_EQ(safe_strdup(nullptr), nullptr);
}

}  // namespace
