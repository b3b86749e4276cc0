// Background colour flashes of a text view: each flash fades from a start colour through a
// list of target colours, one step of a given number of ticks each; several flashes combine by
// taking the brightest value of each channel. This is the logic only; the view runs it from
// its flash timer.
//
// Threads: GUI thread only.
#pragma once

#include <list>

#include "foundation/named_colours.h"

// Six hexadecimal digits RRGGBB (no '#'; characters after them are ignored). Black, with a
// debug warning, for a null or short text or a non-hex digit.
vesk_rgb GetColorFromHexString(const char *text);

class vesk_color_flash_list {
 public:
  // "start target duration [target duration]...": puts a new flash at the head and returns
  // the number of ticks it needs (the sum of duration + 1 over its steps, at most INT_MAX);
  // 0 and no flash when the first duration is missing or not a number.
  int parse_colorflash(const char *text);
  // Advances every flash by one tick and returns the colour to show (base when none runs).
  vesk_rgb compute_flash_color(const vesk_rgb &base);
  int empty() const { return flashes.empty(); }
  int size() const { return static_cast<int>(flashes.size()); }
  void clear() { flashes.clear(); }

 private:
  struct step {
    vesk_rgb color;
    int duration;
    int counter;
  };
  struct flash {
    vesk_rgb color;
    std::list<step> steps;
  };
  std::list<flash> flashes;  // newest first
};
