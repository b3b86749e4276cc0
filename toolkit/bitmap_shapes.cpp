// Discs, circle outlines and filled polygons of vesk_bitmap. All of them visit only the rows
// (and columns) inside the bitmap, whatever the centre or the points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"

namespace {

constexpr float MAX_INT_RADIUS = 44000.0f;
constexpr float MAX_FLOAT_RADIUS = 1e12f;

void report_failure(const char *text) {
  if (debug_level > 1) debug_printf("%s", text);
}

// Fills columns left..right of row y, clipped to the bitmap, with one pixel word.
void fill_span(const vesk_pixel_access &pixels, int64_t y, int64_t left, int64_t right,
               uint32_t word) {
  if (y < 0 || y >= pixels.height) return;
  left = std::max<int64_t>(left, 0);
  right = std::min<int64_t>(right, pixels.width - 1);
  if (left > right) return;
  uint32_t *row = reinterpret_cast<uint32_t *>(pixels.at(static_cast<int>(left), static_cast<int>(y)));
  std::fill(row, row + (right - left + 1), word);
}

void set_rgb(const vesk_pixel_access &pixels, int64_t x, int64_t y, const vesk_rgb &color) {
  if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return;
  uint8_t *p = pixels.at(static_cast<int>(x), static_cast<int>(y));
  p[0] = static_cast<uint8_t>(color.red);
  p[1] = static_cast<uint8_t>(color.green);
  p[2] = static_cast<uint8_t>(color.blue);
}

// Integer-centre circle geometry: rows y + h for |h| <= reach, half width sqrt(D - h * h).
struct int_circle {
  int64_t reach;   // R
  int64_t square;  // D
};

// A radius that is not a number draws nothing, like one too large.
bool int_radius_usable(float radius) { return radius <= MAX_INT_RADIUS; }

bool float_circle_usable(float x, float y, float radius) {
  return std::isfinite(x) && std::isfinite(y) && radius <= MAX_FLOAT_RADIUS;
}

int_circle int_circle_of(float radius) {
  if (radius < 0) return {1, 0};
  return {static_cast<int64_t>(std::floor(radius)) + 1,
          static_cast<int64_t>(std::floor(radius * (radius + 0.5f)))};
}

bool int_circle_misses(const vesk_pixel_access &pixels, int64_t x, int64_t y, int64_t reach) {
  return y - reach >= pixels.height || y + reach < 0 || x - reach >= pixels.width || x + reach < 0;
}

bool float_circle_misses(const vesk_pixel_access &pixels, float x, float y, float r) {
  return y - r >= pixels.height || y + r < 0 || x - r >= pixels.width || x + r < 0;
}

// The rows a float-centre circle covers, clipped.
void float_circle_rows(const vesk_pixel_access &pixels, float cy, float r, int64_t *first,
                       int64_t *last) {
  *first = std::max<int64_t>(static_cast<int64_t>(std::floor(cy - r + 0.5f)), 0);
  *last = std::min<int64_t>(static_cast<int64_t>(std::floor(cy + r + 0.5f)), pixels.height - 1);
}

}  // namespace

void vesk_bitmap::DrawFilledCircle(int x, int y, const vesk_rgb &color, float radius) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawFilledCircle(), pixel data failed?\n");
  if (!int_radius_usable(radius)) return;
  const int_circle c = int_circle_of(radius);
  if (int_circle_misses(pixels, x, y, c.reach)) return;
  const uint32_t word = vesk_pixel_word(color.red, color.green, color.blue, 255);
  const int64_t first = std::max<int64_t>(-c.reach, -int64_t(y));
  const int64_t last = std::min<int64_t>(int64_t(y) + c.reach, pixels.height - 1) - y;
  for (int64_t h = first; h <= last; h++) {
    const int64_t q = c.square - h * h;
    if (q < 0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    if (x + half < 0 || x - half >= pixels.width) continue;
    fill_span(pixels, y + h, x - half, x + half, word);
  }
}

