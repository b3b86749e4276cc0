/*
 * Feeds coded text to the interpreter and checks what comes out at its three ends: the view, the
 * line hook and the log writers. The recording view stores a colour beside every character, so a
 * test can tell when a colour change took effect. Colour state and unfinished sequences carry over
 * between calls on one interpreter, so tests that compare separate runs build a fresh pair for
 * each. The palette is global, and the fixture resets it around every test.
 */
#include "toolkit/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/ansi_log_export.h"
#include "toolkit/ansi_palette.h"
#include "toolkit/text_store.h"

namespace {

// A view that keeps what it was given: the text (with the colour it was shown in) and the
// lines that reached the hook.
class recording_view : public vesk_ansi_view {
 public:
  void view_append_text(const char *text) override {
    // One colour is pushed per character, so shown and colors stay the same length and share an
    // index.
    for (const char *p = text; *p; p++) {
      shown.push_back(*p);
      colors.push_back(text_color);
    }
  }
  void view_set_colors(const vesk_rgb &text, const vesk_rgb &bg) override {
    text_color = text;
    background = bg;
    color_sets++;
  }
  void view_clear_text() override {
    shown.clear();
    colors.clear();
    clears++;
  }
  int view_visible_rows() override { return rows; }
  void view_scroll_to_end() override { scrolled++; }
  int view_has_line_hook() override { return hooked; }
  void view_line_hook(const char *line) override { hook_lines.push_back(line); }

