/*
 * Tests how the text store breaks appended text into display lines, and how it scrolls, clears,
 * measures and copies them. With characters of one fixed width, expected breaks can be worked out
 * by counting columns. Most tests go through setup(), which gives widths, client width and
 * wrapping before text is appended, and compare layout()'s one-string picture of the lines.
 */
#include "toolkit/text_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every printable character 10 pixels wide, so widths read as columns x 10.
struct fixed_widths {
  // Codes outside 32 to 126, such as tab and carriage return, keep width 0.
  int w[256] = {};
  fixed_widths(int wide = 10) {
    for (int c = 32; c < 127; c++) w[c] = wide;
  }
};

void setup(vesk_text_store &s, int width, int wrap = 1) {
  s.set_char_widths(fixed_widths().w);
  s.set_client_width(width);
  s.set_word_wrap(wrap);
}


// The line texts with hard breaks marked by "|".
std::string layout(const vesk_text_store &s) {
  std::string out;
  // last_line is an index, so the loop includes it. Text ending in a line feed leaves an empty
  // open line after it, which is why "abc\n" reads "abc|/".
  for (int i = 0; i <= s.last_line; i++) {
    std::string t;
    s.line_text(i, t);
    out += t;
    const vesk_textctrl_render_line *l = s.get_line(i);
    out += l->hard_newline ? "|" : "/";
  }
  return out;
}

struct wrap_case {
  const char *name;
  std::vector<const char *> appends;
  int width;
  int wrap;
  const char *expected;  // "/" soft end, "|" hard end
};

TEST(TextStore, LayoutTable) {
  // A line has to stay narrower than the client width. At 90, "aaa bbb " takes 80 pixels and fits;
  // at 80 the same eight characters reach the width, so the break falls back to the blank after
  // "aaa". Tabs fill up to the next multiple of eight columns.
  const std::vector<wrap_case> cases = {
      {"leading line feeds of the first text dropped", {"\n\nabc"}, 1000, 1, "abc/"},
      {"later line feeds kept", {"x", "\n\nabc"}, 1000, 1, "x||abc/"},
      {"tab at column 3 is five blanks", {"abc\tZ"}, 1000, 1, "abc     Z/"},
      {"tab at column 8 is eight blanks", {"abcdefgh\tZ"}, 1000, 1, "abcdefgh        Z/"},
      {"tab column carries across appends", {"ab", "c\tZ"}, 1000, 1, "abc     Z/"},
      {"CR continues the display line", {"abc\rdef\n"}, 1000, 1, "abc\rdef|/"},
      {"words break after the last blank that fits", {"aaa bbb ccc\n"}, 90, 1,
       "aaa bbb /ccc|/"},
      {"a line holds less than the width", {"aaa bbb ccc\n"}, 80, 1, "aaa /bbb ccc|/"},
      {"a long word breaks before the character reaching the width", {"abcdefghij\n"}, 50, 1,
       "abcd/efgh/ij|/"},
      {"first character alone reaching the width is not broken", {"abc\n"}, 5, 1, "abc|/"},
      {"no wrap keeps one line", {"aaa bbb ccc ddd eee\n"}, 50, 0, "aaa bbb ccc ddd eee|/"},
      {"break crosses chunks of several appends", {"aa ", "bb ", "cc\n"}, 70, 1,
       "aa bb /cc|/"},
      {"empty lines", {"a\n\n\nb"}, 1000, 1, "a|||b/"},
  };
  for (const wrap_case &c : cases) {
    vesk_text_store s;
    setup(s, c.width, c.wrap);
    for (const char *t : c.appends) s.append_text(t);
    EXPECT_EQ(layout(s), c.expected) << c.name;
  }
}

TEST(TextStore, SourceLinesCountCrAndLf) {
  vesk_text_store s;
  setup(s, 1000);
  s.append_text("abc\rdef\n");
  // The carriage return and the line feed both count as source lines, but only the line feed
  // starts a new display line.
  EXPECT_EQ(s.source_line_count(), 2);
  EXPECT_EQ(s.last_line, 1);
}

