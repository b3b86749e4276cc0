/*
 * Paints the lattice into a bitmap in layers, each over the one before, in the order that
 * automap_paint_map() sets. A cell is scale x scale pixels, but rooms spread half a cell into the
 * passages around them, so neighbouring tiles meet in the middle of a passage. known_room()
 * answers for positions outside the lattice too, which lets the layers look at neighbours without
 * edge tests. Textures and paths draw their random numbers from generators seeded with room ids,
 * so an unchanged map is seeded the same way at each repaint. Nothing is kept between calls.
 */
#include "panels/automap/automap_painter.h"

#include <cmath>

#include "panels/automap/automap_terrain_colors.h"
#include "toolkit/bitmap.h"

namespace {

constexpr int kWall = 4;          // passage or diagonal code: a wall
constexpr int kDoorOpen = 2;      // green bar
constexpr int kDoorClosed = 3;    // red bar
constexpr int kSixBits = 0x3F;
constexpr int kHighCodeShift = 16;
constexpr int kTextureDensity = 32;  // one light and one dark pixel per 32 pixels of tile
constexpr int kRandomLow15 = 0x7FFF;

constexpr int kMarkStar = 0x1;
constexpr int kMarkRoad = 0x2;
constexpr int kMarkPaths = 0x6;  // road or trail
constexpr int kMarkUp = 0x8;
constexpr int kMarkDown = 0x10;
constexpr int kMarkTriangle = 0x20;

inline constexpr vesk_rgb kStarBlue{5, 170, 255};
inline constexpr vesk_rgb kHexagonOrange{255, 167, 0};

// Geometry of one cell at scale s.
struct cell_box {
  int x0, y0;  // first pixel
  int x1, y1;  // last pixel
  int cx, cy;  // centre
};

cell_box box_of(int x, int y, int s) {
  // Cells start at pixel 1, not 0. At s = 9, cell 11 covers pixels 100 to 108 and has its centre
  // at 104.
  return {s * x + 1, s * y + 1, s * x + s, s * y + s, s * x + s / 2 + 1, s * y + s / 2 + 1};
}

// Returns null both outside the lattice and for a cell without a room, so callers need one test
// for the two cases.
const automap_cell *known_room(const automap_lattice &cells, int x, int y) {
  const automap_cell *room = cells.at(x, y);
  return room && room->room_id != 0 ? room : nullptr;
}

// Any nonzero code counts as closed, doors as well as walls; a position outside the lattice counts
// as not closed.
bool closed_passage(const automap_lattice &cells, int x, int y) {
  const automap_cell *cell = cells.at(x, y);
  return cell && cell->link_code != 0;
}

vesk_rgb base_of(const automap_lattice &cells, int x, int y) {
  return automap_room_base_color(known_room(cells, x, y));
}

// ---- Layer 1: terrain ----

void paint_tiles(vesk_bitmap &map, const automap_lattice &cells, int s) {
  for (int x = 1; x < AUTOMAP_SIDE; x += 2)
    for (int y = 1; y < AUTOMAP_SIDE; y += 2) {
      const automap_cell *room = known_room(cells, x, y);
      if (!room) continue;
      // The tile is 2s wide, reaching half a cell past the room on both sides. At s = 9 the room
      // at x = 1 fills columns 6 to 23 and the one at x = 3 starts at 24, so no gap is left.
      int left = s * x - s / 2 + 1;
      int top = s * y - s / 2 + 1;
      map.DrawFilledRectangle(left, top, left + 2 * s - 1, top + 2 * s - 1,
                              automap_room_base_color(room));
    }
}

// Softens the edge between two tiles with a three-pixel ramp over their boundary. One known room
// is enough; the other side then takes the colour that automap_room_base_color() gives for no
// room.
void paint_seams(vesk_bitmap &map, const automap_lattice &cells, int s) {
  for (int y = 2; y <= 20; y += 2)
    for (int x = 1; x < AUTOMAP_SIDE; x += 2) {
      if (!known_room(cells, x, y - 1) && !known_room(cells, x, y + 1)) continue;
      int cx = s * x + s / 2 + 1;
      // The ramp stops short of the corner patches: at s = 9 and x = 1 it covers columns 7 to 21,
      // while the patches beside it take 4 to 6 and 22 to 24.
      map.DrawYGradientRectangle(cx - s + 2, s * y + s / 2, cx + s - 2, s * y + s / 2 + 2,
                                 base_of(cells, x, y - 1), base_of(cells, x, y + 1));
    }
  for (int x = 2; x <= 20; x += 2)
    for (int y = 1; y < AUTOMAP_SIDE; y += 2) {
      if (!known_room(cells, x - 1, y) && !known_room(cells, x + 1, y)) continue;
      int cy = s * y + s / 2 + 1;
      map.DrawXGradientRectangle(s * x + s / 2, cy - s + 2, s * x + s / 2 + 2, cy + s - 2,
                                 base_of(cells, x - 1, y), base_of(cells, x + 1, y));
    }
}

// Fills the 3 x 3 pixels where four tiles meet, which the seams leave out, by blending the four
// room colours in both directions.
void paint_corner_patches(vesk_bitmap &map, const automap_lattice &cells, int s) {
  for (int x = 2; x <= 20; x += 2)
    for (int y = 2; y <= 20; y += 2) {
      if (!known_room(cells, x - 1, y - 1) && !known_room(cells, x + 1, y - 1) &&
          !known_room(cells, x - 1, y + 1) && !known_room(cells, x + 1, y + 1))
        continue;
      const vesk_rgb nw = base_of(cells, x - 1, y - 1), ne = base_of(cells, x + 1, y - 1);
      const vesk_rgb sw = base_of(cells, x - 1, y + 1), se = base_of(cells, x + 1, y + 1);
      // The four weights add up to 16, hence the division in blend. The top left pixel takes 9/16
      // of nw, 3/16 each of ne and sw and 1/16 of se; with nw.red 160 and the others 0 it gets 90.
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) {
          // Quarter steps: the patch's pixels sit at 1/4, 2/4 and 3/4 between the rooms.
          int wl = 3 - i, wr = i + 1, wt = 3 - j, wb = j + 1;
          auto blend = [&](int a, int b, int c, int d) {
            return (a * wl * wt + b * wr * wt + c * wl * wb + d * wr * wb) / 16;
          };
          map.SetPixelRGB(s * x + s / 2 + i, s * y + s / 2 + j,
                          blend(nw.red, ne.red, sw.red, se.red),
                          blend(nw.green, ne.green, sw.green, se.green),
                          blend(nw.blue, ne.blue, sw.blue, se.blue));
        }
    }
}

