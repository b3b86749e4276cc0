// Background and button themes: their colours, which one is current, what is broadcast, and the
// background patterns, drawn whole or an area at a time.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/random_generator.h"
#include "tests/support/log_capture.h"
#include "tests/toolkit/bitmap_pixels.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/background_theme.h"
#include "toolkit/bitmap.h"
#include "toolkit/button_theme.h"
#include "toolkit/embedded_window.h"
#include "toolkit/pixel_access.h"
#include "toolkit/theme_codes.h"

namespace {

struct theme_counter : vesk_embedded_window {
  explicit theme_counter(wxWindow *parent) : vesk_embedded_window(parent, wxID_ANY) {}
  void geometry_changed(bool) override {}
  void render(vesk_bitmap &) override {}
  void button_theme_changed() override { themes++; }
  int themes = 0;
};

class Themes : public ::testing::Test {
 protected:
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "themes");
    counter = new theme_counter(top);
    saved_button = get_button_theme().code;
    saved_background = get_background_theme().code;
    saved_pattern = get_background_theme().pattern;
  }
  void TearDown() override {
    set_button_theme_color(saved_button);
    set_background_theme_color(saved_background);
    set_background_style(saved_pattern);
    top->Destroy();
    pump_gui_events();
  }
  wxFrame *top = nullptr;
  theme_counter *counter = nullptr;
  int saved_button = 0, saved_background = 0, saved_pattern = 0;
};

struct button_colour_case {
  int code;
  int role;
  vesk_rgb expected;
};

TEST_F(Themes, ButtonThemeColoursByCodeAndRole) {
  const std::vector<button_colour_case> cases = {
      {VESK_THEME_RED, 0, {192, 0, 0}},        {VESK_THEME_BROWN, 1, {80, 48, 32}},
      {VESK_THEME_YELLOW, 3, {192, 192, 0}},   {VESK_THEME_YGREEN, 8, {192, 255, 0}},
      {VESK_THEME_GREEN, 11, {32, 64, 32}},    {VESK_THEME_CYAN, 16, {0, 144, 192}},
      {VESK_THEME_BLUE, 2, {255, 255, 0}},     {VESK_THEME_BLUE, 13, {192, 192, 192}},
      {VESK_THEME_PURPLE, 17, {32, 0, 32}},    {VESK_THEME_GREY, 12, {32, 32, 32}},
      {VESK_THEME_GREY, 14, {48, 48, 48}},     {VESK_THEME_GREY, 20, {96, 96, 96}},
      {VESK_THEME_CYAN, 0, {48, 144, 192}},    {VESK_THEME_YGREEN, 1, {72, 96, 0}},
  };
  for (const auto &c : cases) {
    const vesk_button_theme *theme = find_button_theme(c.code);
    ASSERT_NE(theme, nullptr) << c.code;
    EXPECT_EQ(theme->colors[c.role], c.expected) << c.code << " role " << c.role;
  }
  for (int t = 0; t < VESK_THEME_COUNT; t++)
    EXPECT_EQ(find_button_theme(vesk_theme_codes[t])->name, vesk_theme_names[t]);
}

TEST_F(Themes, ButtonThemeChangesBroadcastOnlyWhenTheThemeChanges) {
  set_button_theme_color(VESK_THEME_GREY);
  counter->themes = 0;
  set_button_theme_color(VESK_THEME_GREY);
  EXPECT_EQ(counter->themes, 0);
  set_button_theme_color(VESK_THEME_GREEN);
  EXPECT_EQ(counter->themes, 1);
  EXPECT_EQ(get_button_theme().code, VESK_THEME_GREEN);
  // An unknown code selects grey, which was not current: one broadcast.
  debug_level = 2;
  {
    log_capture log;
    set_button_theme_color(37);
    EXPECT_NE(log.text().find("Error in set_button_theme_color() - null theme for index 37.\n"),
              std::string::npos)
        << log.text();
  }
  debug_level = 1;
  EXPECT_EQ(get_button_theme().code, VESK_THEME_GREY);
  EXPECT_EQ(counter->themes, 2);
  set_button_theme_color(37);
  EXPECT_EQ(counter->themes, 2);
}

TEST_F(Themes, BackgroundThemeCarriesThePattern) {
  struct shade_case {
    int code;
    vesk_rgb bright, middle, dark;
  };
  const std::vector<shade_case> cases = {
      {VESK_THEME_RED, {80, 0, 0}, {56, 0, 0}, {32, 0, 0}},
      {VESK_THEME_BROWN, {80, 32, 16}, {56, 24, 16}, {32, 16, 8}},
      {VESK_THEME_CYAN, {0, 56, 80}, {0, 40, 64}, {0, 24, 48}},
      {VESK_THEME_BLUE, {0, 0, 96}, {0, 0, 64}, {0, 0, 32}},
      {VESK_THEME_GREY, {64, 64, 64}, {32, 32, 32}, {16, 16, 16}},
  };
  set_background_style(VESK_PATTERN_MAZE2);
  for (const auto &c : cases) {
    set_background_theme_color(c.code);
    const vesk_background_theme &t = get_background_theme();
    EXPECT_EQ(t.code, c.code);
    EXPECT_EQ(t.bright, c.bright) << c.code;
    EXPECT_EQ(t.middle, c.middle) << c.code;
    EXPECT_EQ(t.dark, c.dark) << c.code;
    EXPECT_EQ(t.pattern, VESK_PATTERN_MAZE2);
  }
  set_background_theme_color(37);
  EXPECT_EQ(get_background_theme().code, VESK_THEME_BLUE);
  EXPECT_EQ(get_background_theme().pattern, VESK_PATTERN_MAZE2);
  EXPECT_EQ(counter->themes, 0);
}

