// The border look of text views: an inner and an outer frame, each with a width and a colour for
// following the newest line and one for a scroll-locked view. One global record, created with
// the defaults on first use; a text view may keep a private copy instead. GUI thread only.
#pragma once

#include "foundation/named_colours.h"

struct vesk_textctrl_colors {
  int inner_width = 1;                           // just inside the outer border
  vesk_rgb inner_color{128, 128, 128};           // following the newest line
  vesk_rgb inner_locked_color{192, 0, 0};        // scroll-locked
  int outer_width = 1;                           // at the window's edge
  vesk_rgb outer_color{255, 255, 255};           // following
  vesk_rgb outer_locked_color{255, 0, 0};        // scroll-locked
};

vesk_textctrl_colors &get_textctrl_colors();
// Copies all six fields into the global record and notifies colors_changed.
void set_textctrl_colors(const vesk_textctrl_colors &colors);
