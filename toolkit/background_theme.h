// The nine background themes (three shades each) and the pattern the main window's background is
// painted with. One theme is current (grey until changed); the pattern is stored in the current
// theme and travels with it when another theme becomes current. Nothing is broadcast: the main
// window rebuilds its background itself. GUI thread only.
#pragma once

#include <string>

#include "foundation/named_colours.h"

class vesk_bitmap;

// Values of vesk_background_theme::pattern; the menu shows them by these names.
enum vesk_background_pattern {
  VESK_PATTERN_NONE = 0,     // "None"
  VESK_PATTERN_SOLID = 1,    // "Solid"
  VESK_PATTERN_MAZE1 = 2,    // "Maze1"
  VESK_PATTERN_MAZE2 = 3,    // "Maze2"
  VESK_PATTERN_BUBBLES = 4,  // "Bubbles"
  VESK_PATTERN_MAZE3 = 5,    // "Maze3"
};

struct vesk_background_theme {
  vesk_rgb bright;
  vesk_rgb middle;
  vesk_rgb dark;
  int pattern = VESK_PATTERN_NONE;
  int code = 0;
  std::string name;

  // Colours black, pattern 0, the name and code given.
  void init(const char *theme_name, int theme_code);
  void free_name() { name.clear(); }
  // Paints the whole bitmap with the current theme's pattern (any unknown pattern paints black).
  // The picture depends only on the pattern, the colours and the bitmap's size.
  void draw(vesk_bitmap &bitmap) const;
  // Paints the pixels of the area (x, y, width, height; clipped to the bitmap) as the whole
  // picture has them, and no others: a picture drawn an area at a time, in any order, is the
  // whole picture. Costs about what the area's pixels cost, and at most a row of cells' random
  // numbers for each row of cells it crosses.
  void draw(vesk_bitmap &bitmap, int x, int y, int width, int height) const;
};

// The current background theme (themes created on first use).
vesk_background_theme &get_background_theme();
// Makes the theme of the code current, carrying the current pattern over; an unknown code makes
// blue current (logged when debug_level is above 1).
void set_background_theme_color(int code);
// Stores the pattern (any value) in the current theme.
void set_background_style(int pattern);
// Fill a bitmap with black, or with the current theme's dark shade.
void clear_background_black(vesk_bitmap &bitmap);
void fill_background_solid(vesk_bitmap &bitmap);