void paint_textures(vesk_bitmap &map, const automap_lattice &cells, int s) {
  const int64_t w = 2 * s - 3;
  // At a scale of 4, w is 5 and 25 is below 32, so small maps get no texture. At 9, w is 15 and n
  // is 225 / 32 = 7: seven light and seven dark pixels per room.
  if (w * w < kTextureDensity) return;
  const int n = static_cast<int>(w * w / kTextureDensity);
  for (int x = 1; x < AUTOMAP_SIDE; x += 2)
    for (int y = 1; y < AUTOMAP_SIDE; y += 2) {
      const automap_cell *room = known_room(cells, x, y);
      if (!room) continue;
      vesk_rgb dark, base, light;
      vesk_automap_get_terrain_colors(room->terrain, dark, base, light);
      automap_pattern_random random(static_cast<uint32_t>(room->room_id));
      // One pixel inside the tile, so that with w = 2s - 3 the specks stay off the seams and
      // corner patches.
      const int left = s * x - s / 2 + 2, top = s * y - s / 2 + 2;
      for (int k = 0; k < 2 * n; k++) {
        // Scales a 15-bit number to 0 .. w - 1: with w = 15 the largest, 32767, gives 14. The x
        // draw must stay before the y draw, or the pattern of every room changes.
        int px = left + static_cast<int>(((random.next() & kRandomLow15) * w) >> 15);
        int py = top + static_cast<int>(((random.next() & kRandomLow15) * w) >> 15);
        // The light pixels come first, so a dark one that lands on the same spot replaces it.
        map.SetPixel(px, py, k < n ? light : dark);
      }
    }
}

