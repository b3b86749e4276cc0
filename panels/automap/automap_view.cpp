/*
 * Composes one frame of the automap window from the painted map and the animation state. Each case
 * replaces the ones after it: black when logged out, a growing or shrinking square during a zoom,
 * otherwise the shifted map with the player's marker and, under the pointer, the compass on top.
 * Nothing here changes the state, so a frame can be drawn again at will.
 */
#include "panels/automap/automap_view.h"

#include <cmath>
#include <cstring>

#include "panels/automap/automap_painter.h"
#include "panels/automap/automap_state.h"
#include "toolkit/bitmap.h"

namespace {

constexpr int kMarkerContrastLimit = 175;

struct compass_label {
  const char *text;
  int angle;       // arrow direction, degrees clockwise from up
  int hover_code;  // hit-test code of the direction
  int exit_bit;
};

// Centres and arrow sizes depend on the view size; see label_centre and arrow_size.
constexpr compass_label kLabels[] = {
    {"N", 0, 7, AUTOMAP_EXIT_N},       {"S", 180, 3, AUTOMAP_EXIT_S},
    {"E", 90, 1, AUTOMAP_EXIT_E},      {"W", 270, 5, AUTOMAP_EXIT_W},
    {"D", 180, 9, AUTOMAP_EXIT_DOWN},  {"U", 0, 10, AUTOMAP_EXIT_UP},
    {"NW", -45, 6, AUTOMAP_EXIT_NW},   {"NE", 45, 8, AUTOMAP_EXIT_NE},
    {"SW", -135, 4, AUTOMAP_EXIT_SW},  {"SE", 135, 2, AUTOMAP_EXIT_SE},
};

// The index follows the order of kLabels, so both must change together. In a view of 381 pixels h
// = 190, q = 156 and d = 110: N lies at (190, 34) and NE at (300, 80). Since 71 percent is about
// one over the square root of two, the diagonal labels lie on the same circle as the straight
// ones.
void label_centre(int index, int v, int *x, int *y) {
  const int h = v / 2, q = 41 * v / 100, d = 71 * q / 100;
  const int xs[] = {h, h, h + q, h - q, 92 * v / 100, 92 * v / 100, h - d, h + d, h - d, h + d};
  const int ys[] = {h - q, h + q, h, h, 92 * v / 100, 8 * v / 100, h - d, h - d, h + d, h + d};
  *x = xs[index];
  *y = ys[index];
}

// Uses floor because a cast cuts toward zero: -6.36 + 0.5 = -5.86 must become -6, not -5, or the
// arrow's two sides would differ.
int round_half_up(double value) { return static_cast<int>(std::floor(value + 0.5)); }

void draw_arrow(vesk_bitmap &view, int cx, int cy, int size, int angle, const vesk_rgb &outline,
                const vesk_rgb &fill) {
  const double e = size / 4;
  const double a = angle * M_PI / 180.0;
  // The vector u runs across the arrow and w from tip to tail, each a quarter of the size long.
  // Rounding them before they are multiplied keeps the points symmetric. At angle 0 and size 30, e
  // = 7, u = (7, 0) and w = (0, 7), so the tip is 28 pixels above the centre and the shaft ends 21
  // below it.
  const int ux = round_half_up(e * std::cos(a)), uy = round_half_up(e * std::sin(a));
  const int wx = round_half_up(-e * std::sin(a)), wy = round_half_up(e * std::cos(a));
  const vesk_point points[7] = {
      {-4 * wx, -4 * wy},          {4 * ux, 4 * uy},           {2 * ux, 2 * uy},
      {2 * ux + 3 * wx, 2 * uy + 3 * wy}, {-2 * ux + 3 * wx, -2 * uy + 3 * wy},
      {-2 * ux, -2 * uy},          {-4 * ux, -4 * uy},
  };
  // A black rim one pixel wide all round keeps the arrow readable on any terrain.
  for (int i = 0; i < 7; i++) {
    const vesk_point &p = points[i], &q = points[(i + 1) % 7];
    for (int ox = -1; ox <= 1; ox++)
      for (int oy = -1; oy <= 1; oy++)
        if (ox || oy)
          view.DrawLine(cx + p.x + ox, cy + p.y + oy, cx + q.x + ox, cy + q.y + oy,
                        vesk_color_black);
  }
  // Drawn after the rim, to cover the black lines that fell inside the shape.
  view.DrawPolygon(7, points, cx, cy, outline, fill);
}

void draw_compass(vesk_bitmap &view, const vesk_automap_state &state, const vesk_font &font) {
  const int v = state.view_size;
  int one_w = 0, one_h = 0, two_w = 0, two_h = 0;
  // One measurement serves all labels of the same length, so their text boxes line up; narrower
  // letters are centred only approximately.
  vesk_bitmap::MeasureText(font, "W", &one_w, &one_h);
  vesk_bitmap::MeasureText(font, "NW", &two_w, &two_h);
  for (int i = 0; i < 10; i++) {
    const compass_label &label = kLabels[i];
    const bool exit = (state.exit_mask & label.exit_bit) != 0;
    const bool hovered = state.hover_code == label.hover_code;
    vesk_rgb outline, fill, text;
    // An exit decides the colours before hovering does: a hovered exit turns brighter green, a
    // hovered direction without one dark red.
    if (exit) {
      outline = vesk_color_white;
      fill = hovered ? vesk_rgb(64, 160, 64) : vesk_rgb(32, 64, 32);
      text = vesk_color_white;
    } else if (hovered) {
      outline = vesk_rgb(128, 128, 128);
      fill = vesk_rgb(64, 32, 32);
      text = vesk_color_white;
    } else {
      outline = vesk_rgb(96, 96, 96);
      fill = vesk_rgb(32, 32, 32);
      text = vesk_rgb(96, 96, 96);
    }
    int cx, cy;
    label_centre(i, v, &cx, &cy);
    const bool two_letters = std::strlen(label.text) == 2;
    const int size = two_letters ? v / 10 : 2 * v / 25;
    draw_arrow(view, cx, cy, size, label.angle, outline, fill);
    const int w = two_letters ? two_w : one_w, h = two_letters ? two_h : one_h;
    view.DrawTextTransparent(font, label.text, cx - w / 2, cy - h / 2, text);
  }
}

}  // namespace

