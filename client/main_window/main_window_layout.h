// The main window's layout as a pure computation: from the client size, the settings that
// shape the window and the panels' own sizes to one rectangle per child. vesk_mw applies it.
//
//   right column   direction pad (97 x 130) and hint buttons under it
//   left column    docked automap and group display (layouts 1 left top, 2 left bottom)
//   bottom         function-key bar and popup row (46), status bar (21), command line,
//                  status display (21 or 42)
//   middle         channel window on top (while logged in), main display below it
#pragma once

struct layout_rect {
  int x = 0, y = 0, w = 1, h = 1;
  // 1 when the child is placed (and, for those the layout shows or hides, shown).
  int placed = 0;
};

struct layout_inputs {
  int width = 0, height = 0;          // client size; 0 falls back to the last real size
  int last_width = -1, last_height = -1;
  int direction_button_enable = 0, hint_button_enable = 1;
  int current_layout = 2;             // 0 embedded, 1 left top, 2 left bottom
  int automap_docked = 1, automap_display = 1;
  int automap_width = 0, automap_height = 0;  // the automap display's own size
  int group_status_display = 1;
  int group_height = 1;               // the group display's computed height
  int fkey_button_display = 1, popup_display = 1;
  int fkey_width = 0;                 // the function-key bar's width for height 46
  int status_bar = 1;
  int input_height = 48;
  int hpbar_enable = 1, exp_display = 1, enemy_hpbar_enable = 1;
  int logged_in = 0;
  int channel_window_enable = 0, channel_window_height = 25;
};

struct layout_result {
  layout_rect direction_pad, hint_buttons;
  layout_rect automap;                // docked in the left column
  layout_rect group_display;          // in the left column
  layout_rect fkey_bar, popup_row;
  layout_rect status_bar, input_window, status_display, channel_window, main_display;
  int content_x = 0;                  // left edge of the middle and bottom content
};

layout_result compute_main_layout(const layout_inputs &in);
