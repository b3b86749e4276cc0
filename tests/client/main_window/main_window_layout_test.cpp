// The main window's layout, from the window's settings and sizes to the children's rectangles.
#include <gtest/gtest.h>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window_layout.h"

namespace {

// Sets only the sizes; every switch a test leaves alone keeps the default that layout_inputs gives
// it. The tests lean on those defaults: the automap, group display, function keys, popup row and
// status bar are on without being set here.
layout_inputs base(int w, int h) {
  layout_inputs in;
  in.width = w;
  in.height = h;
  in.fkey_width = 300;
  in.group_height = 80;
  in.automap_width = 200;
  in.automap_height = 150;
  return in;
}

// Checks placed as well as the numbers, so a rectangle with the right coordinates that was never
// placed still fails. The what text tells apart the several calls of one test.
void expect_rect(const layout_rect &r, int x, int y, int w, int h, const char *what) {
  EXPECT_TRUE(r.placed) << what;
  EXPECT_EQ(r.x, x) << what;
  EXPECT_EQ(r.y, y) << what;
  EXPECT_EQ(r.w, w) << what;
  EXPECT_EQ(r.h, h) << what;
}

// The right-hand column takes 97 pixels plus a margin of 2 on each side, so the main display is
// left 1000 - 101 = 899.
TEST(MainWindowLayout, EmbeddedLayoutKeepsNoLeftColumn) {
  layout_inputs in = base(1000, 700);
  in.current_layout = 0;
  layout_result out = compute_main_layout(in);
  EXPECT_EQ(out.content_x, 0);
  EXPECT_FALSE(out.group_display.placed);
  EXPECT_FALSE(out.automap.placed);
  // Hints only: the column starts at y 2 and the content loses 101 pixels.
  expect_rect(out.hint_buttons, 1000 - 97 - 2, 2, 97, 700 - 2, "hints");
  EXPECT_FALSE(out.direction_pad.placed);
  EXPECT_EQ(out.main_display.w, 1000 - 101);
}

// The group display hangs 10 pixels below the automap, 2 + 150 + 10 = 162, and takes its width of
// 200. The content starts after a margin on either side of the column: 2 + 200 + 2 = 204.
TEST(MainWindowLayout, LeftTopWithDockedAutomap) {
  layout_inputs in = base(1000, 700);
  in.current_layout = 1;
  layout_result out = compute_main_layout(in);
  expect_rect(out.automap, 2, 2, 200, 150, "automap");
  expect_rect(out.group_display, 2, 162, 200, 80, "group");
  EXPECT_EQ(out.content_x, 204);
}

// With no automap to set the width, the column is 160 wide and the content starts at 2 + 160 + 2 =
// 164. The group display ends 48 pixels above the bottom: the 46 of the function key row and a
// margin of 2.
TEST(MainWindowLayout, LeftBottomWithoutAutomapAndWithFkeys) {
  layout_inputs in = base(1000, 700);
  in.current_layout = 2;
  in.automap_display = 0;
  layout_result out = compute_main_layout(in);
  expect_rect(out.group_display, 2, 700 - 48 - 80, 160, 80, "group");
  EXPECT_EQ(out.content_x, 164);
  // With neither child left in the column, its margins go too and the content starts at 0.
  in.group_status_display = 0;
  out = compute_main_layout(in);
  EXPECT_EQ(out.content_x, 0);
}

// Each row's y is the one below it less its own height: 700 - 46 = 654, 654 - 21 = 633, 633 - 48 =
// 585, 585 - 42 = 543. The main display takes what remains. On the right, the hints start 2 pixels
// below the pad: 2 + 130 + 2 = 134.
TEST(MainWindowLayout, BottomRowsStackUpwards) {
  layout_inputs in = base(1000, 700);
  in.current_layout = 0;
  in.direction_button_enable = 1;
  layout_result out = compute_main_layout(in);
  expect_rect(out.direction_pad, 901, 2, 97, 130, "pad");
  expect_rect(out.hint_buttons, 901, 134, 97, 700 - 134, "hints");
  expect_rect(out.fkey_bar, 0, 654, 300, 46, "fkeys");
  // The popup row runs to the window's right edge, under the right-hand column.
  expect_rect(out.popup_row, 300, 654, 700, 46, "popups");
  expect_rect(out.status_bar, 0, 633, 899, 21, "status bar");
  expect_rect(out.input_window, 0, 585, 899, 48, "input");
  expect_rect(out.status_display, 0, 543, 899, 42, "status display");
  expect_rect(out.main_display, 0, 0, 899, 543, "main display");
}

// One row is 21 pixels high. All three displays together need two rows, not three, and with none
// of them the window is not placed.
TEST(MainWindowLayout, StatusDisplayHeights) {
  struct {
    int enemy, exp, vitals, height;
  } cases[] = {{1, 1, 1, 42}, {0, 1, 0, 21}, {1, 0, 0, 21}, {0, 0, 1, 21}, {0, 0, 0, 0}};
  for (const auto &c : cases) {
    layout_inputs in = base(800, 600);
    in.enemy_hpbar_enable = c.enemy;
    in.exp_display = c.exp;
    in.hpbar_enable = c.vitals;
    layout_result out = compute_main_layout(in);
    EXPECT_EQ(out.status_display.placed ? out.status_display.h : 0, c.height)
        << c.enemy << c.exp << c.vitals;
  }
}

// With the bottom rows off, the input's 100 pixels leave 500 of the 600. The channel window's 150
// is 30 percent of that, and the main display starts below it with the other 350.
TEST(MainWindowLayout, ChannelWindowOnlyWhileLoggedIn) {
  layout_inputs in = base(800, 600);
  in.current_layout = 0;
  in.fkey_button_display = in.popup_display = in.status_bar = 0;
  in.hpbar_enable = in.exp_display = in.enemy_hpbar_enable = 0;
  in.input_height = 100;
  in.channel_window_enable = 1;
  in.channel_window_height = 30;
  layout_result out = compute_main_layout(in);
  EXPECT_FALSE(out.channel_window.placed);
  EXPECT_EQ(out.main_display.y, 0);
  in.logged_in = 1;
  out = compute_main_layout(in);
  expect_rect(out.channel_window, 0, 0, 800 - 101, 150, "channel");
  expect_rect(out.main_display, 0, 150, 800 - 101, 350, "main display");
}

// However small the window (without a window manager the X server may make it smaller than it
// can be), every child is given at least 1 x 1: GTK is handed no size below zero.
TEST(MainWindowLayout, TinyWindowsGiveEveryChildAtLeastOnePixel) {
  // Each height here is less than the 157 pixels the bottom rows need (46 + 21 + 48 + 42), and
  // widths 1 and 100 are less than the 101 of the right-hand column, so plain subtraction would go
  // below zero.
  for (int layout = 0; layout <= 2; layout++)
    for (int width : {1, 100, 200, 447})
      for (int height : {1, 50, 150}) {
        layout_inputs in = base(width, height);
        in.current_layout = layout;
        in.direction_button_enable = 1;
        in.logged_in = in.channel_window_enable = 1;
        const layout_result out = compute_main_layout(in);
        for (const layout_rect *r :
             {&out.direction_pad, &out.hint_buttons, &out.automap, &out.group_display,
              &out.fkey_bar, &out.popup_row, &out.status_bar, &out.input_window,
              &out.status_display, &out.channel_window, &out.main_display}) {
          // An unplaced rectangle is given to no child, so its size is not held to the minimum.
          if (!r->placed) continue;
          EXPECT_GE(r->w, 1) << layout << ": " << width << " x " << height;
          EXPECT_GE(r->h, 1) << layout << ": " << width << " x " << height;
        }
      }
}

// The hints' x of 801 can only come from last_width: 900 less the column's 97 and its margin of 2.
TEST(MainWindowLayout, ZeroSizeFallsBackToTheLastRealSize) {
  layout_inputs in = base(0, 0);
  in.last_width = 900;
  in.last_height = 650;
  layout_result out = compute_main_layout(in);
  EXPECT_EQ(out.hint_buttons.x, 900 - 99);
  // Before any real size every rectangle is at least 1 x 1.
  in.last_width = in.last_height = -1;
  out = compute_main_layout(in);
  EXPECT_GE(out.main_display.w, 1);
  EXPECT_GE(out.main_display.h, 1);
}

// Alone, the group display is 200 wide and keeps 10 pixels from the right edge and the top: 1000 -
// 200 - 10 = 790.
TEST(MainDisplayOverlays, GroupDisplayWithoutAutomap) {
  overlay_placement p = compute_overlay_placement(1000, 0, 0, 0, 0, 0);
  EXPECT_EQ(p.group_x, 790);
  EXPECT_EQ(p.group_y, 10);
  EXPECT_EQ(p.group_width, 200);
}

// The automap keeps 14 pixels, twice the 7 passed in, from the right edge and the top: 1000 - 150
// - 14 = 836. The group display takes its x and width and starts 10 pixels below it: 14 + 120 + 10
// = 144.
TEST(MainDisplayOverlays, GroupDisplayHangsBelowTheAutomap) {
  overlay_placement p = compute_overlay_placement(1000, 1, 150, 120, 7, 1);
  EXPECT_EQ(p.automap_x, 836);
  EXPECT_EQ(p.automap_y, 14);
  EXPECT_EQ(p.group_x, 836);
  EXPECT_EQ(p.group_y, 144);
  EXPECT_EQ(p.group_width, 150);
  // With the last argument 0, the group display no longer makes room for the automap's height and
  // moves up to y 14.
  p = compute_overlay_placement(1000, 1, 150, 120, 7, 0);
  EXPECT_EQ(p.group_y, 14);
}

}  // namespace
