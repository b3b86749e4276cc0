// The automap display (title bar, frame, flash, animation timer) and the automap frame, on the
// test display.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

#include "panels/automap/automap_display.h"
#include "panels/automap/automap_frame.h"
#include "panels/automap/automap_host.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "tests/panels/automap/automap_test_host.h"
#include "tests/support/test_deadline.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/bitmap.h"
#include "toolkit/button_theme.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"

namespace {

long rgb(const vesk_rgb &c) { return (long(c.red) << 16) | (long(c.green) << 8) | c.blue; }

class AutomapDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk_automap_set_host(&host);
    top = new wxFrame(nullptr, wxID_ANY, "automap display", wxPoint(20, 20), wxSize(400, 400));
    // A second child: a frame's only child would be stretched over its whole client area.
    new wxWindow(top, wxID_ANY, wxPoint(390, 390), wxSize(5, 5));
    display = new vesk_automap_display(top, wxID_ANY, "main automap");
    top->Show();
    pump_gui_events();
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
    vesk_automap_set_host(nullptr);
  }

  // The display's picture as its next paint makes it.
  vesk_bitmap &painted() {
    display->render(display->get_backing());
    return display->get_backing();
  }
  // Whether the title bar shows text pixels that are grey (white text) or reddish (combat).
  bool title_has(bool reddish) {
    vesk_bitmap &b = painted();
    for (int y = 2; y < 20; y++)
      for (int x = 2; x < b.GetWidth() - 2; x++) {
        long c = b.GetPixelRGB(x, y);
        int r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        if (reddish ? r > g + 40 : (r == g && g == bl && r > 100)) return true;
      }
    return false;
  }
  // Leftmost title pixel that is not black.
  int title_left() {
    vesk_bitmap &b = painted();
    for (int x = 1; x < b.GetWidth() - 1; x++)
      for (int y = 2; y < 20; y++)
        if (b.GetPixelRGB(x, y) != 0) return x;
    return -1;
  }

  automap_test_host host;
  wxFrame *top = nullptr;
  vesk_automap_display *display = nullptr;
};

TEST_F(AutomapDisplay, SizeFollowsTheScale) {
  EXPECT_EQ(display->renderer.GetName(), "main automap renderer");
  EXPECT_EQ(display->get_width(), 18 * 9 + 3 + 2);
  display->increase_scale();
  EXPECT_EQ(display->get_width(), 203);
  EXPECT_EQ(display->get_height(), 224);
  EXPECT_EQ(display->renderer.GetPosition(), wxPoint(1, 22));
  EXPECT_EQ(display->renderer.GetSize(), wxSize(201, 201));
  display->set_scale(7);
  EXPECT_EQ(display->get_width(), 18 * 7 + 3 + 2);
  display->decrease_scale();
  EXPECT_EQ(display->renderer.scale, 5);
  EXPECT_EQ(host.stored.back(), 5);
}

TEST_F(AutomapDisplay, TitleByLoginAndCombat) {
  // Logged out: "  Map  " centred, the area name is not shown.
  display->set_area_name("Old Town");
  const int centred = title_left();
  EXPECT_GT(centred, 20);
  host.logged_in_flag = 1;
  const int name_left = title_left();
  EXPECT_GE(name_left, 4);
  EXPECT_LT(name_left, 10);
  EXPECT_TRUE(title_has(false));
  EXPECT_FALSE(title_has(true));
  display->enter_combat();
  EXPECT_TRUE(title_has(true));
  EXPECT_FALSE(title_has(false));
  display->leave_combat();
  EXPECT_EQ(title_left(), name_left);
  // The server's UTF-8 is drawn as the client reads it, never byte by byte.
  display->set_area_name("Gr\xc3\xbcne Au\x01");
  EXPECT_STREQ(display->area_name.data(), "Gruene Au");
  display->set_area_name(nullptr);
  EXPECT_STREQ(display->area_name.data(), "(null)");
  display->reset();
  EXPECT_STREQ(display->area_name.data(), "");
  EXPECT_EQ(display->in_combat, 0);
}