// ---- Layer 2: corridors through the corners ----

// Fills the part of the corner cell between a diagonal and one of its sides with ramped lines
// parallel to the diagonal, and closes it with a white double edge half a cell out.
// (ax, ay) -> (bx, by) is the diagonal; (dx, dy) the step of each further line toward the side.
void paint_corridor_side(vesk_bitmap &map, int ax, int ay, int bx, int by, int adx, int ady,
                         int bdx, int bdy, int half, const vesk_rgb &from, const vesk_rgb &to) {
  // Both ends move together, so the lines stay parallel to the diagonal. With half = 4, steps 0 to
  // 3 are colour ramps and steps 4 and 5 the white edge.
  for (int k = 0; k < half; k++)
    map.DrawGradientLine(ax + adx * k, ay + ady * k, bx + bdx * k, by + bdy * k, from, to);
  for (int k = half; k <= half + 1; k++)
    map.DrawLine(ax + adx * k, ay + ady * k, bx + bdx * k, by + bdy * k, vesk_color_white);
}

// Draws the diagonal links between rooms through the corner cells, and joins the walls in corners
// that no such link crosses. The two halves of link_code are unpacked here, one for each diagonal.
void paint_corridors(vesk_bitmap &map, const automap_lattice &cells, int s) {
  const int half = s / 2;
  const int quarter = s / 4;
  for (int x = 0; x < AUTOMAP_SIDE; x += 2)
    for (int y = 0; y < AUTOMAP_SIDE; y += 2) {
      const cell_box b = box_of(x, y, s);
      const int link = cells(x, y).link_code;
      const int low = link & kSixBits;
      const int high = (link >> kHighCodeShift) & kSixBits;
      const bool nw = known_room(cells, x - 1, y - 1), se = known_room(cells, x + 1, y + 1);
      const bool ne = known_room(cells, x + 1, y - 1), sw = known_room(cells, x - 1, y + 1);
      const bool above = closed_passage(cells, x, y - 1), below = closed_passage(cells, x, y + 1);
      const bool left = closed_passage(cells, x - 1, y), right = closed_passage(cells, x + 1, y);

      const bool falling = low != kWall && (nw || se);   // north-west to south-east
      const bool rising = high != kWall && (ne || sw);   // north-east to south-west
      if (falling) {
        const vesk_rgb from = base_of(cells, x - 1, y - 1), to = base_of(cells, x + 1, y + 1);
        // A side is filled and edged only where it is shut off: no room lies there, or both
        // passages leading round it are closed. Otherwise the terrain stays open on that side.
        const bool upper_right = !ne || (above && right);
        const bool lower_left = !sw || (below && left);
        if (upper_right)
          paint_corridor_side(map, b.x0, b.y0, b.x1, b.y1, 1, 0, 0, -1, half, from, to);
        if (lower_left)
          paint_corridor_side(map, b.x0, b.y0, b.x1, b.y1, 0, 1, -1, 0, half, from, to);
        // The door bar crosses the whole corridor, so it is drawn only when both sides have an
        // edge to end at.
        if (upper_right && lower_left && (low == kDoorOpen || low == kDoorClosed)) {
          const vesk_rgb &bar = low == kDoorOpen ? automap_bar_green : automap_bar_red;
          map.DrawLine(b.cx + quarter, b.cy - quarter, b.cx - quarter, b.cy + quarter, bar);
          // The same line one pixel to the right thickens the bar, since a single diagonal line
          // touches only at its corners.
          map.DrawLine(b.cx + quarter + 1, b.cy - quarter, b.cx - quarter + 1, b.cy + quarter, bar);
        }
      }
      if (rising) {
        const vesk_rgb from = base_of(cells, x + 1, y - 1), to = base_of(cells, x - 1, y + 1);
        const bool upper_left = !nw || (above && left);
        const bool lower_right = !se || (below && right);
        if (upper_left)
          paint_corridor_side(map, b.x1, b.y0, b.x0, b.y1, -1, 0, 0, -1, half, from, to);
        if (lower_right)
          paint_corridor_side(map, b.x1, b.y0, b.x0, b.y1, 0, 1, 1, 0, half, from, to);
        if (upper_left && lower_right && (high == kDoorOpen || high == kDoorClosed)) {
          const vesk_rgb &bar = high == kDoorOpen ? automap_bar_green : automap_bar_red;
          map.DrawLine(b.cx - quarter, b.cy - quarter, b.cx + quarter, b.cy + quarter, bar);
          map.DrawLine(b.cx - quarter + 1, b.cy - quarter, b.cx + quarter + 1, b.cy + quarter, bar);
        }
      }
      // A corridor already occupies the corner, and joints drawn to its centre would cut across
      // it.
      if (falling || rising) continue;
      // Wall joints toward the closed passages.
      for (int d = -1; d <= 1; d++) {
        // Three pixels wide about the cell centre, to line up with the three lines of a wall in
        // paint_passage_bars().
        if (above && y > 0) map.DrawLine(b.cx + d, b.cy, b.cx + d, b.y0, vesk_color_white);
        if (below && y < AUTOMAP_SIDE - 1) map.DrawLine(b.cx + d, b.cy, b.cx + d, b.y1, vesk_color_white);
        if (left && x > 0) map.DrawLine(b.cx, b.cy + d, b.x0, b.cy + d, vesk_color_white);
        if (right && x < AUTOMAP_SIDE - 1) map.DrawLine(b.cx, b.cy + d, b.x1, b.cy + d, vesk_color_white);
      }
    }
}

