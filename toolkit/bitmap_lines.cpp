// Lines, colour-ramped lines and edge frames of vesk_bitmap.
//
// Both line walkers jump straight to the first pixel inside the bitmap: the Bresenham state after
// k steps has a closed form (error and minor-axis position follow from k * minor delta modulo
// the major delta), so a line with ends near the int limits costs no more than a visible one and
// sets exactly the pixels the step-by-step walk would.
#include <algorithm>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"

namespace {

using wide = __int128;

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Floor division and the matching non-negative remainder for a positive divisor.
wide floor_div(wide a, wide b) {
  wide q = a / b;
  if ((a % b != 0) && (a < 0)) q--;
  return q;
}

// The visible range [first, last] of steps k, for a coordinate start + direction * k that must
// lie in [0, size - 1], with k in [0, count]. False when no step is visible.
bool visible_steps(int64_t start, int direction, int64_t count, int size, int64_t *first,
                   int64_t *last) {
  int64_t lo, hi;
  if (direction > 0) {
    lo = -start;
    hi = size - 1 - start;
  } else {
    lo = start - (size - 1);
    hi = start;
  }
  *first = std::max<int64_t>(lo, 0);
  *last = std::min<int64_t>(hi, count);
  return *first <= *last;
}

inline void plot(const vesk_pixel_access &pixels, int64_t x, int64_t y, const uint8_t rgb[3]) {
  if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return;
  uint8_t *p = pixels.at(static_cast<int>(x), static_cast<int>(y));
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
}

// Walks the line along its major axis from the end with the smaller major coordinate. `major`
// and `minor` select which of the point's coordinates is which, so one routine serves both
// orientations.
void walk_line(const vesk_pixel_access &pixels, int64_t ma, int64_t na, int64_t mb, int64_t nb,
               bool x_major, const uint8_t rgb[3]) {
  if (ma > mb) {
    std::swap(ma, mb);
    std::swap(na, nb);
  }
  const int64_t major_delta = mb - ma;
  const int64_t minor_delta = abs64(nb - na);
  const int minor_step = nb > na ? 1 : -1;
  const int major_size = x_major ? pixels.width : pixels.height;
  int64_t first, last;
  if (!visible_steps(ma, 1, major_delta, major_size, &first, &last)) return;
  // The walk keeps error in [0, major_delta): after k steps it is (e0 - k * minor) mod major.
  const int64_t e0 = major_delta / 2;
  const wide consumed = static_cast<wide>(first) * minor_delta;
  wide error = (e0 - consumed) % major_delta;
  if (error < 0) error += major_delta;
  const wide minor_moves = (error - e0 + consumed) / major_delta;
  int64_t e = static_cast<int64_t>(error);
  int64_t n = na + minor_step * static_cast<int64_t>(minor_moves);
  for (int64_t k = first; k <= last; k++) {
    if (x_major)
      plot(pixels, ma + k, n, rgb);
    else
      plot(pixels, n, ma + k, rgb);
    e -= minor_delta;
    if (e < 0) {
      n += minor_step;
      e += major_delta;
    }
  }
}

}  // namespace

void vesk_draw_line_on(const vesk_pixel_access &pixels, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, const vesk_rgb &color) {
  const uint8_t rgb[3] = {static_cast<uint8_t>(color.red), static_cast<uint8_t>(color.green),
                          static_cast<uint8_t>(color.blue)};
  if (x1 == x2 && y1 == y2) return plot(pixels, x1, y1, rgb);
  const int64_t dx = abs64(x2 - x1), dy = abs64(y2 - y1);
  if (dy < dx)
    walk_line(pixels, x1, y1, x2, y2, true, rgb);
  else
    walk_line(pixels, y1, x1, y2, x2, false, rgb);
}

void vesk_bitmap::DrawLine(int x1, int y1, int x2, int y2, const vesk_rgb &color) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  vesk_draw_line_on(pixels, x1, y1, x2, y2, color);
}

