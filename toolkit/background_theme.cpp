#include "toolkit/background_theme.h"

#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"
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

// A cell's line: the MAZE_CELL + 1 pixels from (x, y) on in steps of (dx, dy), each -1, 0 or 1,
// that are inside the bitmap; colour bytes only. These are the pixels the bitmap's line from
// (x, y) to (x + MAZE_CELL dx, y + MAZE_CELL dy) sets: along an axis or a diagonal the walk
// takes every step on both axes it moves on. A whole window's cells make hundreds of thousands
// of such lines.
void cell_line(const vesk_pixel_access &pixels, int x, int y, int dx, int dy, const vesk_rgb &color) {
  for (int i = 0; i <= MAZE_CELL; i++, x += dx, y += dy) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(pixels.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(pixels.height))
      continue;
    uint8_t *p = pixels.at(x, y);
    p[0] = static_cast<uint8_t>(color.red);
    p[1] = static_cast<uint8_t>(color.green);
    p[2] = static_cast<uint8_t>(color.blue);
  }
}

void draw_maze(vesk_bitmap &bitmap, const vesk_background_theme &theme, int pattern) {
  bitmap.Clear(vesk_color_black);
  vesk_pixel_access pixels(bitmap);
  if (!pixels.ok()) return;
  Random &random = pattern_random();
  const int c = MAZE_CELL;
  for (int y = 0; y < pixels.height; y += c) {
    restart_random(static_cast<uint32_t>(y));
    for (int x = 0; x < pixels.width; x += c) {
      const uint32_t r = random.next_uint32();
      if (pattern == VESK_PATTERN_MAZE3) {
        const vesk_rgb &color = (r & 2) ? theme.middle : theme.bright;
        if (r & 1)
          cell_line(pixels, x, y, 1, 1, color);
        else
          cell_line(pixels, x + c, y, -1, 1, color);
        continue;
      }
      const vesk_rgb &color =
          (pattern == VESK_PATTERN_MAZE2 && ((r >> 2) & 7) == 0) ? theme.bright : theme.middle;
      static const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      cell_line(pixels, x, y, steps[r & 3][0], steps[r & 3][1], color);
    }
  }
}

void draw_bubbles(vesk_bitmap &bitmap, const vesk_background_theme &theme) {
  bitmap.Clear(vesk_color_black);
  Random &random = pattern_random();
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  const int end_x = ((w + BUBBLE_CELL - 1) / BUBBLE_CELL) * BUBBLE_CELL;
  const vesk_rgb *colors[4] = {&theme.dark, &theme.dark, &theme.middle, &theme.bright};
  for (uint32_t pass = 0; pass < 4; pass++) {
    uint32_t row_seed = BUBBLE_PASS_SEED + BUBBLE_PASS_SEED_STEP * pass;
    for (int y = 0; y < h; y += BUBBLE_CELL) {
      restart_random(row_seed);
      row_seed += BUBBLE_ROW_SEED_STEP + BUBBLE_ROW_SEED_PASS_STEP * pass;
      for (int x = -BUBBLE_CELL; x != end_x; x += BUBBLE_CELL) {
        const uint32_t r1 = random.next_uint32();
        const uint32_t r2 = random.next_uint32();
        const uint32_t r3 = random.next_uint32();
        const int cx = x + static_cast<int>(r1 & 15), cy = y + static_cast<int>(r2 & 15);
        const int radius = static_cast<int>((r3 >> 2) & 3) + 2;
        bitmap.DrawFilledCircle(cx, cy, *colors[pass], static_cast<float>(radius));
        bitmap.DrawFilledCircle(cx, cy, vesk_color_black, static_cast<float>(radius - 1));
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
  const vesk_background_theme &theme = get_background_theme();
  switch (theme.pattern) {
    case VESK_PATTERN_SOLID:
      bitmap.Clear(theme.dark);
      break;
    case VESK_PATTERN_MAZE1:
    case VESK_PATTERN_MAZE2:
    case VESK_PATTERN_MAZE3:
      draw_maze(bitmap, theme, theme.pattern);
      break;
    case VESK_PATTERN_BUBBLES:
      draw_bubbles(bitmap, theme);
      break;
    default:
      bitmap.Clear(vesk_color_black);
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
