// Image, themed and flashable buttons: the mouse state machine and its events, the rendered
// looks, labels cut to fit, and flash sequences (also when the button dies mid-flash).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/button.h"
#include "toolkit/button_theme.h"
#include "toolkit/flash_timer.h"
#include "toolkit/flashable_button.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"
#include "toolkit/theme_codes.h"

namespace {

// Drives buttons with hand-made mouse events and hand-ticked timers, so results depend on neither
// a real pointer nor elapsed time. The fixture builds one button in a frame under the grey theme;
// tests feed it events, then read its state, the count of button events that reached the frame, or
// pixels rendered into a bitmap. Expected colours come from the theme's colour table or from bevel
// arithmetic repeated here. The theme is shared by the whole process, so the fixture saves it
// first and restores it last.
constexpr int BUTTON_ID = 4711;

// Packs a colour as 0xRRGGBB, the form GetPixelRGB results are compared in: {100, 100, 100}
// becomes 0x646464.
long rgb(const vesk_rgb &c) { return (long(c.red) << 16) | (long(c.green) << 8) | c.blue; }

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_theme = get_button_theme().code;
    set_button_theme_color(VESK_THEME_GREY);
    top = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(300, 200));
    // Command events propagate from a child window to its parent, so the frame sees the button's
    // events without the button knowing about the test.
    top->Bind(wxEVT_BUTTON, [this](wxCommandEvent &e) {
      events++;
      last_source = e.GetEventObject();
    }, BUTTON_ID);
    button = new newbie_flashable_button(top, BUTTON_ID);
    button->set_position_and_size(10, 10, 80, 24);
  }
  void TearDown() override {
    // Destroying the frame also destroys its child button, so the button is not deleted here. A
    // frame's deletion is deferred, hence the pump before the theme is restored.
    top->Destroy();
    pump_gui_events();
    set_button_theme_color(saved_theme);
  }
  // Delivers a mouse event as the platform would and lets posted events through.
  void mouse(wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(button);
    event.SetId(button->GetId());
    // A real press event reports its button as held down, so the flag is set along with the event
    // type.
    if (type == wxEVT_RIGHT_DOWN) event.SetRightDown(true);
    if (type == wxEVT_LEFT_DOWN) event.SetLeftDown(true);
    button->GetEventHandler()->ProcessEvent(event);
    pump_gui_events();
    wxTheApp->ProcessPendingEvents();
  }
  vesk_bitmap look() {
    // Same size as the button in SetUp; pixel checks such as (79, 23) for the bottom-right corner
    // rely on it.
    vesk_bitmap b(80, 24);
    button->render(b);
    return b;
  }

  wxFrame *top = nullptr;
  newbie_flashable_button *button = nullptr;
  int events = 0;
  wxObject *last_source = nullptr;
  int saved_theme = 0;
};

// The event comes with the press, not the release. Leaving while pressed returns the button to
// normal without a second event.
TEST_F(Buttons, PushButtonFiresOnPressAndLeavingReleases) {
  mouse(wxEVT_ENTER_WINDOW);
  EXPECT_EQ(button->get_hover(), 1);
  mouse(wxEVT_LEFT_DOWN);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(last_source, button);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_PRESSED);
  mouse(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_NORMAL);
  EXPECT_EQ(button->get_hover(), 0);
  EXPECT_EQ(events, 1);

  // A double-click arrives in place of the second press: one event only.
  events = 0;
  for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP}) mouse(t);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_NORMAL);
  // Other buttons do nothing to a push button.
  mouse(wxEVT_RIGHT_DOWN);
  mouse(wxEVT_MIDDLE_DOWN);
  EXPECT_EQ(events, 1);
}

// In toggle mode release and leave keep the pressed state; only the next press flips it back. The
// right button counts as a press here, unlike on a push button.
TEST_F(Buttons, ToggleButtonFlipsOnEveryPress) {
  button->set_toggle_mode(1);
  mouse(wxEVT_LEFT_DOWN);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_PRESSED);
  mouse(wxEVT_LEFT_UP);
  mouse(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_PRESSED);
  mouse(wxEVT_RIGHT_DOWN);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_NORMAL);
  EXPECT_EQ(events, 2);
}

TEST_F(Buttons, DisabledButtonIgnoresTheMouse) {
  button->set_enabled(0);
  mouse(wxEVT_ENTER_WINDOW);
  mouse(wxEVT_LEFT_DOWN);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(button->get_hover(), 0);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_DISABLED);
  button->set_enabled(1);
  EXPECT_EQ(button->get_state(), vesk_image_button::STATE_NORMAL);
  // The enter event was dropped while disabled, so enabling must not bring up a hover look.
  EXPECT_EQ(button->get_hover(), 0);
}