TEST_F(Themes, PatternsUseTheirColoursAndRepeat) {
  set_background_theme_color(VESK_THEME_CYAN);
  const vesk_background_theme &t = get_background_theme();
  struct pattern_case {
    int pattern;
    std::set<long> colours;  // exactly the colours the picture holds
  };
  const std::vector<pattern_case> cases = {
      {VESK_PATTERN_NONE, {0}},
      {9, {0}},
      {VESK_PATTERN_SOLID, {rgb(t.dark)}},
      {VESK_PATTERN_MAZE1, {0, rgb(t.middle)}},
      {VESK_PATTERN_MAZE2, {0, rgb(t.middle), rgb(t.bright)}},
      {VESK_PATTERN_MAZE3, {0, rgb(t.middle), rgb(t.bright)}},
      {VESK_PATTERN_BUBBLES, {0, rgb(t.dark), rgb(t.middle), rgb(t.bright)}},
  };
  for (const auto &c : cases) {
    set_background_style(c.pattern);
    vesk_bitmap first(203, 157), second(203, 157);
    first.Clear(vesk_color_red);
    get_background_theme().draw(first);
    get_background_theme().draw(second);
    const std::vector<long> a = pixels_of(first);
    EXPECT_EQ(a, pixels_of(second)) << c.pattern;
    EXPECT_EQ(std::set<long>(a.begin(), a.end()), c.colours) << c.pattern;
  }
}

// One row of each pattern as its rules give it, worked out here from those rules alone: a
// generator of the patterns' own kind, set back and mixed at every row; lines drawn end to end
// inclusive; discs of radius r covering the rows h with h * h <= floor(r * (r + 0.5)), each
// from x - half to x + half with half = (int) sqrt of what remains.
class pattern_row {
 public:
  pattern_row(int width, int height, int row) : w(width), h(height), y(row), pixels(size_t(width), 0) {}

  // Rows of maze cells every 5 pixels; r is the cell's random value.
  template <typename F>
  void for_each_maze_cell(F cell) {
    for (int cy = 0; cy < h; cy += 5) {
      Random random;
      random.restore_state();
      random.mix(uint32_t(cy));
      for (int cx = 0; cx < w; cx += 5) cell(cx, cy, random.next_uint32());
    }
  }
  // A straight line of 6 pixels from (x, y) in steps of (dx, dy), each -1, 0 or 1.
  void line(int x, int y, int dx, int dy, const vesk_rgb &c) {
    for (int t = 0; t <= 5; t++) plot(x + t * dx, y + t * dy, c);
  }
  void disc(int cx, int cy, int radius, const vesk_rgb &c) {
    const int dy = y - cy;
    const int d = int(std::floor(radius * (radius + 0.5)));
    if (dy * dy > d) return;
    const int half = int(std::sqrt(double(d - dy * dy)));
    for (int x = cx - half; x <= cx + half; x++) plot(x, y, c);
  }
  const std::vector<long> &row() const { return pixels; }

  int w, h, y;

 private:
  void plot(int x, int py, const vesk_rgb &c) {
    if (py == y && x >= 0 && x < w) pixels[size_t(x)] = rgb(c);
  }
  std::vector<long> pixels;
};

