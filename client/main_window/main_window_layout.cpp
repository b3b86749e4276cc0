/*
 * Computes every child's rectangle from plain numbers, without touching a window. W and H hold the
 * space still free: the right column narrows W, the left column sets X, and the bottom rows are
 * then taken from H upwards. The channel window comes off the top, and the main display gets the
 * remainder. The order of these steps is therefore the stacking order on screen.
 */
#include "client/main_window/main_window_layout.h"

#include "client/main_window/main_window.h"

namespace {

// Sizes below 1 become 1, so a tiny window still gives valid rectangles. Children never passed
// through here keep placed at 0.
layout_rect rect(int x, int y, int w, int h) {
  layout_rect r;
  r.x = x;
  r.y = y;
  r.w = w < 1 ? 1 : w;
  r.h = h < 1 ? 1 : h;
  r.placed = 1;
  return r;
}

}  // namespace

layout_result compute_main_layout(const layout_inputs &in) {
  layout_result out;
  int W = in.width, H = in.height;
  // One zero dimension is enough to replace both with the last real size.
  if (W == 0 || H == 0) {
    W = in.last_width;
    H = in.last_height;
  }
  const int full_width = W;

  if (in.direction_button_enable || in.hint_button_enable) {
    int x = W - kDirectionPadWidth - 2;
    int hint_y = 2;
    if (in.direction_button_enable) {
      out.direction_pad = rect(x, 2, kDirectionPadWidth, kDirectionPadHeight);
      hint_y = kDirectionPadHeight + 4;
    }
    if (in.hint_button_enable) out.hint_buttons = rect(x, hint_y, kDirectionPadWidth, H - hint_y);
    // With W at 1000 and a pad 97 wide, the column starts at 901 and 899 remains.
    W = W - kDirectionPadWidth - 4;
  }

  const int automap_in_column = in.automap_docked && in.automap_display;
  int column_width = kLeftColumnWidth;
  if (in.current_layout == 1) {
    int group_y = 2;
    if (automap_in_column) {
      out.automap = rect(2, 2, in.automap_width, in.automap_height);
      column_width = in.automap_width;
      group_y = in.automap_height + 12;
    }
    if (in.group_status_display)
      out.group_display = rect(2, group_y, column_width, in.group_height);
  } else if (in.current_layout == 2) {
    int bottom;
    if (automap_in_column) {
      out.automap = rect(2, H - 2 - in.automap_height, in.automap_width, in.automap_height);
      column_width = in.automap_width;
      // With H 600 and a map 200 high, the map starts at 398 and the group display ends at 388.
      bottom = H - 2 - in.automap_height - 10;
    } else {
      bottom = in.fkey_button_display || in.popup_display ? H - 48 : H - 2;
    }
    if (in.group_status_display)
      out.group_display = rect(2, bottom - in.group_height, column_width, in.group_height);
  }
  int X = 0;
  if (in.current_layout == 1 || in.current_layout == 2) {
    if (automap_in_column)
      X = in.automap_width + 4;
    else if (in.group_status_display)
      X = kLeftColumnWidth + 4;
  }
  const int CW = X >= W ? 1 : W - X;
  out.content_x = X;

  // The function keys and popup buttons share one row, so its height is taken once.
  if (in.fkey_button_display || in.popup_display) H -= kButtonRowHeight;
  int popup_start = X;
  if (in.fkey_button_display) {
    out.fkey_bar = rect(X, H, in.fkey_width, kButtonRowHeight);
    popup_start = X + in.fkey_width;
  }
  if (in.popup_display)
    out.popup_row = rect(popup_start, H, full_width - popup_start, kButtonRowHeight);

  if (in.status_bar) {
    H -= kStatusBarHeight;
    out.status_bar = rect(X, H, CW, kStatusBarHeight);
  }

  H -= in.input_height;
  out.input_window = rect(X, H, CW, in.input_height);

  int status_height = 0;
  if (in.enemy_hpbar_enable && in.hpbar_enable)
    status_height = 2 * kStatusRowHeight;
  else if (in.enemy_hpbar_enable || in.exp_display || in.hpbar_enable)
    status_height = kStatusRowHeight;
  if (status_height) {
    H -= status_height;
    out.status_display = rect(X, H, CW, status_height);
  }

  int top = 0;
  if (in.logged_in && in.channel_window_enable) {
    // The percentage applies to the height left above the bottom rows: 25 of 400 gives 100,
    // leaving the main display 300.
    int ch = H * in.channel_window_height / 100;
    if (ch < 1) ch = 1;
    out.channel_window = rect(X, 0, CW, ch);
    H -= ch;
    top = ch;
  }
  out.main_display = rect(X, top, CW, H);
  return out;
}