TEST_F(Buttons, LooksComeFromTheTheme) {
  const vesk_rgb *c = get_button_theme().colors;
  struct look_case {
    const char *name;
    std::vector<wxEventType> events;
    int lit;
    long face;
    long top_row;  // pixel (5, 0): bevel light or hover frame
  };
  // Light bevel is 1.5 times the channel plus 48, capped at 255: 100 gives 396 / 2 = 198, while
  // 200 gives 696, over 511, and so 255.
  auto light = [](const vesk_rgb &f) {
    auto l = [](int v) { return 3 * v + 96 > 511 ? 255 : (3 * v + 96) / 2; };
    return rgb(vesk_rgb(l(f.red), l(f.green), l(f.blue)));
  };
  auto dark = [](const vesk_rgb &f) { return rgb(vesk_rgb(f.red / 2, f.green / 2, f.blue / 2)); };
  const std::vector<look_case> cases = {
      {"lit", {}, 1, rgb(c[1]), light(c[1])},
      {"unlit", {}, 0, rgb(c[6]), light(c[6])},
      {"lit hover", {wxEVT_ENTER_WINDOW}, 1, rgb(c[4]), rgb(c[3])},
      {"unlit hover", {wxEVT_ENTER_WINDOW}, 0, rgb(c[9]), rgb(c[8])},
      {"pressed", {wxEVT_LEFT_DOWN}, 1, rgb(c[12]), dark(c[12])},
      {"pressed hover", {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN}, 1, rgb(c[12]), rgb(c[11])},
  };
  for (const auto &k : cases) {
    button->set_enabled(1);
    button->set_lit(k.lit);
    // All cases share one button, so leaving first clears the hover and pressed state left by the
    // case before.
    mouse(wxEVT_LEAVE_WINDOW);
    for (wxEventType t : k.events) mouse(t);
    vesk_bitmap b = look();
    // (4, 4) lies inside the two-pixel border and shows the face; (5, 0) lies on the outermost
    // row, clear of the corner.
    EXPECT_EQ(b.GetPixelRGB(4, 4), k.face) << k.name;
    EXPECT_EQ(b.GetPixelRGB(5, 0), k.top_row) << k.name;
  }
  button->set_enabled(0);
  vesk_bitmap b = look();
  EXPECT_EQ(b.GetPixelRGB(4, 4), rgb(c[19]));
  EXPECT_EQ(b.GetPixelRGB(0, 0), rgb(c[19]));  // the corner keeps the face colour
  EXPECT_EQ(b.GetPixelRGB(79, 23), dark(c[19]));
}

TEST_F(Buttons, ThemeChangeRendersTheLooksAgain) {
  set_button_theme_color(VESK_THEME_RED);
  // The button was created under grey, so this holds only if rendering follows the current theme.
  EXPECT_EQ(look().GetPixelRGB(4, 4), rgb(find_button_theme(VESK_THEME_RED)->colors[1]));
}

TEST_F(Buttons, BevelShades) {
  struct bevel_case {
    vesk_rgb face;
    long light, dark;
  };
  // Covers the capped, middle and black ends of the shade formula: 200 gives 255 and 100, 100
  // gives 198 and 50, 0 gives 48 and 0.
  const std::vector<bevel_case> cases = {{{200, 200, 200}, 0xFFFFFF, 0x646464},
                                         {{100, 100, 100}, 0xC6C6C6, 0x323232},
                                         {{0, 0, 0}, 0x303030, 0}};
  for (const auto &k : cases) {
    vesk_bitmap raised(10, 8), sunken(10, 8);
    vesk_image_button::fill_with_bevel(raised, k.face, vesk_image_button::BEVEL_RAISED);
    vesk_image_button::fill_with_bevel(sunken, k.face, vesk_image_button::BEVEL_SUNKEN);
    EXPECT_EQ(raised.GetPixelRGB(0, 0), rgb(k.face));
    EXPECT_EQ(raised.GetPixelRGB(1, 1), k.light);
    EXPECT_EQ(raised.GetPixelRGB(9, 7), k.dark);
    // (8, 6) is one pixel in from the corner (9, 7), which shows that the bevel is two pixels
    // thick.
    EXPECT_EQ(raised.GetPixelRGB(8, 6), k.dark);
    EXPECT_EQ(raised.GetPixelRGB(4, 4), rgb(k.face));
    EXPECT_EQ(sunken.GetPixelRGB(1, 1), k.dark);
    EXPECT_EQ(sunken.GetPixelRGB(9, 7), k.light);
  }
}