TEST_F(AutomapDisplay, FrameFlashesTwentyTimesAndEndsInTheThemeColour) {
  const long theme = rgb(get_button_theme().colors[0]);
  EXPECT_EQ(painted().GetPixelRGB(5, 0), theme);
  EXPECT_EQ(painted().GetPixelRGB(0, 0), 0);  // black corners
  display->start_flashing();
  std::vector<int> states;
  std::vector<long> edges;
  for (int i = 0; i < 20; i++) {
    gui_timer_tick_all(200);
    states.push_back(display->flash_state);
    edges.push_back(painted().GetPixelRGB(5, 21));
  }
  std::vector<int> expected;
  for (int i = 0; i < 19; i++) expected.push_back(i % 2 == 0 ? 1 : 2);
  expected.push_back(0);
  EXPECT_EQ(states, expected);
  EXPECT_EQ(edges[0], 0xFFFFFF);
  EXPECT_EQ(edges[1], 0);
  EXPECT_EQ(edges[19], theme);
}

TEST_F(AutomapDisplay, AnimationTimerDrivesTheScroll) {
  host.logged_in_flag = 1;
  std::string text = automap_sample_map('A', 0);
  display->renderer.submit_socket_data(text.data(), static_cast<int>(text.size()));
  ASSERT_EQ(display->renderer.offset_y, 18);
  int ticks = 0;
  while (display->renderer.animating && ticks < 100) {
    gui_timer_tick_all(20);
    ticks++;
  }
  EXPECT_EQ(display->renderer.offset_y, 0);
  EXPECT_EQ(ticks, 6);  // 18 pixels, 3 a tick at scale 9, and the tick that finds the queue empty
}

// The animation timer runs while the map animates and stops once it is at rest, so that an idle
// tick steps nothing; a new map, a wall bump and a scale change each start it again, and it steps
// the animation from the next tick to its end as a timer left running did.
TEST_F(AutomapDisplay, AnimationTimerRunsOnlyWhileTheMapAnimates) {
  host.logged_in_flag = 1;
  for (int i = 0; i < 3; i++) gui_timer_tick_all(20);
  EXPECT_TRUE(display->animation_timer->finished) << "running with nothing to animate";
  struct start_case {
    const char *what;
    std::function<void()> start;
    int steps;  // ticks until at rest, the one that finds the queue empty included
  };
  const std::string map = automap_sample_map('A', 0);
  const start_case cases[] = {
      {"a map", [&] { display->renderer.submit_socket_data(map.data(), int(map.size())); }, 6},
      {"a wall bump", [&] { EXPECT_TRUE(display->renderer.start_wall_bump(2)); }, 2},
      {"a scale change", [&] { display->increase_scale(); }, 1},
  };
  for (const start_case &c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    EXPECT_FALSE(display->animation_timer->finished);
    int ticks = 0;
    while (display->renderer.animating && ticks < 100) {
      gui_timer_tick_all(20);
      ticks++;
    }
    EXPECT_EQ(ticks, c.steps);
    EXPECT_EQ(display->renderer.offset_x, 0);
    EXPECT_EQ(display->renderer.offset_y, 0);
    gui_timer_tick_all(20);
    EXPECT_TRUE(display->animation_timer->finished);
  }
}

TEST_F(AutomapDisplay, ClosingTheFrameSwitchesTheAutomapOff) {
  auto *frame = new vesk_automap_frame(top, wxID_ANY, "Quellmoor Map");
  EXPECT_EQ(frame->GetTitle(), "Quellmoor Map");
  EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
  EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
  display->Reparent(frame);
  frame->SetClientSize(display->get_width(), display->get_height());
  frame->Show();
  // The display maps the frame in its own time, and a map that arrives after the close marks the
  // hidden frame shown again: the close waits for the map, as a player's click would.
  ASSERT_NE(run_while_pumping("timeout 10 xdotool search --sync --onlyvisible --name '^Quellmoor Map$'"), "");
  pump_gui_events();
  frame->Close();
  pump_gui_events();
  EXPECT_EQ(host.closed, 1);
  EXPECT_FALSE(frame->IsShown());
  display->Reparent(top);
  frame->Destroy();
}

TEST_F(AutomapDisplay, FocusGoesBackToTheCommandLine) {
  top->Raise();
  display->renderer.SetFocus();
  for (test_deadline limit; host.focus_transfers == 0 && !limit.passed();) {
    pump_gui_events();
    wxMilliSleep(5);
  }
  EXPECT_GE(host.focus_transfers, 1);
}

}  // namespace
