// The nine button themes: 21 colours each, one current theme (grey until changed). Buttons
// render their state bitmaps from the current theme; panels take their frame (colour 0) and the
// function-key bar its background (11 to 13) from it. GUI thread only.
//
// Colour roles: 0 frame of panels; lit normal 1 face, 2 label, hover 3 frame, 4 face, 5 label;
// unlit normal 6 face, 7 label, hover 8 frame, 9 face, 10 label; pressed push button 11 hover
// frame, 12 face, 13 label; pressed toggle button 14 face, 15 label, hover 16 frame, 17 face,
// 18 label; disabled 19 face, 20 label.
#pragma once

#include <string>

#include "foundation/named_colours.h"

struct vesk_button_theme {
  static constexpr int COLOR_COUNT = 21;
  vesk_rgb colors[COLOR_COUNT];
  int code = 0;
  std::string name;

  void free_name() { name.clear(); }
};

// The current button theme (themes created on first use).
vesk_button_theme &get_button_theme();
// The theme of the code, or grey for an unknown code (logged when debug_level is above 1). When it
// is not already current it becomes current and every live window hears button_theme_changed.
void set_button_theme_color(int code);
// The theme of a code, or null (for tests and previews; does not change the current theme).
const vesk_button_theme *find_button_theme(int code);
