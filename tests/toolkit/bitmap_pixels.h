// Reading a bitmap back in the toolkit tests: colours as 0xRRGGBB numbers, easy to compare and
// to print when an expectation fails.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"

inline long rgb(const vesk_rgb &c) { return (long(c.red) << 16) | (long(c.green) << 8) | c.blue; }

// Every pixel of the bitmap as 0xRRGGBB, row after row.
inline std::vector<long> pixels_of(vesk_bitmap &b) {
  vesk_pixel_access px(b);
  std::vector<long> out;
  for (int y = 0; y < px.height; y++)
    for (int x = 0; x < px.width; x++) {
      const uint8_t *p = px.at(x, y);
      out.push_back((long(p[0]) << 16) | (long(p[1]) << 8) | p[2]);
    }
  return out;
}