// ---- Layer 3: roads and trails ----

bool has_path(const automap_cell *room) { return room && (room->room_marks & kMarkPaths) != 0; }
// Unlike has_path(), this needs a room that is not null; callers ask has_path() first.
bool has_road(const automap_cell *room) { return (room->room_marks & kMarkRoad) != 0; }

// A straight road or trail between two room centres along x (horizontal) or y (vertical).
void paint_straight_path(vesk_bitmap &map, int from, int to, int line, bool horizontal, bool road,
                         automap_pattern_random &random) {
  auto plot = [&](int along, int across, const vesk_rgb &color) {
    if (horizontal)
      map.SetPixel(along, across, color);
    else
      map.SetPixel(across, along, color);
  };
  // State 3 has offset 1, which puts the first pixel exactly on the line.
  int state = 3;
  for (int p = from; p <= to; p++) {
    // Offsets 0, 1 and 2 become line + 1, line and line - 1, so the path strays at most one pixel
    // from the line.
    const int at = line + 1 - road_wander_offset(state);
    if (road) {
      plot(p, at - 1, automap_road_light);
      plot(p, at, automap_road_dark);
      plot(p, at + 1, automap_road_light);
    } else if (p == from || p == to) {
      // The end pixels of a trail are always drawn and do not wander, so that trails meeting in a
      // room join at its centre.
      plot(p, line, automap_road_dark);
    } else if ((random.next() & 0xF0) != 0) {
      // Leaves out a pixel when four bits of the random number are all zero, which breaks the
      // trail up; roads have no such gaps.
      plot(p, at, automap_road_dark);
    }
    state = road_wander(state, random);
  }
}