std::vector<long> maze_row(int pattern, const vesk_background_theme &t, int width, int height, int y) {
  pattern_row out(width, height, y);
  out.for_each_maze_cell([&](int x, int cy, uint32_t r) {
    if (pattern == VESK_PATTERN_MAZE3) {
      const vesk_rgb &c = (r & 2) ? t.middle : t.bright;
      if (r & 1)
        out.line(x, cy, 1, 1, c);
      else
        out.line(x + 5, cy, -1, 1, c);
      return;
    }
    const int ends[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // right, down, left, up
    const bool one_in_eight = ((r >> 2) & 7) == 0;
    out.line(x, cy, ends[r & 3][0], ends[r & 3][1], pattern == VESK_PATTERN_MAZE2 && one_in_eight ? t.bright : t.middle);
  });
  return out.row();
}

std::vector<long> bubbles_row(const vesk_background_theme &t, int width, int height, int y) {
  pattern_row out(width, height, y);
  const vesk_rgb *colours[4] = {&t.dark, &t.dark, &t.middle, &t.bright};
  const int last_x = (width + 15) / 16 * 16;
  for (int pass = 0; pass < 4; pass++) {
    uint32_t seed = 1097233u + 137u * uint32_t(pass);
    for (int band = 0; band < height; band += 16) {
      Random random;
      random.restore_state();
      random.mix(seed);
      seed += 128144u + 16u * uint32_t(pass);
      for (int x = -16; x != last_x; x += 16) {
        const uint32_t r1 = random.next_uint32(), r2 = random.next_uint32(), r3 = random.next_uint32();
        const int cx = x + int(r1 & 15), cy = band + int(r2 & 15), radius = int((r3 >> 2) & 3) + 2;
        out.disc(cx, cy, radius, *colours[pass]);
        out.disc(cx, cy, radius - 1, vesk_color_black);
      }
    }
  }
  return out.row();
}

std::vector<long> drawn_row(int width, int height, int y) {
  vesk_bitmap b(width, height);
  b.Clear(vesk_color_red);
  get_background_theme().draw(b);
  const std::vector<long> all = pixels_of(b);
  return std::vector<long>(all.begin() + size_t(y) * size_t(width), all.begin() + size_t(y + 1) * size_t(width));
}

int count_of(const std::vector<long> &row, const vesk_rgb &c) {
  int n = 0;
  for (long p : row) n += p == rgb(c);
  return n;
}

TEST_F(Themes, PatternsPaintTheRowsTheirRulesGive) {
  set_background_theme_color(VESK_THEME_PURPLE);
  const vesk_background_theme &t = get_background_theme();
  const int width = 203, height = 157;
  // Row 10 of a maze holds its own horizontal lines and the ends of the vertical ones from
  // rows 5 and 15, so a line in the wrong direction shows.
  for (int pattern : {VESK_PATTERN_MAZE1, VESK_PATTERN_MAZE2, VESK_PATTERN_MAZE3}) {
    const std::vector<long> expected = maze_row(pattern, t, width, height, 10);
    // The row tells the rules apart: both shades where the pattern has two.
    ASSERT_GT(count_of(expected, t.middle), 0) << pattern;
    if (pattern != VESK_PATTERN_MAZE1) {
      ASSERT_GT(count_of(expected, t.bright), 0) << pattern;
    }
    set_background_style(pattern);
    EXPECT_EQ(drawn_row(width, height, 10), expected) << pattern;
  }
  // Row 20 crosses the bubbles of two bands of cells.
  const std::vector<long> bubbles = bubbles_row(t, width, height, 20);
  ASSERT_GT(count_of(bubbles, t.dark) + count_of(bubbles, t.middle) + count_of(bubbles, t.bright), 0);
  set_background_style(VESK_PATTERN_BUBBLES);
  EXPECT_EQ(drawn_row(width, height, 20), bubbles);
}

TEST_F(Themes, SolidAndBlackFills) {
  set_background_theme_color(VESK_THEME_RED);
  vesk_bitmap b(5, 5);
  fill_background_solid(b);
  EXPECT_EQ(b.GetPixelRGB(4, 4), 0x200000);
  clear_background_black(b);
  EXPECT_EQ(b.GetPixelRGB(4, 4), 0);
  vesk_background_theme spare;
  spare.init("spare", 7);
  EXPECT_EQ(spare.code, 7);
  EXPECT_EQ(spare.name, "spare");
  EXPECT_EQ(spare.bright, vesk_rgb());
  spare.free_name();
  EXPECT_TRUE(spare.name.empty());
}

TEST_F(Themes, APatternDrawnAnAreaAtATimeIsTheWholePicture) {
  set_background_theme_color(VESK_THEME_GREEN);
  const int width = 301, height = 233;
  for (int pattern : {VESK_PATTERN_NONE, VESK_PATTERN_SOLID, VESK_PATTERN_MAZE1, VESK_PATTERN_MAZE2,
                      VESK_PATTERN_MAZE3, VESK_PATTERN_BUBBLES}) {
    set_background_style(pattern);
    vesk_bitmap whole(width, height);
    get_background_theme().draw(whole);
    // Areas of awkward sizes, lying across cells and bubbles, drawn from the bottom right up
    // (some reaching past the bitmap), over a bitmap that held something else.
    vesk_bitmap pieces(width, height);
    pieces.Clear(vesk_color_red);
    for (int y = height / 37 * 37; y >= 0; y -= 37)
      for (int x = width / 53 * 53; x >= 0; x -= 53) get_background_theme().draw(pieces, x, y, 53, 37);
    EXPECT_EQ(pixels_of(pieces), pixels_of(whole)) << pattern;
    // An area draws nothing outside itself.
    vesk_bitmap one(width, height);
    one.Clear(vesk_color_red);
    get_background_theme().draw(one, 100, 50, 60, 40);
    const std::vector<long> drawn = pixels_of(one), expected = pixels_of(whole);
    long wrong = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const size_t i = size_t(y) * width + x;
        const bool inside = x >= 100 && x < 160 && y >= 50 && y < 90;
        wrong += drawn[i] != (inside ? expected[i] : rgb(vesk_color_red));
      }
    EXPECT_EQ(wrong, 0) << pattern;
  }
}

}  // namespace
