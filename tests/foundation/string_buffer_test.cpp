/*
 * Checks the bounded text buffer, both with a capacity chosen at construction and in its fixed
 * form: what appends and edits leave in it, and what it reports once it is full. Nothing is
 * reported at the append itself; the notice comes when the text is cleared, replaced or destroyed.
 * The overflow tests therefore let go of the text before they read the log. That log is shared, so
 * the fixture empties it before each test.
 */
#include "foundation/string_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/library_notify.h"
#include "tests/support/notify_capture.h"

namespace {

const char *const kOverflowPrefix = "String Buffer overflow, first few chars were ->";

class string_buffer_test : public ::testing::Test {
 protected:
  void SetUp() override { notify_capture_clear(); }
};

// Capacity counts characters without the closing zero: 4 holds "abcd", and "ef" is dropped.
TEST_F(string_buffer_test, CutAppendReportsOnClear) {
  vesk_string_buffer b(4);
  b.append("abcdef");
  EXPECT_STREQ(b.data(), "abcd");
  EXPECT_EQ(b.length(), 4);
  EXPECT_TRUE(notify_captured().empty());
  b.clear();
  EXPECT_EQ(b.length(), 0);
  EXPECT_STREQ(b.data(), "");
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(kOverflowPrefix) + "abcd<-");
  EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
}

// Three characters in a capacity of three lose nothing and are reported all the same. The notice
// comes from set, which replaces the full text; the "x" left at the closing brace fills one of
// three places and adds no second entry.
TEST_F(string_buffer_test, ExactlyFullCountsAsOverflow) {
  {
    vesk_string_buffer b(3);
    b.append("abc");
    b.set("x");
  }
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(kOverflowPrefix) + "abc<-");
}

TEST_F(string_buffer_test, NoOverflowWarningSuppressesReport) {
  vesk_string_buffer b(4);
  b.set_no_overflow_warning(1);
  b.append("abcdef");
  b.clear();
  EXPECT_TRUE(notify_captured().empty());
}

// Only 100 of the 150 characters are quoted. The tab and the byte 200 are not printable and appear
// as dots in their places.
TEST_F(string_buffer_test, ReportQuotesFirstHundredPrintable) {
  vesk_string_buffer b(150);
  std::string text(150, 'x');
  text[0] = '\t';
  text[5] = static_cast<char>(200);
  b.append(text.c_str());
  b.clear();
  std::string expected = std::string(100, 'x');
  expected[0] = '.';
  expected[5] = '.';
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, kOverflowPrefix + expected + "<-");
}

// The inner scope makes the destructor run before the log is read. The quoted text shows that the
// report is made while the characters still exist.
TEST_F(string_buffer_test, FixedStringReportsOwnTextAtEndNotDead) {
  const char *seen = nullptr;
  {
    vesk_fixed_string f;
    f.append(std::string(7000, 'q').c_str());
    EXPECT_EQ(f.length(), vesk_fixed_string::CAPACITY);
    seen = f.data();
    (void)seen;
  }
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, kOverflowPrefix + std::string(100, 'q') + "<-");
}

TEST_F(string_buffer_test, NullAppendsNullMarker) {
  vesk_fixed_string f;
  f.append(nullptr);
  EXPECT_STREQ(f.data(), "(null)");
}

// INT_MIN has no positive counterpart in an int, so simply negating it before taking digits would
// overflow.
TEST_F(string_buffer_test, AppendIntTable) {
  struct {
    int value;
    const char *text;
  } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto &c : cases) {
    vesk_fixed_string f;
    f.append_int(c.value);
    EXPECT_STREQ(f.data(), c.text) << c.value;
  }
}

// The result counts the characters added, without the line feed. Null adds nothing here, whereas
// append writes a marker for it.
TEST_F(string_buffer_test, AppendLineStopsAtLineFeed) {
  vesk_fixed_string f;
  EXPECT_EQ(f.append_line("one\ntwo"), 3);
  EXPECT_STREQ(f.data(), "one");
  EXPECT_EQ(f.append_line(nullptr), 0);
}