TEST_F(Buttons, LabelsFitTheWidth) {
  const vesk_font &font = get_button_font();
  int w = 0;
  font.get_glyph_size('W', &w, nullptr);
  ASSERT_GT(w, 0);
  struct fit_case {
    const char *text;
    int width;
    int expected;
  };
  // Neighbouring glyphs are one pixel apart, so three need 3 * w + 2 and one pixel less fits only
  // two. The result never drops below 1, even for empty text or a width of 1. The \x01 character
  // counts towards the length but needs no room beyond the gaps.
  const std::vector<fit_case> cases = {
      {"", 100, 1},          {"WWWWWWWWWW", 3 * w + 2, 3}, {"WWWWWWWWWW", 3 * w + 1, 2},
      {"W", 1, 1},           {"WW", w, 1},                 {"WWW", 100 * w, 3},
      {"W\x01W", 2 * w + 2, 3},
  };
  for (const auto &k : cases)
    EXPECT_EQ(vesk_image_button::fit_label_length(font, k.text, k.width), k.expected)
        << k.text << " in " << k.width;
  const std::string long_text(300, 'i');
  // The width is practically unlimited here, so 254 is the cap on the length itself.
  EXPECT_EQ(vesk_image_button::fit_label_length(font, long_text.c_str(), 1 << 30), 254);

  button->set_label(std::string(450, 'x').c_str());
  EXPECT_EQ(std::string(button->get_label()).size(), 399u);
  button->set_label(nullptr);
  EXPECT_STREQ(button->get_label(), "");
}

TEST_F(Buttons, LabelIsCentredInTheLabelColour) {
  button->set_label("W");
  vesk_bitmap b = look();
  const vesk_rgb *c = get_button_theme().colors;
  int w = 0, h = 0;
  get_button_font().get_glyph_size('W', &w, &h);
  // The label's pixels lie in the glyph's box at the centre, and only there.
  const int x0 = 80 / 2 - w / 2, y0 = 24 / 2 - h / 2;
  int inside = 0, outside = 0;
  // Skips the two-pixel bevel on every side, so any pixel that differs from the face belongs to
  // the label.
  for (int y = 2; y < 22; y++)
    for (int x = 2; x < 78; x++) {
      if (b.GetPixelRGB(x, y) == rgb(c[1])) continue;
      if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h)
        inside++;
      else
        outside++;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(Buttons, FlashAlternatesAndEnds) {
  vesk_gui_timer_stats before;
  gui_timer_get_stats(&before);
  button->start_flashing();
  std::vector<int> states;
  // A flash lasts 20 ticks: states 1 and 2 alternate through tick 19, and tick 20 returns to 0.
  // The 21st shows that it stays there.
  for (int i = 0; i < 21; i++) {
    gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
    states.push_back(button->get_flash_state());
  }
  std::vector<int> expected;
  for (int i = 1; i <= 19; i++) expected.push_back(i % 2 ? 1 : 2);
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(states, expected);
  EXPECT_EQ(button->running_flashes(), 0);
  vesk_bitmap b(80, 24);
  button->render(b);
  EXPECT_NE(b.GetPixelRGB(5, 0), 0xFFFFFF);
}

TEST_F(Buttons, FramesShowWhiteThenBlack) {
  button->start_flashing();
  gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
  EXPECT_EQ(look().GetPixelRGB(5, 0), 0xFFFFFF);
  // The white frame leaves the corner pixel black.
  EXPECT_EQ(look().GetPixelRGB(0, 0), 0);
  gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
  EXPECT_EQ(look().GetPixelRGB(5, 0), 0);
  EXPECT_EQ(look().GetPixelRGB(79, 5), 0);
}

TEST_F(Buttons, ButtonDestroyedMidFlashIsNeverCalledAgain) {
  button->start_flashing();
  // A second start while one flash is running adds another instead of replacing it, so two timers
  // hold on to the button when it dies.
  button->start_flashing();
  gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
  gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
  EXPECT_EQ(button->running_flashes(), 2);
  delete button;
  button = nullptr;
  // Under the address sanitizer any call into the dead button would fail here.
  for (int i = 0; i < 25; i++) gui_timer_tick_all(VESK_FLASH_PERIOD_MS);
  vesk_gui_timer_stats stats;
  gui_timer_get_stats(&stats);
  EXPECT_EQ(stats.deleted, 0);
  EXPECT_EQ(stats.running, 0);
}

TEST(FlashTimer, CountsAndParity) {
  struct record {
    std::vector<int> even;
    std::vector<int> last;
  } r;
  // The lambda captures nothing and gets the record through the context pointer, so the record
  // must outlive the timer.
  vesk_gui_timer *timer = create_flash_timer(
      [](void *context, vesk_gui_timer *t) {
        auto *rec = static_cast<record *>(context);
        rec->even.push_back(flash_timer_even_tick(t));
        rec->last.push_back(flash_timer_last_tick(t));
      },
      &r);
  EXPECT_EQ(timer->repeat_count, 20);
  EXPECT_EQ(timer->period_ms, 200);
  // Ticks of 100 ms against a 200 ms period: 20 calls take 40 ticks, and the other 20 would expose
  // a call too many.
  for (int i = 0; i < 60; i++) gui_timer_tick_all(100);
  // Stops the test on a wrong count, since the checks below index up to 19.
  ASSERT_EQ(r.even.size(), 20u);
  // Counting starts at zero, so the first call is an even one.
  EXPECT_EQ(r.even[0], 1);
  EXPECT_EQ(r.even[1], 0);
  EXPECT_EQ(r.last[18], 0);
  EXPECT_EQ(r.last[19], 1);
  gui_timer_free(timer);
  gui_timer_tick_all(100);
}

}  // namespace