// A diagonal path from (ax, ay) to (bx, by), |bx - ax| == |by - ay|.
void paint_diagonal_path(vesk_bitmap &map, int ax, int ay, int bx, int by, bool road,
                         automap_pattern_random &random) {
  const int dx = bx > ax ? 1 : -1, dy = by > ay ? 1 : -1;
  if (road) {
    // Two light lines, one on each side of the staircase.
    map.DrawLine(ax + dx, ay, bx, by - dy, automap_road_light);
    map.DrawLine(ax, ay + dy, bx - dx, by, automap_road_light);
  }
  int x = ax, y = ay;
  map.SetPixel(x, y, automap_road_dark);
  // Both coordinates move by one each round, so y reaches by exactly when x reaches bx. This is
  // why the two distances must be equal.
  while (x != bx) {
    // Each diagonal step gets one extra pixel at a random side, so the dark line has no
    // corner-only contacts.
    if (random.next() & 1)
      map.SetPixel(x + dx, y, automap_road_dark);  // beside
    else
      map.SetPixel(x, y + dy, automap_road_dark);  // above (or below)
    x += dx;
    y += dy;
    map.SetPixel(x, y, automap_road_dark);
  }
}

void paint_roads(vesk_bitmap &map, const automap_lattice &cells, int s) {
  auto centre = [s](int c) { return s * c + s / 2 + 1; };
  // Horizontal pairs across the passages x even, y odd.
  for (int x = 2; x <= 20; x += 2)
    for (int y = 1; y < AUTOMAP_SIDE; y += 2) {
      const automap_cell *a = known_room(cells, x - 1, y), *b = known_room(cells, x + 1, y);
      // A path needs marks in both rooms and a passage that is not a wall. Doors do not interrupt
      // it; their bars are painted over it later. has_path() also rejects null, so the ids below
      // can be read.
      if (!has_path(a) || !has_path(b) || cells(x, y).link_code == kWall) continue;
      automap_pattern_random random(static_cast<uint32_t>(a->room_id ^ b->room_id));
      paint_straight_path(map, centre(x - 1), centre(x + 1), centre(y), true,
                          has_road(a) && has_road(b), random);
    }
  // Vertical pairs across the passages x odd, y even.
  for (int x = 1; x < AUTOMAP_SIDE; x += 2)
    for (int y = 2; y <= 20; y += 2) {
      const automap_cell *upper = known_room(cells, x, y - 1), *lower = known_room(cells, x, y + 1);
      if (!has_path(upper) || !has_path(lower) || cells(x, y).link_code == kWall) continue;
      // Doubling the upper id makes the seed depend on which room is above. The arithmetic is
      // unsigned so that a large id wraps instead of overflowing.
      automap_pattern_random random(
          static_cast<uint32_t>(lower->room_id ^ (2u * static_cast<uint32_t>(upper->room_id))));
      paint_straight_path(map, centre(y - 1), centre(y + 1), centre(x), false,
                          has_road(upper) && has_road(lower), random);
    }
  // Diagonal pairs through the corners.
  for (int x = 2; x <= 20; x += 2)
    for (int y = 2; y <= 20; y += 2) {
      const automap_cell *nw = known_room(cells, x - 1, y - 1), *se = known_room(cells, x + 1, y + 1);
      const automap_cell *ne = known_room(cells, x + 1, y - 1), *sw = known_room(cells, x - 1, y + 1);
      const int link = cells(x, y).link_code;
      const bool rising = has_path(ne) && has_path(sw) && (link & kSixBits) != kWall;
      const bool falling =
          has_path(nw) && has_path(se) && ((link >> kHighCodeShift) & kSixBits) != kWall;
      if (!rising && !falling) continue;
      // The seed comes from the sw and ne rooms even when only the other diagonal is drawn, with 0
      // for a missing room. When both are drawn, the second continues the same random sequence.
      const uint32_t seed = static_cast<uint32_t>(sw ? sw->room_id : 0) ^
                            (2u * static_cast<uint32_t>(ne ? ne->room_id : 0));
      automap_pattern_random random(seed);
      if (rising)
        paint_diagonal_path(map, centre(x - 1), centre(y + 1), centre(x + 1), centre(y - 1),
                            has_road(ne) && has_road(sw), random);
      if (falling)
        paint_diagonal_path(map, centre(x - 1), centre(y - 1), centre(x + 1), centre(y + 1),
                            has_road(nw) && has_road(se), random);
    }
}

