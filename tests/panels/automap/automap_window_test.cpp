// The automap's map window on the test display, driven like a player drives it: the pointer
// and clicks come from xdotool, the pixels are read back from a screenshot of the screen.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "panels/automap/automap_host.h"
#include "panels/automap/automap_renderer.h"
#include "panels/automap/automap_terrain_colors.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "tests/panels/automap/automap_test_host.h"
#include "tests/support/test_deadline.h"
#include "tests/toolkit/wx_test_environment.h"

namespace {

// Output of a shell command (the test tools only; nothing here takes outside input).
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

// The colour of one screen pixel as 0xRRGGBB, from a screenshot of the root window.
long screen_pixel(const wxPoint &at) {
  std::string text = run("import -window root -crop 1x1+" + std::to_string(at.x) + "+" +
                         std::to_string(at.y) + " -depth 8 txt:- 2>/dev/null");
  size_t pixel = text.find("0,0:");
  size_t hash = pixel == std::string::npos ? pixel : text.find('#', pixel);
  if (hash == std::string::npos || hash + 7 > text.size()) return -1;
  return std::stol(text.substr(hash + 1, 6), nullptr, 16);
}

bool pump_until(const std::function<bool()> &done, int ms = kTestWaitLimitMs) {
  for (test_deadline limit(ms); !limit.passed();) {
    pump_gui_events();
    if (done()) return true;
    wxMilliSleep(5);
  }
  return done();
}

class AutomapWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    host.logged_in_flag = 1;
    vesk_automap_set_host(&host);
    vesk_automap_set_terrain_table({{0xC83232, 0, 0, 0}, {0x32C832, 0, 0, 0}});
    top = new wxFrame(nullptr, wxID_ANY, "automap", wxPoint(40, 40), wxSize(300, 300),
                      wxBORDER_NONE);
    renderer = new vesk_automap_renderer(top, wxID_ANY, "test renderer");
    const int v = renderer->view_size;
    renderer->set_position_and_size(0, 0, v, v);
    top->Show();
    ASSERT_TRUE(pump_until([&] { return renderer->IsShownOnScreen(); }));
    std::string text = automap_sample_map('X', 0);
    renderer->submit_socket_data(text.data(), static_cast<int>(text.size()));
    while (renderer->animation_tick()) {
    }
    renderer->refresh();
    pump_gui_events();
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
    vesk_automap_set_host(nullptr);
    vesk_automap_set_terrain_table(std::vector<vesk_terrain_color>{});
    run("xdotool mousemove 1200 1000");
  }

  wxPoint on_screen(int x, int y) { return renderer->ClientToScreen(wxPoint(x, y)); }
  void click(int x, int y) {
    wxPoint p = on_screen(x, y);
    run("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
        " click 1");
  }
  void move(int x, int y) {
    wxPoint p = on_screen(x, y);
    run("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
  }

  automap_test_host host;
  wxFrame *top = nullptr;
  vesk_automap_renderer *renderer = nullptr;
};

TEST_F(AutomapWindow, ShowsTheTerrainAndTheMarker) {
  const int s = renderer->scale, h = renderer->view_size / 2;
  // The marker's top point, cyan against the player room's (200, 50, 50).
  EXPECT_TRUE(pump_until([&] { return screen_pixel(on_screen(h, h - s / 2)) == 0x00FFFF; }))
      << std::hex << screen_pixel(on_screen(h, h - s / 2));
  // The player's room cell in the terrain colour, off the marker (a pixel may carry texture).
  int red = 0;
  for (int k = 0; k < 4; k++) red += screen_pixel(on_screen(h - s / 2 + k, h - s / 2)) == 0xC83232;
  EXPECT_GE(red, 3);
}

TEST_F(AutomapWindow, ClicksSendMovementCommands) {
  const int v = renderer->view_size;
  click(v / 2, v / 2);        // the player's own room: nothing
  click(v - 3, v - 3);        // lower-right corner: down
  click(v - 3, 3);            // upper-right corner: up
  click(v / 2, 5);            // above the centre: north
  ASSERT_TRUE(pump_until([&] { return host.commands.size() >= 3; }));
  EXPECT_EQ(host.commands, (std::vector<std::string>{"down", "up", "north"}));
}

TEST_F(AutomapWindow, CompassOnlyWhileThePointerIsOver) {
  const int v = renderer->view_size;
  move(v / 2 + 30, v / 2);
  ASSERT_TRUE(pump_until([&] { return renderer->mouse_inside == 1; }));
  EXPECT_TRUE(pump_until([&] { return renderer->hover_code == 1; }));
  run("xdotool mousemove --sync 1200 1000");
  EXPECT_TRUE(pump_until([&] { return renderer->mouse_inside == 0; }));
}

TEST_F(AutomapWindow, LoggedOutTheMapIsBlackAndDeaf) {
  host.logged_in_flag = 0;
  renderer->repaint_map();
  renderer->refresh();
  const int h = renderer->view_size / 2, s = renderer->scale;
  EXPECT_TRUE(pump_until([&] { return screen_pixel(on_screen(h, h - s / 2)) == 0; }));
  click(renderer->view_size - 3, renderer->view_size - 3);
  // Nothing may arrive: give the click time to be delivered, then look.
  pump_until([] { return false; }, 300);
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(renderer->mouse_inside, 0);
}

TEST_F(AutomapWindow, WallBumpPlaysThroughTheHostOnlyAtRest) {
  EXPECT_EQ(renderer->start_wall_bump(1), 1);
  EXPECT_EQ(host.bumps, 1);
  EXPECT_EQ(renderer->start_wall_bump(1), 0);  // still moving
  EXPECT_EQ(host.bumps, 1);
  // The scale is stored with the host on every change.
  renderer->increase_scale();
  EXPECT_EQ(host.stored.back(), renderer->scale);
}

}  // namespace