  std::string shown;
  std::vector<vesk_rgb> colors;
  vesk_rgb text_color;
  vesk_rgb background;
  int color_sets = 0;
  int clears = 0;
  int rows = 10;
  int scrolled = 0;
  int hooked = 1;
  std::vector<std::string> hook_lines;
};

vesk_rgb rgb(uint32_t c) { return vesk_rgb_from_u32(c); }

struct Ansi : ::testing::Test {
  void SetUp() override { set_ansi_palette(0); }
  void TearDown() override { set_ansi_palette(0); }
  void ansi(const std::string &s) { a.display_ansi_text(s.data(), static_cast<int>(s.size())); }
  void tilde(const std::string &s) { a.display_tilde_text(s.data(), static_cast<int>(s.size())); }
  std::string text_log() { return log_of(write_text_log); }
  std::string html_log() { return log_of(write_html_log); }
  // What one of the log writers puts in a file, read back from memory.
  std::string log_of(void (*write)(vesk_ansi_interpreter &, FILE *)) {
    // The stream sets buf and size, which are dependable only after the fclose; the buffer is then
    // the caller's to free.
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    write(a, f);
    fclose(f);
    std::string out(buf, size);
    free(buf);
    return out;
  }
  // The view comes before the interpreter, which is built with its address and destroyed first.
  recording_view v;
  vesk_ansi_interpreter a{&v};
};

// The "cB" case shows that escape c pushes old text away with newlines: the A stays in shown,
// where a cleared view would have lost it. In the case after it, the carriage return, 0x01 and
// 0x7f vanish, the tab stays and byte 0xe9 becomes a dot.
TEST_F(Ansi, ColourCodes) {
  struct {
    const char *input;
    const char *shown;
    uint32_t color;  // of the last character shown
  } cases[] = {
      {"\x1b[1m\x1b[31mX", "X", 0xff5555},
      {"\x1b[1;31mX", "31mX", 0xa0a0a0},  // several parameters: the ';' ends the sequence
      {"\x1b[32mX", "X", 0x00aa00},
      {"\x1b[2m\x1b[34mX", "X", 0x000088},
      {"\x1b[1m\x1b[0mX", "X", 0xa0a0a0},
      {"\x1b[33m\x1b[22mX", "X", 0xaa8800},
      {"\x1b[40mX", "X", 0xa0a0a0},  // unsupported: state unchanged
      {"A\x1b" "cB", "A\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nB", 0xa0a0a0},
      {"a\rb\x01\x7f\tc\xe9", "ab\tc.", 0xa0a0a0},
      {"\x1b[99999999999999999999999999mX", "X", 0xa0a0a0},  // saturates, no overflow
  };
  for (const auto &c : cases) {
    recording_view view;
    vesk_ansi_interpreter in(&view);
    in.display_ansi_text(c.input, static_cast<int>(strlen(c.input)));
    EXPECT_EQ(view.shown, c.shown) << c.input;
    // Calling back() on an empty vector is undefined, so an empty result has to stop the test
    // here.
    ASSERT_FALSE(view.colors.empty());
    EXPECT_EQ(view.colors.back(), rgb(c.color)) << c.input;
  }
}

TEST_F(Ansi, SplitAtEveryPositionEqualsOneWrite) {
  const std::string input =
      "\x1b[1m\x1b[31mRed\x1b[0m plain \x1b[36mcyan\n\x1b[2mdim\x1b[7mrev\x1b[22m\xe9\t|"
      "\x1b[1;2mbad\x1b" "cafter\x1b[5mblink\n";
  recording_view whole_view;
  vesk_ansi_interpreter whole(&whole_view);
  whole.display_ansi_text(input.data(), static_cast<int>(input.size()));
  // Both ends are included, so one of the two calls gets length 0. Cut 1 leaves a lone escape for
  // the next call to finish, and cut 3 leaves "\x1b[1" without its m.
  for (size_t cut = 0; cut <= input.size(); cut++) {
    recording_view view;
    vesk_ansi_interpreter split(&view);
    split.display_ansi_text(input.data(), static_cast<int>(cut));
    split.display_ansi_text(input.data() + cut, static_cast<int>(input.size() - cut));
    ASSERT_EQ(view.shown, whole_view.shown) << "cut at " << cut;
    // Equal sizes must hold before the loop indexes both vectors.
    ASSERT_EQ(view.colors.size(), whole_view.colors.size());
    for (size_t i = 0; i < view.colors.size(); i++)
      ASSERT_EQ(view.colors[i], whole_view.colors[i]) << "cut at " << cut << " char " << i;
    ASSERT_EQ(view.background, whole_view.background);
  }
}

TEST_F(Ansi, EscapeAtEndOfOneCallThenColourInTheNext) {
  ansi("x\x1b");
  ansi("[32mgreen");
  EXPECT_EQ(v.shown, "xgreen");
  EXPECT_EQ(v.colors.back(), rgb(0x00aa00));
}

// Reverse is seen as one background for the whole view, not per character. Code 22 ends it, just
// as it ends brightness, but it keeps the colour: in ColourCodes, yellow followed by 22 is still
// yellow.
TEST_F(Ansi, ReverseGreysTheWholeBackground) {
  ansi("\x1b[7mX");
  EXPECT_EQ(v.background, vesk_color_dark_grey);
  ansi("\x1b[22mY");
  EXPECT_EQ(v.background, vesk_color_black);
}

TEST_F(Ansi, TildeCodes) {
  // A doubled tilde shows as one, the unknown ~Q is shown as written, and the known codes vanish.
  // The last colour belongs to the newline, which is recorded like any other character.
  tilde("~Rred ~~ ~Qx~O~Hbright\n");
  EXPECT_EQ(v.shown, "red ~ ~Qxbright\n");
  EXPECT_EQ(v.colors[0], rgb(0xaa0000));
  EXPECT_EQ(v.colors.back(), rgb(0xffffff));
}

TEST_F(Ansi, PaletteSwitchAppliesFromTheNextChange) {
  ansi("\x1b[31mA");
  set_ansi_palette(1);
  // B keeps the old red because the view still holds the colour set before the switch; only the
  // code for C looks up the new table, giving 00b300 in place of 00aa00.
  ansi("B\x1b[32mC");
  EXPECT_EQ(v.colors[0], rgb(0xaa0000));
  EXPECT_EQ(v.colors[1], rgb(0xaa0000));
  EXPECT_EQ(v.colors[2], rgb(0x00b300));
  // Each table by type, as the settings map them.
  struct {
    int type;
    uint32_t bright_red, white;
  } tables[] = {{0, 0xff5555, 0xa0a0a0}, {1, 0xff0000, 0x808080}, {2, 0xff0000, 0xffffff},
                {3, 0xff8080, 0xcccccc}, {7, 0xff5555, 0xa0a0a0}};
  for (const auto &t : tables) {
    // Type 7 has no table of its own and gives the same values as type 0. Within a colour, offset
    // 1 is the normal shade and offset 2 the bright one.
    set_ansi_palette(t.type);
    EXPECT_EQ(current_ansi_palette->colors[VESK_ANSI_RED + 2], t.bright_red) << t.type;
    EXPECT_EQ(current_ansi_palette->colors[VESK_ANSI_WHITE + 1], t.white) << t.type;
  }
}

TEST_F(Ansi, LineHookGetsCompleteLinesAndFlush) {
  ansi("one\ntw");
  ansi("o\nthr");
  // Lines arrive without their newline, and "tw" from the first call is joined to "o" from the
  // second. The unfinished "thr" is held back until the flush.
  EXPECT_EQ(v.hook_lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(a.has_pending_line());
  a.flush_line_hook();
  EXPECT_EQ(v.hook_lines.back(), "thr");
  EXPECT_FALSE(a.has_pending_line());
}

TEST_F(Ansi, SuspendClearResumeLeavesTheLastLine) {
  ansi("before\n");
  a.suspend_updates();
  ansi("one\ntwo\nthree\n");
  EXPECT_EQ(v.shown, "before\n");
  // Clearing while suspended drops the three held lines as well as "before", so the replay has
  // only "last" to show. The single scroll is counted over the whole test.
  a.clear_all();
  ansi("last\n");
  a.resume_updates();
  EXPECT_EQ(v.shown, "last\n");
  EXPECT_EQ(v.scrolled, 1);
}

TEST_F(Ansi, SuspendResumeReplaysInColour) {
  ansi("a\n");
  a.suspend_updates();
  // The trailing green code colours no text. The replay must therefore draw "red" in its recorded
  // colour, not in the current one, and then hand the view the green.
  ansi("\x1b[31mred\x1b[32m");
  EXPECT_EQ(v.shown, "a\n");
  a.resume_updates();
  EXPECT_EQ(v.shown, "a\nred");
  EXPECT_EQ(v.colors.back(), rgb(0xaa0000));
  // The view is left in the current colour for what comes next.
  EXPECT_EQ(v.text_color, rgb(0x00aa00));
}

TEST_F(Ansi, LongRunIsRecordedWhole) {
  std::string big(14000, 'q');
  big += "\n";
  ansi(big);
  // Nothing is written between the two calls, so the pair must neither lose nor repeat any of the
  // 14001 characters.
  a.suspend_updates();
  a.resume_updates();
  EXPECT_EQ(text_log(), big);
  EXPECT_EQ(v.shown, big);
}

TEST_F(Ansi, TextLogIsTheFilteredText) {
  ansi("\x1b[31mred\x1b[0m a\tb\r\xe9\n");
  // The log holds what the view would show: no colour codes, no carriage return, and a dot for
  // byte 0xe9.
  EXPECT_EQ(text_log(), "red a\tb.\n");
}

TEST_F(Ansi, HtmlLog) {
  // Three colour runs should give three spans: bred, white and dcyan. The markup characters in the
  // first must come out as entities, and the final newline falls inside the last span.
  ansi("\x1b[1m\x1b[31m<a&b>\x1b[0m plain\x1b[2m\x1b[36mdim\xe9\n");
  const std::string html = html_log();
  const std::string head =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
      "<title>Quellmoor Logfile - ";
  // The comparison stops inside the title, whose remaining text is left unchecked; the next search
  // picks up at the closing tag.
  EXPECT_EQ(html.substr(0, head.size()), head);
  EXPECT_NE(html.find("</title>\n<meta http-equiv=\"Content-Type\" "
                      "content=\"text/html;charset=utf-8\" >\n<style type=\"text/css\">\n"
                      "body     {background-color:#000000}\n.dwhite  {color:606060}\n"
                      ".white   {color:a0a0a0}\n"),
            std::string::npos);
  EXPECT_NE(html.find(".bred    {color:ff5555}\n"), std::string::npos);
  EXPECT_NE(html.find(".dyellow {color:774000}\n"), std::string::npos);
  EXPECT_NE(html.find(".bpurple {color:ff40ff}\n</style>\n</head>\n<body><pre><tt>\n"
                      "<span class=\"bred\">&lt;a&amp;b&gt;</span>"
                      "<span class=\"white\"> plain</span><span class=\"dcyan\">dim.\n</span>"
                      "\n</tt></pre></body>\n</html>\n"),
            std::string::npos);
  char cls[16];
  // A colour that is not known yields the word "bogus" as its class name, not a null pointer.
  EXPECT_STREQ(render_get_html_color('9', 0, cls, sizeof cls), "bogus");
  EXPECT_STREQ(render_get_html_color(0, 4, cls, sizeof cls), "bwhite");
}

}  // namespace
