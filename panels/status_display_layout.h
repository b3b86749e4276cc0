// The arithmetic of the status display: where its bars and labels go for a panel size and the
// parts shown, how far a bar is filled and where its tick marks stand. Kept apart from the window
// so that it runs without a display.
//
// Server values can be anything an int holds: every product below is taken in 64 bits, and
// tick marks that would stand closer than one pixel apart are not drawn at all.
#pragma once

#include <functional>
#include <vector>

// Measures a text in the panel's font: width and height in pixels.
using status_text_measure = std::function<void(const char *text, int *width, int *height)>;

struct status_display_layout {
  int label_form = 0;  // 0..3: which label texts fit (3: none)
  int text_y = 0;      // top of the vitals labels
  int hp_x = 0;        // left ends of the three vitals bars' fill areas
  int mana_x = 0;
  int move_x = 0;
  int bar_height = 0;
  int bar_width = 0;   // one width for all bars
  int bars_y = 0;      // top of the vitals bars' fill area
  int exp_x = 0;       // left end of the experience bar
  int exp_y = 0;       // top of the enemy and experience bars' fill area
  int enemy_text_y = 0;
};

// Lays the panel out for a usable area of width x height. label_form is left as it was for the
// experience-only arrangement, so the caller passes the previous layout in.
void compute_status_display_layout(status_display_layout &layout, int width, int height,
                                   int show_vitals, int show_exp, int show_enemy,
                                   const status_text_measure &measure);

// value x width / maximum (a maximum below 1 counts as 1), held to 0..width.
int status_bar_fill(int value, int maximum, int width);
// The experience bar's length for a value in thousandths: value x width / 1000, at most width.
// May be below 1 (the entry is then skipped).
int status_exp_length(int value, int width);
// Offsets from the bar's left end of the tick marks at 100, 200, ... below maximum. Empty for a
// maximum of 100 or less, and when neighbouring ticks would be less than one pixel apart.
std::vector<int> status_tick_offsets(int maximum, int width);

// Labels as the display prints them (a 100-byte buffer is enough for each).
void format_vital_label(char *out, int size, int label_form, int vital, int value, int maximum);
void format_exp_label(char *out, int size, int label_form, int value);