vesk_rgb automap_marker_color(const vesk_automap_state &state) {
  const automap_cell &room = state.cells(AUTOMAP_PLAYER_ROOM, AUTOMAP_PLAYER_ROOM);
  if (room.room_id == 0) return vesk_color_white;
  const vesk_rgb base = automap_room_base_color(&room);
  // Each channel is set to the far end from the terrain's: a base of (200, 100, 50) gives a marker
  // of (0, 255, 255).
  return vesk_rgb(base.red > kMarkerContrastLimit ? 0 : 255,
                  base.green > kMarkerContrastLimit ? 0 : 255,
                  base.blue > kMarkerContrastLimit ? 0 : 255);
}

void automap_compose_view(vesk_bitmap &view, vesk_bitmap &map, const vesk_automap_state &state,
                          bool logged_in, const vesk_font *compass_font) {
  if (!logged_in) {
    view.Clear(vesk_color_black);
    return;
  }
  const int s = state.scale;
  const int h = state.view_size / 2;
  if (state.zoom_counter != 0) {
    view.Clear(vesk_color_black);
    // The three squares nest inward and form a line three pixels thick. At scale 21 and counter 9
    // the half side is 189, which just fits the half view of 190.
    const int e = state.zoom_counter * s;
    for (int k = 0; k < 3; k++) {
      const int a = e - k;
      view.DrawLine(h - a, h - a, h + a, h - a, vesk_color_white);
      view.DrawLine(h + a, h - a, h + a, h + a, vesk_color_white);
      view.DrawLine(h + a, h + a, h - a, h + a, vesk_color_white);
      view.DrawLine(h - a, h + a, h - a, h - a, vesk_color_white);
    }
    return;
  }
  const int m = state.map_size / 2;
  // Puts the centre of the middle room on the view's centre when the offsets are 0. At scale 21
  // that is 190 - 241 - 1 = -52, and the room's centre at pixel 242 lands on 190. The map is 484
  // pixels wide, so a scroll of 42 either way still covers the view and no clearing is needed.
  view.DrawBitmapIgnoreAlpha(map, h - m - 1 - state.offset_x, h - m - 1 - state.offset_y);

  const vesk_rgb marker = automap_marker_color(state);
  // Two diamonds one pixel apart make the outline thicker; at scale 21 their radii are 9 and 10,
  // which keeps them within the player's room.
  for (int r = s / 2 - 1; r <= s / 2; r++) {
    view.DrawLine(h, h - r, h + r, h, marker);
    view.DrawLine(h + r, h, h, h + r, marker);
    view.DrawLine(h, h + r, h - r, h, marker);
    view.DrawLine(h - r, h, h, h - r, marker);
  }
  if (state.mouse_inside && compass_font) draw_compass(view, state, *compass_font);
}
