#include "toolkit/background_theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"
#include "toolkit/pixel_fill.h"
#include "toolkit/theme_codes.h"

namespace {

struct theme_shades {
  vesk_rgb bright, middle, dark;
};

// In the order of vesk_theme_codes.
constexpr theme_shades SHADES[VESK_THEME_COUNT] = {
    {{80, 0, 0}, {56, 0, 0}, {32, 0, 0}},        // red
    {{80, 32, 16}, {56, 24, 16}, {32, 16, 8}},   // brown
    {{80, 80, 0}, {56, 56, 0}, {32, 32, 0}},     // yellow
    {{48, 80, 0}, {32, 56, 0}, {16, 32, 0}},     // ygreen
    {{0, 80, 0}, {0, 48, 0}, {0, 32, 0}},        // green
    {{0, 56, 80}, {0, 40, 64}, {0, 24, 48}},     // cyan
    {{0, 0, 96}, {0, 0, 64}, {0, 0, 32}},        // blue
    {{80, 0, 80}, {56, 0, 56}, {32, 0, 32}},     // purple
    {{64, 64, 64}, {32, 32, 32}, {16, 16, 16}},  // grey
};

constexpr int MAZE_CELL = 5;
constexpr int BUBBLE_CELL = 16;
constexpr uint32_t BUBBLE_PASS_SEED = 1097233;
constexpr uint32_t BUBBLE_PASS_SEED_STEP = 137;
constexpr uint32_t BUBBLE_ROW_SEED_STEP = 128144;
constexpr uint32_t BUBBLE_ROW_SEED_PASS_STEP = 16;

struct background_themes {
  vesk_background_theme themes[VESK_THEME_COUNT];
  vesk_background_theme *current = nullptr;

  background_themes() {
    for (int t = 0; t < VESK_THEME_COUNT; t++) {
      themes[t].init(vesk_theme_names[t], vesk_theme_codes[t]);
      themes[t].bright = SHADES[t].bright;
      themes[t].middle = SHADES[t].middle;
      themes[t].dark = SHADES[t].dark;
    }
    current = find(VESK_THEME_GREY);
  }

  vesk_background_theme *find(int code) {
    for (auto &theme : themes)
      if (theme.code == code) return &theme;
    return nullptr;
  }
};

background_themes &all_themes() {
  static background_themes *themes = new background_themes;
  return *themes;
}

// The patterns' own generator, in its fixed initial state from program start; every row starts
// again from that state, so a redraw repeats the picture.
Random &pattern_random() {
  static Random *random = new Random;
  return *random;
}
const Random &pattern_random_at_load = pattern_random();

void restart_random(uint32_t seed) {
  Random &random = pattern_random();
  random.restore_state();
  random.mix(seed);
}

// Where a draw writes: the pixels of an area of the bitmap, [x0, x1) x [y0, y1).
struct drawn_area {
  const vesk_pixel_access &pixels;
  int x0, y0, x1, y1;

  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  // Every pixel of the area, colour and alpha 255.
  void fill(const vesk_rgb &color) const {
    vesk_fill_rows(pixels.at(x0, y0), pixels.stride, y1 - y0, x1 - x0,
                   vesk_pixel_word(color.red, color.green, color.blue, 255));
  }
};

// A cell's line: the MAZE_CELL + 1 pixels from (x, y) on in steps of (dx, dy), each -1, 0 or 1,
// that are inside the area; colour bytes only. These are the pixels the bitmap's line from
// (x, y) to (x + MAZE_CELL dx, y + MAZE_CELL dy) sets: along an axis or a diagonal the walk
// takes every step on both axes it moves on. A whole window's cells make hundreds of thousands
// of such lines.
void cell_line(const drawn_area &area, int x, int y, int dx, int dy, const vesk_rgb &color) {
  for (int i = 0; i <= MAZE_CELL; i++, x += dx, y += dy) {
    if (!area.holds(x, y)) continue;
    uint8_t *p = area.pixels.at(x, y);
    p[0] = static_cast<uint8_t>(color.red);
    p[1] = static_cast<uint8_t>(color.green);
    p[2] = static_cast<uint8_t>(color.blue);
  }
}

// A cell's line stays within MAZE_CELL pixels of the cell's corner on both axes, and a bubble
// within BUBBLE_REACH of its centre: cells and bubbles farther from the area are passed over
// (their random numbers are drawn all the same, so the rest come out as in a whole picture).
constexpr int BUBBLE_REACH = 6;

void draw_maze(const drawn_area &area, const vesk_background_theme &theme, int pattern) {
  area.fill(vesk_color_black);
  Random &random = pattern_random();
  const int c = MAZE_CELL;
  for (int y = 0; y < area.pixels.height && y - c < area.y1; y += c) {
    if (y + c < area.y0) continue;
    restart_random(static_cast<uint32_t>(y));
    for (int x = 0; x < area.pixels.width && x - c < area.x1; x += c) {
      const uint32_t r = random.next_uint32();
      if (x + c < area.x0) continue;
      if (pattern == VESK_PATTERN_MAZE3) {
        const vesk_rgb &color = (r & 2) ? theme.middle : theme.bright;
        if (r & 1)
          cell_line(area, x, y, 1, 1, color);
        else
          cell_line(area, x + c, y, -1, 1, color);
        continue;
      }
      const vesk_rgb &color =
          (pattern == VESK_PATTERN_MAZE2 && ((r >> 2) & 7) == 0) ? theme.bright : theme.middle;
      static const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      cell_line(area, x, y, steps[r & 3][0], steps[r & 3][1], color);
    }
  }
}

// The disc vesk_bitmap::DrawFilledCircle draws about an integer centre, within the area.
void disc(const drawn_area &area, int x, int y, const vesk_rgb &color, float radius) {
  const int64_t reach = radius < 0 ? 1 : static_cast<int64_t>(std::floor(radius)) + 1;
  const int64_t square = radius < 0 ? 0 : static_cast<int64_t>(std::floor(radius * (radius + 0.5f)));
  const uint32_t word = vesk_pixel_word(color.red, color.green, color.blue, 255);
  for (int64_t h = -reach; h <= reach; h++) {
    const int64_t row = y + h;
    const int64_t q = square - h * h;
    if (row < area.y0 || row >= area.y1 || q < 0) continue;
    const int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    const int64_t left = std::max<int64_t>(x - half, area.x0);
    const int64_t right = std::min<int64_t>(x + half, area.x1 - 1);
    if (left > right) continue;
    uint32_t *p = reinterpret_cast<uint32_t *>(area.pixels.at(int(left), int(row)));
    std::fill(p, p + (right - left + 1), word);
  }
}

void draw_bubbles(const drawn_area &area, const vesk_background_theme &theme) {
  area.fill(vesk_color_black);
  Random &random = pattern_random();
  const int w = area.pixels.width, h = area.pixels.height;
  const int end_x = ((w + BUBBLE_CELL - 1) / BUBBLE_CELL) * BUBBLE_CELL;
  const vesk_rgb *colors[4] = {&theme.dark, &theme.dark, &theme.middle, &theme.bright};
  for (uint32_t pass = 0; pass < 4; pass++) {
    uint32_t row_seed = BUBBLE_PASS_SEED + BUBBLE_PASS_SEED_STEP * pass;
    for (int y = 0; y < h; y += BUBBLE_CELL) {
      restart_random(row_seed);
      row_seed += BUBBLE_ROW_SEED_STEP + BUBBLE_ROW_SEED_PASS_STEP * pass;
      if (y + BUBBLE_CELL + BUBBLE_REACH < area.y0 || y - BUBBLE_REACH >= area.y1) continue;
      for (int x = -BUBBLE_CELL; x != end_x && x - BUBBLE_REACH < area.x1; x += BUBBLE_CELL) {
        const uint32_t r1 = random.next_uint32();
        const uint32_t r2 = random.next_uint32();
        const uint32_t r3 = random.next_uint32();
        const int cx = x + static_cast<int>(r1 & 15), cy = y + static_cast<int>(r2 & 15);
        if (cx + BUBBLE_REACH < area.x0) continue;
        const int radius = static_cast<int>((r3 >> 2) & 3) + 2;
        disc(area, cx, cy, *colors[pass], static_cast<float>(radius));
        disc(area, cx, cy, vesk_color_black, static_cast<float>(radius - 1));
      }
    }
  }
}

}  // namespace

