// Background and button themes: their colours, which one is current, what is broadcast, and the
// background patterns.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <set>
#include <string>
#include <vector>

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

}  // namespace
