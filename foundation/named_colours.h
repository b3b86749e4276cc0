// The toolkit's colour type and the eleven fixed colours that widgets and panels use for frames,
// backgrounds, text and markers. The colours are true constants (constant-initialised), so code
// that runs during the static initialisation of other files may read them, on any thread.
#pragma once

struct vesk_rgb {
  constexpr vesk_rgb() : red(0), green(0), blue(0) {}
  constexpr vesk_rgb(int r, int g, int b) : red(r), green(g), blue(b) {}

  int red;    // 0 to 255
  int green;  // 0 to 255
  int blue;   // 0 to 255
};

constexpr bool operator==(const vesk_rgb &a, const vesk_rgb &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
constexpr bool operator!=(const vesk_rgb &a, const vesk_rgb &b) { return !(a == b); }

inline constexpr vesk_rgb vesk_color_white{255, 255, 255};
inline constexpr vesk_rgb vesk_color_light_grey{192, 192, 192};
inline constexpr vesk_rgb vesk_color_grey{128, 128, 128};
inline constexpr vesk_rgb vesk_color_dark_grey{64, 64, 64};
inline constexpr vesk_rgb vesk_color_black{0, 0, 0};
inline constexpr vesk_rgb vesk_color_magenta{255, 0, 255};
inline constexpr vesk_rgb vesk_color_blue{0, 0, 255};
inline constexpr vesk_rgb vesk_color_cyan{0, 255, 255};
inline constexpr vesk_rgb vesk_color_green{0, 255, 0};
inline constexpr vesk_rgb vesk_color_yellow{255, 255, 0};
inline constexpr vesk_rgb vesk_color_red{255, 0, 0};

// The eleven colours in the order they are defined above, for code that walks them.
struct vesk_named_colors {
  static constexpr int COUNT = 11;
  static constexpr const vesk_rgb *all[COUNT] = {
      &vesk_color_white, &vesk_color_light_grey, &vesk_color_grey,  &vesk_color_dark_grey,
      &vesk_color_black, &vesk_color_magenta,    &vesk_color_blue,  &vesk_color_cyan,
      &vesk_color_green, &vesk_color_yellow,     &vesk_color_red};
};