// ---- Layer 4: room symbols ----

struct symbol_shape {
  int bit;
  // Tells whether bit is looked up in room_marks or in room_symbols.
  bool in_marks;
  // Corners to advance per line, out of count around the circle: 1 draws a plain polygon, 2 of 5 a
  // five-pointed star.
  int stride;
  int count;
  vesk_rgb color;
};

// The first that applies is drawn.
constexpr symbol_shape kSymbols[] = {
    {kMarkTriangle, true, 1, 3, vesk_color_yellow},
    {0x1, false, 1, 4, vesk_color_green},
    {0x2, false, 1, 5, vesk_color_red},
    {0x4, false, 2, 7, vesk_color_cyan},
    {0x20, false, 2, 5, kStarBlue},
    {0x10, false, 1, 8, vesk_color_magenta},
    {0x8, false, 1, 6, kHexagonOrange},
};

void paint_symbols(vesk_bitmap &map, const automap_lattice &cells, int s) {
  // Larger than half a cell, so symbols reach into the passages: at s = 9 the radius is 7, still
  // within the room's tile.
  const int r = s - 2;
  const int arm = s / 3;
  for (int x = 1; x < AUTOMAP_SIDE; x += 2)
    for (int y = 1; y < AUTOMAP_SIDE; y += 2) {
      const automap_cell *room = known_room(cells, x, y);
      if (!room) continue;
      const cell_box b = box_of(x, y, s);
      // This star stands alone: the continue also skips the coloured shapes and the up and down
      // arrows.
      if (room->room_marks & kMarkStar) {
        draw_star_polygon(map, b.cx, b.cy, r, 3, 8, vesk_color_black);
        continue;
      }
      // Table order is the priority, not bit order. Room symbols of 0x6 match both 0x2 and 0x4,
      // and only the red pentagon is drawn.
      for (const symbol_shape &shape : kSymbols) {
        int bits = shape.in_marks ? room->room_marks : room->room_symbols;
        if (!(bits & shape.bit)) continue;
        draw_star_polygon(map, b.cx, b.cy, r, shape.stride, shape.count, shape.color);
        break;
      }
      // The second pass moves one pixel toward the centre, which makes the arrow two pixels thick.
      // A room with both marks gets both arrows.
      for (int k = 0; k <= 1; k++) {
        if (room->room_marks & kMarkUp) {
          int tip = b.cy - r + k;
          map.DrawLine(b.cx, tip, b.cx - arm, tip + arm, vesk_color_black);
          map.DrawLine(b.cx, tip, b.cx + arm, tip + arm, vesk_color_black);
        }
        if (room->room_marks & kMarkDown) {
          int tip = b.cy + r - k;
          map.DrawLine(b.cx, tip, b.cx - arm, tip - arm, vesk_color_black);
          map.DrawLine(b.cx, tip, b.cx + arm, tip - arm, vesk_color_black);
        }
      }
    }
}

// ---- Layer 5: passage bars ----