TEST(TextStore, RewrapEqualsFreshAppendAtEveryWidth) {
  const char *text[] = {"You see a \tsmall room. ", "The walls are made of old stone\n",
                        "and a long_word_without_any_blanks_at_all_in_it follows here.\n",
                        "\n", "short\n", "a b c d e f g h i j k l m n o p\n", "tail"};
  // The widths start below one character's 10 pixels and mostly fall between multiples of 10, so
  // breaks are tried at uneven limits too.
  for (int width = 5; width <= 400; width += 7) {
    vesk_text_store fresh;
    setup(fresh, width);
    vesk_text_store wrapped;
    setup(wrapped, 1000);
    for (const char *t : text) {
      fresh.append_text(t);
      wrapped.append_text(t);
    }
    // The new width must be set before rewrap_all(), which lays the lines out again by it.
    wrapped.set_client_width(width);
    wrapped.rewrap_all();
    EXPECT_EQ(layout(wrapped), layout(fresh)) << "width " << width;
    EXPECT_EQ(wrapped.bottom_line, wrapped.last_line);
  }
}

TEST(TextStore, LongLineWithoutBreakKeepsEveryByte) {
  // More than the collection buffer in one call: nothing is dropped.
  vesk_text_store s;
  setup(s, 1000000, 0);
  std::string big(20003, 'x');
  big += "\tend";
  s.append_text(big.c_str());
  std::string line;
  s.line_text(0, line);
  // 20003 is three columns past a multiple of eight, so the tab gives five blanks, followed by the
  // three letters of "end".
  EXPECT_EQ(line.size(), 20003u + 5u + 3u);
  EXPECT_EQ(line.substr(20000), "xxx     end");
}

TEST(TextStore, ScrollLockKeepsBottomLine) {
  vesk_text_store s;
  setup(s, 1000);
  s.append_text("a\nb\n");
  EXPECT_EQ(s.bottom_line, 2);
  s.scroll_locked = 1;
  s.append_text("c\nd\n");
  EXPECT_EQ(s.bottom_line, 2);
  EXPECT_EQ(s.last_line, 4);
  s.rewrap_all();
  // Rewrapping while still locked puts bottom_line at 0, neither keeping the old 2 nor following
  // last_line to 4.
  EXPECT_EQ(s.bottom_line, 0);
}

TEST(TextStore, ClearStartsOver) {
  vesk_text_store s;
  setup(s, 1000);
  s.append_text("a\nb\n");
  s.clear_text();
  EXPECT_EQ(s.last_line, 0);
  EXPECT_EQ(s.chunks_in_use(), 0);
  // After clearing, the next append counts as the first text again, so its leading line feed is
  // dropped; otherwise the layout would be "|z/".
  s.append_text("\nz");
  EXPECT_EQ(layout(s), "z/");
}

TEST(TextStore, OffsetsAndCopy) {
  vesk_text_store s;
  setup(s, 60);
  s.append_text("aaa bbb\nccc\n");  // "aaa " / "bbb" | "ccc" |
  ASSERT_EQ(layout(s), "aaa /bbb|ccc|/");
  EXPECT_EQ(s.offset_at_x(0, -5), 0);
  // The first character still owns x = 10, its right edge; the second begins at 11.
  EXPECT_EQ(s.offset_at_x(0, 10), 0);
  EXPECT_EQ(s.offset_at_x(0, 11), 1);
  // Right of the line's end: its length, nothing read past it.
  EXPECT_EQ(s.offset_at_x(1, 5000), 3);
  EXPECT_EQ(s.offset_at_x(3, 10), 0);
  std::string out;
  // Wrapped lines join without a break; a hard line end gives a line feed.
  ASSERT_TRUE(s.copy_range(0, 1, 2, 1, out));
  EXPECT_EQ(out, "aa bbb\ncc");
  out.clear();
  ASSERT_TRUE(s.copy_range(1, 1, 1, 1, out));
  EXPECT_EQ(out, "b");
  out.clear();
  EXPECT_FALSE(s.copy_range(2, 0, 9, 0, out));
  EXPECT_EQ(out, "");
}

}  // namespace
