// The status display, the status bar and the sky bar as windows: what they draw into their
// backing bitmaps for the server's values.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <climits>
#include <cstring>
#include <string>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/builtin_images.h"
#include "panels/panel_services.h"
#include "panels/sky_bar.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "tests/panels/panel_test_frame.h"
#include "tests/panels/recording_services.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/bitmap.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"

namespace {

vesk_rgb pixel(vesk_bitmap &b, int x, int y) {
  long c = b.GetPixelRGB(x, y);
  return vesk_rgb((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// Text pixels: glyph coverage blends, so full coverage of green comes out as (0, 254, 0).
int count_greenish(vesk_bitmap &b) {
  int n = 0;
  for (int y = 0; y < b.GetHeight(); y++)
    for (int x = 0; x < b.GetWidth(); x++) {
      vesk_rgb c = pixel(b, x, y);
      n += c.green >= 128 && c.red == 0 && c.blue == 0;
    }
  return n;
}


using StatusPanels = panel_test_frame;

TEST_F(StatusPanels, HitPointBarFillsWithItsColoursAndTicks) {
  auto *display = new vesk_status_display(top, wxID_ANY, "main status display");
  display->show_vitals = 1;
  display->edge_flags = 15;
  display->set_position_and_size(0, 0, 800, 21);
  EXPECT_EQ(display->set_vitals(150, 250, 10, 10, 10, 10), 1);
  EXPECT_EQ(display->set_vitals(150, 250, 10, 10, 10, 10), 0);
  vesk_bitmap &b = display->get_backing();
  display->render(b);
  const status_display_layout &l = display->layout;
  ASSERT_EQ(l.label_form, 0);
  const int fill = 150 * l.bar_width / 250;
  const int x = l.hp_x - 1, y = l.bars_y - 1;
  // Inside the fill: the fill colour; its top and bottom rows: the edge colour.
  EXPECT_EQ(pixel(b, x + fill / 2, y + 2), vesk_rgb(128, 0, 0));
  EXPECT_EQ(pixel(b, x + fill / 2, y + 1), vesk_rgb(255, 32, 32));
  EXPECT_EQ(pixel(b, x + fill / 2, y + l.bar_height), vesk_rgb(255, 32, 32));
  // The end of the fill is marked black, the empty part stays black but for the centre line.
  EXPECT_EQ(pixel(b, x + fill, y + 1), vesk_color_black);
  EXPECT_EQ(pixel(b, x + fill + 3, y + 1), vesk_color_black);
  EXPECT_EQ(pixel(b, x + fill + 3, y + l.bar_height / 2 + 1), vesk_color_white);
  // Ticks at 100 (passed: two coloured pixels) and 200 (ahead: a short white line).
  const int t100 = l.hp_x + l.bar_width * 100 / 250, t200 = l.hp_x + l.bar_width * 200 / 250;
  EXPECT_EQ(pixel(b, t100, l.bars_y - 1), vesk_rgb(255, 32, 32));
  EXPECT_EQ(pixel(b, t100, l.bars_y + l.bar_height + 1), vesk_rgb(128, 0, 0));
  EXPECT_EQ(pixel(b, t200, l.bars_y + l.bar_height / 2 - 1), vesk_color_white);
  EXPECT_EQ(pixel(b, t200, l.bars_y + l.bar_height / 2 + 1), vesk_color_white);
}

TEST_F(StatusPanels, HugeServerValuesDrawFullBarsWithoutTicks) {
  auto *display = new vesk_status_display(top, wxID_ANY, "main status display");
  display->show_vitals = 1;
  display->show_exp = 1;
  display->set_position_and_size(0, 0, 800, 21);
  display->set_vitals(INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX, 5, 0);
  const int exp[] = {INT_MAX, 300, 0, 500};
  EXPECT_EQ(display->set_exp_values(4, exp), 1);
  EXPECT_EQ(display->exp_values[0], INT_MAX);
  EXPECT_EQ(display->exp_values[2], 300);
  vesk_bitmap &b = display->get_backing();
  display->render(b);
  const status_display_layout &l = display->layout;
  // Full bars: the last fill column carries the edge colour, no black end mark.
  EXPECT_EQ(pixel(b, l.hp_x - 1 + l.bar_width, l.bars_y), vesk_rgb(255, 32, 32));
  EXPECT_EQ(pixel(b, l.move_x - 1 + l.bar_width, l.bars_y), vesk_rgb(255, 255, 64));
  // No white tick line crosses the filled hit-point bar's centre.
  EXPECT_EQ(pixel(b, l.hp_x + l.bar_width / 2, l.bars_y + l.bar_height / 2 - 1),
            vesk_rgb(128, 0, 0));
}

TEST_F(StatusPanels, ExperienceSortAndResetState) {
  auto *display = new vesk_status_display(top, wxID_ANY, "main status display");
  const int first[] = {300, 0, 500};
  EXPECT_EQ(display->set_exp_values(3, first), 1);
  EXPECT_EQ(display->exp_values[0], 500);
  EXPECT_EQ(display->exp_values[1], 300);
  EXPECT_EQ(display->set_exp_values(3, first), 1);  // compared before sorting
  const int sorted[] = {500, 300, 0};
  EXPECT_EQ(display->set_exp_values(3, sorted), 0);
  EXPECT_EQ(display->set_enemy("orc", 40), 1);
  EXPECT_EQ(display->set_enemy("orc", 40), 0);
  EXPECT_EQ(display->set_enemy("", 40), 0);
  EXPECT_STREQ(display->enemy_name.data(), "(no enemy)");
  EXPECT_EQ(display->enemy_percent, -1);
  display->reset();
  EXPECT_EQ(display->hp, -1);
  EXPECT_EQ(display->max_hp, 1);
  EXPECT_FALSE(display->IsShown());
}

TEST_F(StatusPanels, SkyAtDawnWithItsGlow) {
  vesk_sky_bar *sky = new vesk_sky_bar(top, wxID_ANY, "sky");
  for (sky_star &star : sky->stars) star.y_fraction = 0.99;  // every star below the panel
  sky->set_position_and_size(0, 0, 400, 19);
  sky->set_sky_state(1, 1, 0, 0, 405);
  EXPECT_EQ(sky->get_tooltip_text(), "The sky is clear.");
  vesk_bitmap &b = sky->get_backing();
  sky->render(b);
  const vesk_rgb sky_colour(51, 102, 153), glow(255, 127, 153);
  EXPECT_EQ(pixel(b, 200, 2), sky_colour);
  // The glow ramps column by column over W / 8 + 1 columns from the glow to the sky colour,
  // each column a step further (8.8 fixed point, the span one column wider).
  const int span = 400 / 8 + 2;
  const int glow_c[3] = {glow.red, glow.green, glow.blue};
  const int sky_c[3] = {sky_colour.red, sky_colour.green, sky_colour.blue};
  for (int k = 1; k <= 400 / 8; k++) {  // column 0 carries the white side line
    int expect[3];
    for (int c = 0; c < 3; c++) {
      int step = ((sky_c[c] - glow_c[c]) * 256) / span;
      expect[c] = (glow_c[c] * 256 + (k + 1) * step) >> 8;
    }
    EXPECT_EQ(pixel(b, k, 9), vesk_rgb(expect[0], expect[1], expect[2])) << "column " << k;
  }
  EXPECT_EQ(pixel(b, 1, 9), vesk_rgb(247, 126, 153));
  EXPECT_EQ(pixel(b, 399, 9), vesk_color_white);  // the side line
}

TEST_F(StatusPanels, SkyHiddenAndTooltips) {
  vesk_sky_bar *sky = new vesk_sky_bar(top, wxID_ANY, "sky");
  sky->set_position_and_size(0, 0, 100, 19);
  sky->set_sky_state(1, 0, 0, 0, 774);
  EXPECT_EQ(sky->get_tooltip_text(), "You can't see the sky from here.");
  sky->render(sky->get_backing());
  EXPECT_EQ(pixel(sky->get_backing(), 50, 5), vesk_color_black);
  EXPECT_EQ(pixel(sky->get_backing(), 0, 5), vesk_rgb(160, 160, 160));
  sky->set_sky_state(0, 1, 1, 0, 774);
  EXPECT_EQ(sky->get_tooltip_text(), "You can see the overcast sky from here.");
  sky->render(sky->get_backing());
  EXPECT_EQ(pixel(sky->get_backing(), 20, 1), vesk_rgb(69, 138, 208));
}

TEST_F(StatusPanels, StatusBarPingTimeAndLockIcon) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  load_builtin_images();
  auto *bar = new vesk_status_bar(top, wxID_ANY, "main status bar");
  bar->set_position_and_size(0, 0, 700, 21);
  EXPECT_EQ(bar->lock_right, 700);
  EXPECT_EQ(bar->lock_x, 700 - 21);
  EXPECT_EQ(bar->get_sky_bar().GetPosition(), wxPoint(100, 1));
  EXPECT_EQ(bar->get_sky_bar().GetSize().GetWidth(), bar->time_x - 110);
  vesk_bitmap &b = bar->get_backing();
  bar->render(b);
  EXPECT_EQ(count_greenish(b), 0);  // no ping yet
  bar->set_ping_time(42);
  wendle_rpc::sky_and_time sky;
  sky.set_printed_time_of_day_string("6:45 am");
  sky.set_minute_of_day(405);
  sky.set_sky_visible(1);
  sky.set_outdoors(1);
  bar->set_sky_and_time(sky);
  bar->render(b);
  int green = count_greenish(b);
  EXPECT_GT(green, 0);
  // "%5d ms": three leading blanks, so nothing green in the first columns of the ping area.
  int blank_width = 0, h = 0;
  vesk_bitmap::MeasureText(get_button_font(), "   ", &blank_width, &h);
  for (int x = bar->ping_x; x < bar->ping_x + blank_width; x++)
    for (int y = 0; y < 21; y++) EXPECT_EQ(pixel(b, x, y).green == 0 || pixel(b, x, y).red != 0, true);
  EXPECT_STREQ(bar->time_text.data(), "6:45 am");

  // The lock icon shows only while the main display is scroll-locked.
  int lock_pixels_before = 0;
  for (int x = bar->lock_x + 2; x < bar->lock_right - 2; x++)
    lock_pixels_before += pixel(b, x, 10) != vesk_color_black;
  EXPECT_EQ(lock_pixels_before, 0);
  services.following = 0;
  bar->render(b);
  int lock_pixels = 0;
  for (int x = bar->lock_x + 2; x < bar->lock_right - 2; x++)
    lock_pixels += pixel(b, x, 10) != vesk_color_black;
  EXPECT_GT(lock_pixels, 0);

  // Icons at 2 + 18 i.
  wendle_rpc::icon_bar_data icons;
  icons.set_icon_asleep(1);
  bar->set_icon_flags(icons);
  bar->render(b);
  int icon_pixels = 0;
  for (int x = 20; x < 37; x++)
    for (int y = 2; y < 19; y++) icon_pixels += pixel(b, x, y) != vesk_color_black;
  EXPECT_GT(icon_pixels, 10);
  bar->reset();
  EXPECT_EQ(bar->ping_ms, 0);
  EXPECT_EQ(bar->time_colour, vesk_rgb(192, 192, 192));
}

TEST_F(StatusPanels, NarrowStatusBarKeepsASliverOfSky) {
  auto *bar = new vesk_status_bar(top, wxID_ANY, "main status bar");
  bar->set_position_and_size(0, 0, 150, 21);
  EXPECT_EQ(bar->time_x, 131);
  EXPECT_EQ(bar->get_sky_bar().GetSize().GetWidth(), 21);
}

TEST_F(StatusPanels, FlashAlternatesAndAPanelDestroyedMidFlashFreesItsTimers) {
  auto *display = new vesk_status_display(top, wxID_ANY, "main status display");
  display->start_flashing();
  display->start_flashing();
  gui_timer_tick_all(200);
  EXPECT_EQ(display->flash_state, 1);
  gui_timer_tick_all(200);
  EXPECT_EQ(display->flash_state, 2);
  vesk_gui_timer_stats before;
  gui_timer_get_stats(&before);
  EXPECT_GE(before.running, 2);
  display->Destroy();
  pump_gui_events();
  // The timers die with the panel: further ticks call nothing (ASan would see a dead panel).
  for (int i = 0; i < 25; i++) gui_timer_tick_all(200);
  vesk_gui_timer_stats after;
  gui_timer_get_stats(&after);
  EXPECT_EQ(after.running, 0);
}

}  // namespace