void paint_passage_bars(vesk_bitmap &map, const automap_lattice &cells, int s) {
  for (int x = 0; x < AUTOMAP_SIDE; x++)
    for (int y = 0; y < AUTOMAP_SIDE; y++) {
      // Equal parity means odd/odd or even/even. What remains are passages, whose link_code is one
      // plain code rather than two packed ones.
      if ((x & 1) == (y & 1)) continue;  // rooms and corners
      const int code = cells(x, y).link_code;
      if (code != kDoorOpen && code != kDoorClosed && code != kWall) continue;
      const bool horizontal = (x & 1) == 1;  // between a room and the one above or below
      // The bar spans the cell lengthwise and runs through its middle: at s = 9, cell (1, 2) gets
      // columns 10 to 18 at row 23.
      const int start = s * (horizontal ? x : y) + 1, end = s * (horizontal ? x : y) + s;
      const int mid = s * (horizontal ? y : x) + s / 2 + 1;
      auto line = [&](int a0, int a1, int across, const vesk_rgb &color) {
        if (horizontal)
          map.DrawLine(a0, across, a1, across, color);
        else
          map.DrawLine(across, a0, across, a1, color);
      };
      if (code == kWall) {
        line(start, end, mid - 1, vesk_color_white);
        // The middle line is one pixel longer at both ends, so it reaches into the neighbouring
        // corner cells.
        line(start - 1, end + 1, mid, vesk_color_white);
        line(start, end, mid + 1, vesk_color_white);
      } else {
        line(start, end, mid, code == kDoorOpen ? automap_bar_green : automap_bar_red);
      }
    }
}

}  // namespace

// Null and a room id of 0 are treated alike, and the terrain is then not looked up; base keeps its
// initial value.
vesk_rgb automap_room_base_color(const automap_cell *room) {
  vesk_rgb dark, base, light;
  if (room && room->room_id != 0) vesk_automap_get_terrain_colors(room->terrain, dark, base, light);
  return base;
}

// Moves a path's sideways state, 0 to 6, by the low four bits of one random number: 0 to 3 step
// down, 12 to 15 step up, the rest stay. States 0, 3 and 6 are resting places and the others lie
// halfway, so a shift takes two steps the same way: 3 to 4 keeps offset 1, then 4 to 6 gives
// offset 2. A step back from 4 returns to 3, which prevents jitter.
int road_wander(int state, automap_pattern_random &random) {
  const int r = random.next();
  if ((r & 0xC) == 0 && state > 0) {
    if (state == 5) return 3;
    if (state == 2) return 0;
    return state - 1;
  }
  if ((r & 0xF) >= 12 && state <= 5) {
    if (state == 1) return 3;
    if (state == 4) return 6;
    return state + 1;
  }
  return state;
}

int road_wander_offset(int state) {
  if (state <= 1) return 0;
  if (state <= 4) return 1;
  return 2;
}

void draw_star_polygon(vesk_bitmap &bitmap, int cx, int cy, int r, int stride, int count,
                       const vesk_rgb &color) {
  // Also keeps the division by count below away from zero.
  if (count < 1) return;
  int px = cx, py = cy - r;
  for (int k = 1; k <= count; k++) {
    // The last corner is a whole number of turns from the first, so the outline closes. With
    // stride 2 and count 5 the corners come at 144, 288, 432, 576 and 720 degrees.
    const double angle = k * stride * 2.0 * M_PI / count;
    // The cast cuts toward zero, so rounding never puts a corner farther out than r.
    const int nx = cx - static_cast<int>(r * std::sin(angle));
    const int ny = cy - static_cast<int>(r * std::cos(angle));
    bitmap.DrawLine(px, py, nx, ny, color);
    px = nx;
    py = ny;
  }
}

void automap_paint_map(vesk_bitmap &map, const automap_lattice &cells, int scale) {
  map.Clear(vesk_color_black);
  paint_tiles(map, cells, scale);
  paint_seams(map, cells, scale);
  paint_corner_patches(map, cells, scale);
  paint_textures(map, cells, scale);
  paint_corridors(map, cells, scale);
  paint_roads(map, cells, scale);
  paint_symbols(map, cells, scale);
  // Bars come last because roads cross the passages and symbols reach into them; painted earlier,
  // walls and doors would be partly covered.
  paint_passage_bars(map, cells, scale);
}