void vesk_bitmap::DrawFilledCircle(const vesk_rgb &color, float x, float y, float radius) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawFilledCircle(), pixel data failed?\n");
  if (!float_circle_usable(x, y, radius)) return;
  if (radius < 0) radius = 0;
  if (float_circle_misses(pixels, x, y, radius)) return;
  const float square = radius * radius;
  const uint32_t word = vesk_pixel_word(color.red, color.green, color.blue, 255);
  int64_t first, last;
  float_circle_rows(pixels, y, radius, &first, &last);
  for (int64_t row = first; row <= last; row++) {
    const float dy = y - static_cast<float>(row);
    const float q = square - dy * dy;
    if (q < 0) continue;
    const float s = std::sqrt(q);
    fill_span(pixels, row, static_cast<int64_t>(std::floor(x - s)) + 1,
              static_cast<int64_t>(std::floor(x + s)), word);
  }
}

void vesk_bitmap::DrawCircle(int x, int y, const vesk_rgb &color, float radius) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  if (!int_radius_usable(radius)) return;
  const int_circle c = int_circle_of(radius);
  if (int_circle_misses(pixels, x, y, c.reach)) return;
  // Rows give the steep parts of the outline, columns the flat ones.
  const int64_t first_row = std::max<int64_t>(-c.reach, -int64_t(y));
  const int64_t last_row = std::min<int64_t>(int64_t(y) + c.reach, pixels.height - 1) - y;
  for (int64_t h = first_row; h <= last_row; h++) {
    const int64_t q = c.square - h * h;
    if (q < 0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    set_rgb(pixels, x - half, y + h, color);
    set_rgb(pixels, x + half, y + h, color);
  }
  const int64_t first_col = std::max<int64_t>(int64_t(x) - c.reach, 0);
  const int64_t last_col = std::min<int64_t>(int64_t(x) + c.reach, pixels.width - 1);
  for (int64_t col = first_col; col <= last_col; col++) {
    const int64_t w = col - x;
    const int64_t q = c.square - w * w;
    if (q < 0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    set_rgb(pixels, col, y - half, color);
    set_rgb(pixels, col, y + half, color);
  }
}

void vesk_bitmap::DrawCircle(const vesk_rgb &color, float x, float y, float radius) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  if (!float_circle_usable(x, y, radius)) return;
  if (radius < 0) radius = 0;
  if (float_circle_misses(pixels, x, y, radius)) return;
  const float square = radius * radius;
  int64_t first, last;
  float_circle_rows(pixels, y, radius, &first, &last);
  for (int64_t row = first; row <= last; row++) {
    const float dy = y - static_cast<float>(row);
    const float q = square - dy * dy;
    if (q < 0) continue;
    const float s = std::sqrt(q);
    set_rgb(pixels, static_cast<int64_t>(std::floor(x - s)) + 1, row, color);
    set_rgb(pixels, static_cast<int64_t>(std::floor(x + s)), row, color);
  }
  const int64_t first_col = std::max<int64_t>(static_cast<int64_t>(std::floor(x - radius + 0.5f)), 0);
  const int64_t last_col =
      std::min<int64_t>(static_cast<int64_t>(std::floor(x + radius + 0.5f)), pixels.width - 1);
  for (int64_t col = first_col; col <= last_col; col++) {
    const float dx = x - static_cast<float>(col);
    const float q = square - dx * dx;
    if (q < 0) continue;
    const float s = std::sqrt(q);
    set_rgb(pixels, col, static_cast<int64_t>(std::floor(y - s + 0.5f)), color);
    set_rgb(pixels, col, static_cast<int64_t>(std::floor(y + s + 0.5f)), color);
  }
}