// A doubled tilde becomes one, a tilde with another character vanishes together with it, and a
// lone tilde at the end is dropped. "a~~b~rc~" thus leaves the four characters "a~bc".
TEST_F(string_buffer_test, TildeCodes) {
  vesk_fixed_string f;
  EXPECT_EQ(f.append_without_tilde_codes("a~~b~rc~"), 4);
  EXPECT_STREQ(f.data(), "a~bc");
  vesk_fixed_string g("x~~y~zw~");
  EXPECT_EQ(g.strip_tilde_codes(), 4);
  EXPECT_STREQ(g.data(), "x~yw");
}

TEST_F(string_buffer_test, AppendCollapsed) {
  vesk_fixed_string f;
  f.append_collapsed("  a \t b\n ");
  EXPECT_STREQ(f.data(), "a b");
}

// A carriage return is not trimmed, so "ab\r " loses only its space. Removing more characters than
// there are empties the buffer.
TEST_F(string_buffer_test, TrimAndRemoveLeading) {
  vesk_fixed_string f("ab \t\n");
  f.trim_trailing_whitespace();
  EXPECT_STREQ(f.data(), "ab");
  vesk_fixed_string r("ab\r ");
  r.trim_trailing_whitespace();
  EXPECT_STREQ(r.data(), "ab\r");
  vesk_fixed_string g("hello");
  g.remove_leading(0);
  EXPECT_STREQ(g.data(), "hello");
  g.remove_leading(2);
  EXPECT_STREQ(g.data(), "llo");
  g.remove_leading(9);
  EXPECT_STREQ(g.data(), "");
}

// Blanks at the end go first, then the word, then the blanks before it: "ab  cd  " becomes "ab". A
// single word leaves nothing.
TEST_F(string_buffer_test, RemoveLastWordTable) {
  struct {
    const char *in, *out;
  } cases[] = {{"ab cd", "ab"}, {"ab  cd  ", "ab"}, {"ab", ""}, {"ab ", ""}, {"  ab", ""}, {"", ""},
               {"a\tb c", "a\tb"}};
  for (const auto &c : cases) {
    vesk_fixed_string f(c.in);
    f.remove_last_word();
    EXPECT_STREQ(f.data(), c.out) << "'" << c.in << "'";
  }
}

// The text keeps its length: "~r" turns into two spaces, but of "~1" only the tilde is blanked.
TEST_F(string_buffer_test, BlankPunctuation) {
  vesk_fixed_string f("a!b.c~rd~1e\"f~");
  f.blank_punctuation();
  EXPECT_STREQ(f.data(), "a b c  d 1e f ");
}

TEST_F(string_buffer_test, AppendRule) {
  struct {
    int style, n;
    const char *out;
  } cases[] = {{1, 5, "====="}, {2, 5, "=-=-="}, {3, 4, "----"}, {2, 0, ""}, {1, -2, ""}};
  for (const auto &c : cases) {
    vesk_fixed_string f;
    f.append_rule(c.style, c.n);
    EXPECT_STREQ(f.data(), c.out);
  }
}

// Assignment enlarges a buffer that is too small, from 2 to 10, but leaves a larger one at 20.
TEST_F(string_buffer_test, CopyAndAssign) {
  vesk_string_buffer a("hello", 10);
  vesk_string_buffer b(a);
  EXPECT_STREQ(b.data(), "hello");
  EXPECT_EQ(b.capacity(), 10);
  vesk_string_buffer c(2);
  c = a;
  EXPECT_EQ(c.capacity(), 10);
  EXPECT_STREQ(c.data(), "hello");
  vesk_string_buffer d(20);
  d = a;
  EXPECT_EQ(d.capacity(), 20);
  EXPECT_STREQ(d.data(), "hello");
  // Assigning through a second name is still self-assignment, which must not drop the text before
  // copying it.
  vesk_string_buffer &same = d;
  d = same;
  EXPECT_STREQ(d.data(), "hello");
}

}  // namespace