void vesk_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                                   const vesk_rgb &color2) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  const int64_t dx = abs64(int64_t(x2) - x1), dy = abs64(int64_t(y2) - y1);
  const bool x_major = dy < dx;
  // Major and minor coordinates of the first end, directions toward the second end.
  const int64_t m0 = x_major ? x1 : y1, n0 = x_major ? y1 : x1;
  const int major_dir = (x_major ? x2 < x1 : y2 < y1) ? -1 : 1;
  const int minor_dir = (x_major ? y1 < y2 : x1 < x2) ? 1 : -1;
  const int64_t major_delta = x_major ? dx : dy, minor_delta = x_major ? dy : dx;
  const int major_size = x_major ? pixels.width : pixels.height;

  // 8.8 fixed point, kept in 16 bits.
  const int start[3] = {color1.red * 256, color1.green * 256, color1.blue * 256};
  const int64_t step[3] = {(int64_t(color2.red) - color1.red) * 256 / (major_delta + 1),
                           (int64_t(color2.green) - color1.green) * 256 / (major_delta + 1),
                           (int64_t(color2.blue) - color1.blue) * 256 / (major_delta + 1)};

  int64_t first, last;
  if (!visible_steps(m0, major_dir, major_delta, major_size, &first, &last)) return;
  // The closed form below needs a major delta of at least 2; shorter lines are walked whole.
  if (major_delta <= 1) first = 0;
  // The error starts at -(major / 2) and the minor axis moves whenever adding the minor delta
  // makes it non-negative. Shifted by the major delta it behaves as the plain line's error, so
  // the state after k steps is again a quotient and remainder. A line without minor delta never
  // moves sideways: one with a single step of major delta would otherwise move on its first
  // step, drawing a two-pixel horizontal ramp over two rows.
  int64_t e = -(major_delta / 2);
  int64_t n = n0;
  if (first > 0) {
    const wide shifted = static_cast<wide>(e + major_delta) + static_cast<wide>(first) * minor_delta;
    const wide moves = floor_div(shifted, major_delta);
    e = static_cast<int64_t>(shifted - moves * major_delta - major_delta);
    n += minor_dir * static_cast<int64_t>(moves);
  }
  uint16_t value[3];
  for (int c = 0; c < 3; c++) value[c] = static_cast<uint16_t>(start[c] + first * step[c]);
  for (int64_t k = first; k <= last; k++) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(value[0] >> 8), static_cast<uint8_t>(value[1] >> 8),
                            static_cast<uint8_t>(value[2] >> 8)};
    const int64_t m = m0 + major_dir * k;
    if (x_major)
      plot(pixels, m, n, rgb);
    else
      plot(pixels, n, m, rgb);
    e += minor_delta;
    for (int c = 0; c < 3; c++) value[c] = static_cast<uint16_t>(value[c] + step[c]);
    if (e >= 0 && minor_delta != 0) {
      n += minor_dir;
      e -= major_delta;
    }
  }
}

void vesk_bitmap::DrawBorder(const vesk_rgb &color) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  const int64_t w = pixels.width, h = pixels.height;
  vesk_draw_line_on(pixels, 0, 1, 0, h - 1, color);
  vesk_draw_line_on(pixels, 1, 0, w - 1, 0, color);
  vesk_draw_line_on(pixels, w - 1, 1, w - 1, h - 1, color);
  vesk_draw_line_on(pixels, 1, h - 1, w - 1, h - 1, color);
  const vesk_rgb black = vesk_color_black;
  vesk_draw_line_on(pixels, 0, 0, 0, 0, black);
  vesk_draw_line_on(pixels, w - 1, 0, w - 1, 0, black);
  vesk_draw_line_on(pixels, 0, h - 1, 0, h - 1, black);
  vesk_draw_line_on(pixels, w - 1, h - 1, w - 1, h - 1, black);
}

void vesk_bitmap::DrawEdges(int flags, const vesk_rgb *color1, const vesk_rgb *color2) {
  static const vesk_rgb default_outer = vesk_color_white;
  static const vesk_rgb default_inner = vesk_color_grey;
  if (!color1 && !color2) {
    color1 = &default_outer;
    color2 = &default_inner;
  } else if (!color1) {
    color1 = color2;
  } else if (!color2) {
    color2 = color1;
  }
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  const int64_t w = pixels.width, h = pixels.height;
  if (flags & VESK_EDGE_LEFT) {
    vesk_draw_line_on(pixels, 0, 0, 0, h, *color1);
    vesk_draw_line_on(pixels, 1, 0, 1, h, *color2);
  }
  if (flags & VESK_EDGE_RIGHT) {
    vesk_draw_line_on(pixels, w - 1, 0, w - 1, h, *color1);
    vesk_draw_line_on(pixels, w - 2, 0, w - 2, h, *color2);
  }
  if (flags & VESK_EDGE_TOP) vesk_draw_line_on(pixels, 0, 0, w, 0, *color1);
  if (flags & VESK_EDGE_BOTTOM) vesk_draw_line_on(pixels, 0, h - 1, w, h - 1, *color1);
}