void vesk_background_theme::init(const char *theme_name, int theme_code) {
  bright = middle = dark = vesk_rgb();
  pattern = VESK_PATTERN_NONE;
  name = theme_name ? theme_name : "";
  code = theme_code;
}

void vesk_background_theme::draw(vesk_bitmap &bitmap) const {
  draw(bitmap, 0, 0, bitmap.GetWidth(), bitmap.GetHeight());
}

void vesk_background_theme::draw(vesk_bitmap &bitmap, int x, int y, int width, int height) const {
  vesk_pixel_access pixels(bitmap);
  if (!pixels.ok()) return;
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t(x) + width, pixels.width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t(y) + height, pixels.height));
  const drawn_area area{pixels, std::max(x, 0), std::max(y, 0), x1, y1};
  if (area.x0 >= area.x1 || area.y0 >= area.y1) return;
  const vesk_background_theme &theme = get_background_theme();
  switch (theme.pattern) {
    case VESK_PATTERN_SOLID:
      area.fill(theme.dark);
      break;
    case VESK_PATTERN_MAZE1:
    case VESK_PATTERN_MAZE2:
    case VESK_PATTERN_MAZE3:
      draw_maze(area, theme, theme.pattern);
      break;
    case VESK_PATTERN_BUBBLES:
      draw_bubbles(area, theme);
      break;
    default:
      area.fill(vesk_color_black);
      break;
  }
}

vesk_background_theme &get_background_theme() { return *all_themes().current; }

void set_background_theme_color(int code) {
  background_themes &themes = all_themes();
  vesk_background_theme *theme = themes.find(code);
  if (!theme) {
    if (debug_level > 1)
      debug_printf("Error in set_background_theme_color() - null theme for index %d.\n", code);
    theme = themes.find(VESK_THEME_BLUE);
  }
  const int pattern = themes.current->pattern;
  themes.current = theme;
  theme->pattern = pattern;
}

void set_background_style(int pattern) { get_background_theme().pattern = pattern; }

void clear_background_black(vesk_bitmap &bitmap) { bitmap.Clear(vesk_color_black); }

void fill_background_solid(vesk_bitmap &bitmap) { bitmap.Clear(get_background_theme().dark); }