namespace {

// One non-horizontal polygon edge of the scan-line fill.
struct polygon_edge {
  int64_t upper;  // the next row at which the edge acts (its top row at first)
  int64_t lower;  // its bottom row
  double x;       // x at row `upper`
  double slope;   // x change per row
  bool active;    // the edge has passed its top row and now bounds spans
};

// Above this many skipped rows an edge's x is advanced by one multiplication instead of one
// addition per row; below it the sums match a row-by-row walk bit for bit.
constexpr int64_t EXACT_SKIP_ROWS = 1 << 16;

// A span end as a column, truncated toward zero and held just outside the bitmap when far away.
int64_t span_column(double x, int width) {
  const double t = std::trunc(x);
  if (t < -1.0) return -1;
  if (t > width) return width;
  return static_cast<int64_t>(t);
}

void sort_by_x(std::vector<polygon_edge> &edges) {
  std::stable_sort(edges.begin(), edges.end(),
                   [](const polygon_edge &a, const polygon_edge &b) { return a.x < b.x; });
}

}  // namespace

void vesk_bitmap::DrawPolygon(int count, const vesk_point *points, int offset_x, int offset_y,
                              const vesk_rgb &outline, const vesk_rgb &fill) {
  if (count < 3) {
    if (debug_level > 0)
      debug_printf("Error in vesk_bitmap::DrawPolygon(), only got %d points, need a minimum of 3.\n",
                   count);
    return;
  }
  if (count > MAX_POLYGON_POINTS) {
    if (debug_level > 0)
      debug_printf("Error in vesk_bitmap::DrawPolygon(), got %d points, max is %d.\n", count,
                   MAX_POLYGON_POINTS);
    return;
  }
  if (!points) return;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;

  auto px = [&](int i) { return int64_t(points[i].x) + offset_x; };
  auto py = [&](int i) { return int64_t(points[i].y) + offset_y; };

  // Edges from the last point to the first, then from each point to the next.
  std::vector<polygon_edge> edges;
  edges.reserve(static_cast<size_t>(count));
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (int i = 0; i < count; i++) {
    const int a = i == 0 ? count - 1 : i - 1;
    const int b = i;
    int64_t xa = px(a), ya = py(a), xb = px(b), yb = py(b);
    if (ya == yb) continue;
    if (ya > yb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    edges.push_back({ya, yb, static_cast<double>(xa),
                     static_cast<double>(xb - xa) / static_cast<double>(yb - ya), false});
    top = std::min(top, ya);
    bottom = std::max(bottom, yb);
  }
  sort_by_x(edges);

  // Rows above the bitmap draw nothing: bring every edge to the state it has at row 0.
  int64_t row = top;
  if (!edges.empty() && row < 0) {
    const int64_t first_visible = std::min<int64_t>(0, bottom + 1);
    std::vector<polygon_edge> kept;
    for (polygon_edge e : edges) {
      if (e.upper >= first_visible) {
        kept.push_back(e);
        continue;
      }
      if (e.lower < first_visible) continue;
      const int64_t rows = first_visible - e.upper;
      if (rows <= EXACT_SKIP_ROWS) {
        for (int64_t r = 0; r < rows; r++) e.x += e.slope;
      } else {
        e.x += e.slope * static_cast<double>(rows);
      }
      e.upper = first_visible;
      e.active = true;
      kept.push_back(e);
    }
    edges.swap(kept);
    sort_by_x(edges);
    row = first_visible;
  }

  const int64_t last_row = std::min<int64_t>(bottom, pixels.height - 1);
  for (; row <= last_row && !edges.empty(); row++) {
    const polygon_edge *pending = nullptr;
    for (polygon_edge &e : edges) {
      if (e.upper > row) continue;
      if (!e.active) {
        e.active = true;
        continue;
      }
      if (!pending) {
        pending = &e;
        continue;
      }
      vesk_draw_line_on(pixels, span_column(pending->x, pixels.width), row,
                        span_column(e.x, pixels.width), row, fill);
      pending = nullptr;
    }
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [row](const polygon_edge &e) { return e.lower < row + 1; }),
                edges.end());
    for (polygon_edge &e : edges) {
      if (e.upper <= row) {
        e.upper = row + 1;
        e.x += e.slope;
      }
    }
    sort_by_x(edges);
  }

  for (int i = 0; i < count; i++) {
    const int a = i == 0 ? count - 1 : i - 1;
    vesk_draw_line_on(pixels, px(a), py(a), px(i), py(i), outline);
  }
}
