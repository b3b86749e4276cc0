// Drawing primitives of vesk_bitmap, checked by reading the pixels back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/toolkit/bitmap_pixels.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"

namespace {

// Three small, unequal, non-zero channels: a pixel left black or written with its channels in
// another order does not pass for background.
constexpr vesk_rgb kBack{1, 2, 3};
constexpr vesk_rgb kInk{200, 100, 50};

using pixel_set = std::set<std::pair<int, int>>;

// The pixels that differ from the background colour.
pixel_set painted(vesk_bitmap &b, const vesk_rgb &background = kBack) {
  pixel_set out;
  // Row after row, so pixel (x, y) is at y * width + x. A pixel drawn in the background colour
  // itself does not count as painted, so tests draw in colours that differ from it.
  const std::vector<long> all = pixels_of(b);
  for (int y = 0; y < b.GetHeight(); y++)
    for (int x = 0; x < b.GetWidth(); x++)
      if (all[y * b.GetWidth() + x] != rgb(background)) out.insert({x, y});
  return out;
}

// Many expected sets below are written for the default 16 x 12 (last column 15, last row 11, 16 *
// 12 pixels when full); another default breaks them.
vesk_bitmap fresh(int w = 16, int h = 12) {
  vesk_bitmap b(w, h);
  b.Clear(kBack);
  return b;
}

// Both corners are included. The corners must come in order: with x1 > x2 or y1 > y2 the set is
// empty.
pixel_set rect_pixels(int x1, int y1, int x2, int y2) {
  pixel_set out;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) out.insert({x, y});
  return out;
}

// The step-by-step line walk, written plainly from its description, as the reference.
void reference_line(int x1, int y1, int x2, int y2, pixel_set *out) {
  if (x1 == x2 && y1 == y2) {
    out->insert({x1, y1});
    return;
  }
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  // Lines closer to horizontal set one pixel a column, the others one pixel a row; an exact
  // diagonal goes with the rows.
  if (dy < dx) {
    // Walking from left to right whichever end came first makes a line and its reverse set the
    // same pixels, also where rounding would differ.
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // The error starts at half the span, which centres the steps. For (0,0)-(3,1) dx is 3, dy 1
    // and e starts at 1: after x = 0 it is 0, after x = 1 it is -1, so y becomes 1 and e 2. The
    // pixels are (0,0), (1,0), (2,1), (3,1).
    int e = dx / 2, y = y1;
    for (int x = x1; x <= x2; x++) {
      out->insert({x, y});
      e -= dy;
      if (e < 0) {
        // A level line has dy 0, so e stays at or above 0 and the -1 chosen for equal ends is not
        // applied.
        y += y2 > y1 ? 1 : -1;
        e += dx;
      }
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // The same walk with the axes exchanged: one pixel a row, x stepping when the error runs out.
    int e = dy / 2, x = x1;
    for (int y = y1; y <= y2; y++) {
      out->insert({x, y});
      e -= dx;
      if (e < 0) {
        x += x2 > x1 ? 1 : -1;
        e += dy;
      }
    }
  }
}

// The scan-line fill walked row by row over every row, with its bubble sort, as the reference.
void reference_polygon(const std::vector<vesk_point> &pts, pixel_set *fill, pixel_set *outline) {
  // An edge runs downwards from row upper to row lower. Once started, upper is moved along to the
  // next row to do, and x is the crossing on that row, slope further for each row.
  struct edge {
    int upper, lower;
    double x, slope;
    // 0 until the edge has been met on its first row; that first meeting only marks it and fills
    // nothing.
    int flag;
  };
  const int n = static_cast<int>(pts.size());
  std::vector<edge> table;
  // With level edges only, the table stays empty and top stays above bottom, so the row loop does
  // not run.
  int top = INT_MAX, bottom = INT_MIN;
  for (int i = 0; i < n; i++) {
    // The first point is paired with the last, which closes the polygon.
    vesk_point a = pts[i == 0 ? n - 1 : i - 1], b = pts[i];
    // A level edge would divide by zero in the slope; its pixels come from the outline.
    if (a.y == b.y) continue;
    // The upper end goes first, so that x starts at the top and slope is the change for one row
    // down.
    if (a.y > b.y) std::swap(a, b);
    table.push_back({a.y, b.y, double(a.x), double(b.x - a.x) / (b.y - a.y), 0});
    top = std::min(top, a.y);
    bottom = std::max(bottom, b.y);
  }
  auto bubble = [&] {
    // The table has at most n edges, so n - 1 passes sort it. Equal x keep their order, as only a
    // strictly greater one is exchanged.
    for (int pass = 0; pass < n - 1; pass++)
      for (size_t j = 0; j + 1 < table.size(); j++)
        if (table[j].x > table[j + 1].x) std::swap(table[j], table[j + 1]);
  };
  bubble();
  // For the triangle (5,1), (9,9), (1,9) two edges start at x = 5 with slopes -0.5 and 0.5. Row 1
  // only marks them; on row 2 they are at 4.5 and 5.5, and pixels 4 to 5 are filled.
  for (int y = top; y <= bottom; y++) {
    // Index of the left edge of a span that waits for its right one. It is reset on each row, so
    // an edge left without a partner fills nothing.
    int pending = -1;
    for (size_t j = 0; j < table.size(); j++) {
      if (table[j].upper > y) continue;
      if (table[j].flag == 0) {
        table[j].flag = 1;
        continue;
      }
      if (pending < 0) {
        pending = static_cast<int>(j);
        continue;
      }
      // The crossings are cut towards zero, not rounded down: -0.5 becomes column 0. The fill
      // under test has to agree with this left of the bitmap too.
      reference_line(int(table[pending].x), y, int(table[j].x), y, fill);
      pending = -1;
    }
    std::vector<edge> kept;
    // An edge still takes part on its lower row and is dropped after it, before x moves on.
    for (auto e : table)
      if (!(e.lower < y + 1)) kept.push_back(e);
    table = kept;
    for (auto &e : table)
      if (e.upper <= y) {
        // Only edges already started advance; one that begins further down keeps its x until its
        // own row.
        e.upper = y + 1;
        e.x += e.slope;
      }
    // Edges may cross between rows, and pairing from left to right needs them in order of x again.
    bubble();
  }
  // The outline uses the points as given, level edges included, and goes to a set of its own so
  // that callers can put it over the fill.
  for (int i = 0; i < n; i++) {
    const vesk_point a = pts[i == 0 ? n - 1 : i - 1], b = pts[i];
    reference_line(a.x, a.y, b.x, b.y, outline);
  }
}

// The references walk the whole shape without clipping; cutting afterwards gives what a correctly
// clipped drawing must show.
pixel_set inside(const pixel_set &all, int w, int h) {
  pixel_set out;
  for (auto p : all)
    if (p.first >= 0 && p.second >= 0 && p.first < w && p.second < h) out.insert(p);
  return out;
}

TEST(BitmapConstruction, NewBitmapHasAlpha255AndDeepCopies) {
  vesk_bitmap b(7, 5);
  EXPECT_EQ(b.GetPixelAlpha(6, 4), 255);
  EXPECT_EQ(b.GetPixelRGB(6, 4), 0);
  // One made to be filled whole by its maker has the size, whatever its pixels.
  vesk_bitmap unfilled(3000, 2000, vesk_bitmap_unfilled);
  EXPECT_EQ(unfilled.GetWidth(), 3000);
  EXPECT_EQ(unfilled.GetHeight(), 2000);
  // The pixels are read only after this fill, since their values before it are not specified.
  unfilled.Clear(kInk);
  EXPECT_EQ(unfilled.GetPixelRGB(2999, 1999), rgb(kInk));
  EXPECT_EQ(unfilled.GetPixelAlpha(2999, 1999), 255);
  b.Clear(kInk);
  vesk_bitmap copy(b);
  // Clearing the original after the copy shows whether the two share pixels: the copy must keep
  // kInk.
  b.Clear(kBack);
  EXPECT_EQ(copy.GetPixelRGB(3, 3), rgb(kInk));
  int w = 0, h = 0;
  // Either pointer may be null when only one measure is wanted.
  copy.GetSize(&w, nullptr);
  copy.GetSize(nullptr, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
}

// A shared bitmap shows the source's pixels without a copy; assigning to it copies into pixels
// of its own and leaves the source as it was.
TEST(BitmapConstruction, SharedBitmapReadsTheSourceAndAssignmentLeavesItAlone) {
  vesk_bitmap source(4, 3);
  source.Clear(vesk_rgb(10, 20, 30));
  vesk_bitmap shared(vesk_bitmap_shared, source);
  EXPECT_TRUE(shared.IsSameAs(source));
  EXPECT_EQ(shared.GetPixelRGB(3, 2), 0x0A141EL);
  vesk_bitmap other(2, 2);
  other.Clear(vesk_rgb(200, 0, 0));
  // The assignment changes the size as well, so writing through to the source would show both in
  // its width and in its pixels.
  shared = other;
  EXPECT_FALSE(shared.IsSameAs(source));
  EXPECT_EQ(shared.GetWidth(), 2);
  EXPECT_EQ(shared.GetPixelRGB(1, 1), 0xC80000L);
  EXPECT_EQ(source.GetWidth(), 4);
  EXPECT_EQ(source.GetPixelRGB(3, 2), 0x0A141EL);
}

TEST(BitmapPixels, ClearAlphaKeepsEveryColour) {
  // A width that is no multiple of the words done at a time.
  vesk_bitmap b(37, 5);
  {
    vesk_pixel_access px(b);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 37; x++) {
        uint8_t *p = px.at(x, y);
        // Each channel has its own pattern, so mixed-up channels show. The colours stay at 40 or
        // below; the alpha wraps once, at (36, 4), where 36 * 7 + 4 = 256 becomes 0.
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x + y), p[3] = static_cast<uint8_t>(x * 7 + y);
      }
  }
  b.ClearAlpha();
  // Counting gives one failure for the whole bitmap instead of up to 185.
  int wrong = 0;
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 37; x++)
      wrong += b.GetPixelRGB(x, y) != (long(x) << 16 | long(y) << 8 | long(x + y)) ||
               b.GetPixelAlpha(x, y) != 255;
  EXPECT_EQ(wrong, 0);
}

TEST(BitmapPixels, SetPixelIgnoresOutsideAndKeepsAlpha) {
  vesk_bitmap b = fresh(4, 4);
  b.DrawBitmapIgnoreAlpha(b, 0, 0);
  // One step outside each edge, then the int limits.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {INT_MIN, INT_MAX}})
    b.SetPixel(x, y, kInk);
  EXPECT_TRUE(painted(b).empty());
  // Only the low byte of each value is kept: 0x1FF gives 255, 0x100 gives 0 and -1 gives 255.
  b.SetPixelRGB(1, 2, 0x1FF, 0x100, -1);
  EXPECT_EQ(b.GetPixelRGB(1, 2), 0xFF00FF);
  // Lightening stops at 255: red and blue are there already and must not wrap, while green goes
  // from 0 to 0x20.
  b.LightenPixelRGB(1, 2, 0x10, 0x20, 0x10);
  EXPECT_EQ(b.GetPixelRGB(1, 2), 0xFF20FF);
}

struct rect_case {
  const char *name;
  int x1, y1, x2, y2;
  pixel_set expected;
};

TEST(BitmapRectangles, FilledRectangleClipsAtEveryEdge) {
  // From -big to big is 2^31, one more than an int holds, so a width worked out in int would
  // overflow.
  const int big = 1 << 30;
  // Both corners belong to the rectangle: columns 13 to 20 on a bitmap 16 wide leave 13 to 15.
  const std::vector<rect_case> cases = {
      {"corners in any order", 5, 5, 2, 8, rect_pixels(2, 5, 5, 8)},
      {"left of the bitmap", -9, 1, -1, 4, {}},
      {"above the bitmap", 1, -9, 4, -1, {}},
      {"right of the bitmap", 16, 1, 30, 4, {}},
      {"below the bitmap", 1, 12, 4, 30, {}},
      {"crossing the right edge", 13, 0, 20, 0, rect_pixels(13, 0, 15, 0)},
      {"crossing the bottom edge", 0, 10, 0, 20, rect_pixels(0, 10, 0, 11)},
      {"huge", -big, -big, big, big, rect_pixels(0, 0, 15, 11)},
      {"int limits", INT_MIN, INT_MIN, INT_MAX, 0, rect_pixels(0, 0, 15, 0)},
  };
  for (const auto &c : cases) {
    vesk_bitmap b = fresh();
    b.DrawFilledRectangle(c.x1, c.y1, c.x2, c.y2, kInk);
    EXPECT_EQ(painted(b), c.expected) << c.name;
  }
}

TEST(BitmapRectangles, FillsWriteAlpha255) {
  vesk_bitmap b(4, 4);
  vesk_bitmap clear(4, 4);
  {
    // Alpha 0 everywhere, then a fill restores it.
    vesk_pixel_access px(clear);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) px.at(x, y)[3] = 0;
  }
  clear.DrawFilledRectangle(1, 1, 2, 2, kInk);
  // SetPixel writes the colour but leaves the alpha at 0, unlike the fill, which sets it to 255.
  clear.SetPixel(0, 0, kInk);
  EXPECT_EQ(clear.GetPixelAlpha(1, 1), 255);
  EXPECT_EQ(clear.GetPixelAlpha(0, 0), 0);
  EXPECT_EQ(clear.GetPixelAlpha(3, 3), 0);
}

TEST(BitmapRectangles, GradientsCarryOneStepAndRestartAtTheEdge) {
  vesk_bitmap b = fresh();
  // Three columns divide the ramp into four steps of 255 * 256 / 4 = 16320, and the first column
  // is already one step in: 16320 >> 8 = 63, then 127 and 191. Neither end colour is reached.
  b.DrawXGradientRectangle(2, 0, 4, 1, vesk_color_black, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(2, 0), 0x3F3F3F);  // 63
  EXPECT_EQ(b.GetPixelRGB(3, 1), 0x7F7F7F);  // 127
  EXPECT_EQ(b.GetPixelRGB(4, 0), 0xBFBFBF);  // 191
  EXPECT_EQ(b.GetPixelRGB(5, 0), rgb(kBack));

  b.DrawYGradientRectangle(6, 2, 6, 4, vesk_color_black, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(6, 2), 0x3F3F3F);
  EXPECT_EQ(b.GetPixelRGB(6, 4), 0xBFBFBF);

  // Columns -2..0: the span counts all three, the visible one is the first step.
  b.DrawXGradientRectangle(-2, 8, 0, 8, vesk_color_black, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(0, 8), 0x3F3F3F);

  // Falling ramp from red to black.
  b.DrawXGradientRectangle(10, 10, 12, 10, vesk_color_red, vesk_color_black);
  EXPECT_EQ(b.GetPixelRGB(10, 10), 0xBF0000);  // (255 * 256 - 16320) >> 8 = 191
  EXPECT_EQ(b.GetPixelRGB(12, 10), 0x3F0000);
}

TEST(BitmapRectangles, FourCornerGradient) {
  vesk_bitmap b = fresh();
  // The first two colours belong to the top corners and the last two to the bottom ones, so the
  // values change by row and are equal along it.
  b.DrawGradientRectangle(0, 0, 2, 2, vesk_color_black, vesk_color_black, vesk_color_white,
                          vesk_color_white);
  // Rows 0..2 of a span of 4: 63, 127, 191 down every column.
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0x3F3F3F);
  EXPECT_EQ(b.GetPixelRGB(2, 1), 0x7F7F7F);
  EXPECT_EQ(b.GetPixelRGB(1, 2), 0xBFBFBF);
}

TEST(BitmapLines, KnownPaths) {
  vesk_bitmap b = fresh();
  b.DrawLine(3, 3, 3, 3, kInk);
  EXPECT_EQ(painted(b), (pixel_set{{3, 3}}));
  b = fresh();
  b.DrawLine(0, 0, 3, 1, kInk);
  EXPECT_EQ(painted(b), (pixel_set{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  b = fresh();
  // The same line from its other end must set the same pixels.
  b.DrawLine(3, 1, 0, 0, kInk);
  EXPECT_EQ(painted(b), (pixel_set{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
}

TEST(BitmapLines, MatchTheStepByStepWalkWhereverTheEndsLie) {
  // A fixed seed repeats the same lines on each run with the same standard library.
  std::mt19937 gen(7);
  // The range passes the 20 x 14 bitmap on all four sides, so ends fall inside, outside and across
  // each edge.
  std::uniform_int_distribution<int> coord(-40, 60);
  for (int i = 0; i < 1500; i++) {
    const int x1 = coord(gen), y1 = coord(gen), x2 = coord(gen), y2 = coord(gen);
    vesk_bitmap b = fresh(20, 14);
    b.DrawLine(x1, y1, x2, y2, kInk);
    pixel_set expected;
    // The error is carried along from the true start of the line; a drawing that began afresh at
    // the bitmap's edge would step at other columns or rows and fail here.
    reference_line(x1, y1, x2, y2, &expected);
    ASSERT_EQ(painted(b), inside(expected, 20, 14)) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST(BitmapLines, HugeCoordinatesDrawTheVisiblePart) {
  const int big = 1 << 30;
  vesk_bitmap b = fresh();
  // The ends are 2^31 apart, more than an int holds, and walking there pixel by pixel would take
  // far too long.
  b.DrawLine(-big, 5, big, 5, kInk);
  EXPECT_EQ(painted(b), rect_pixels(0, 5, 15, 5));
  b = fresh();
  // Both spans are 2^32 - 1. A diagonal sets one pixel a row, and the bitmap has 12 rows.
  b.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
  // The diagonal through the origin, one step off where the halves meet.
  EXPECT_EQ(painted(b).size(), 12u);
  b = fresh();
  b.DrawLine(4, -big, 4, big, kInk);
  EXPECT_EQ(painted(b), rect_pixels(4, 0, 4, 11));
  b = fresh();
  b.DrawGradientLine(-big, 2, big, 2, vesk_color_black, vesk_color_white);
  EXPECT_EQ(painted(b), rect_pixels(0, 2, 15, 2));
}

TEST(BitmapLines, GradientLineRampsFromTheFirstEnd) {
  vesk_bitmap b = fresh();
  // Here the ramp is divided by the number of pixels, 255 / 3 = 85, and starts at the first colour
  // itself, unlike the rectangles' ramp; the last colour is not reached.
  b.DrawGradientLine(0, 0, 2, 0, vesk_color_black, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0x000000);
  EXPECT_EQ(b.GetPixelRGB(1, 0), 0x555555);  // 85
  EXPECT_EQ(b.GetPixelRGB(2, 0), 0xAAAAAA);  // 170
  // Drawn from the right end: the ramp starts there.
  b.DrawGradientLine(2, 1, 0, 1, vesk_color_black, vesk_color_white);
  // The colours follow the order of the ends as given, even though the set of pixels does not
  // depend on it.
  EXPECT_EQ(b.GetPixelRGB(2, 1), 0x000000);
  EXPECT_EQ(b.GetPixelRGB(0, 1), 0xAAAAAA);
  // A ramp of two pixels stays on its row and its column.
  b = fresh();
  b.DrawGradientLine(5, 5, 6, 5, vesk_color_white, vesk_color_white);
  EXPECT_EQ(painted(b), (pixel_set{{5, 5}, {6, 5}}));
  b = fresh();
  b.DrawGradientLine(5, 5, 5, 6, vesk_color_white, vesk_color_white);
  EXPECT_EQ(painted(b), (pixel_set{{5, 5}, {5, 6}}));
}

TEST(BitmapLines, GradientLineFollowsItsPathWhenClipped) {
  // Clipped lines must set the same pixels with the same colours as the part of a long line
  // drawn on a bitmap big enough to hold it whole.
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> coord(-30, 50);
  for (int i = 0; i < 600; i++) {
    const int x1 = coord(gen), y1 = coord(gen), x2 = coord(gen), y2 = coord(gen);
    // Moved by 40, the coordinates lie between 10 and 90, so this line is not clipped at all.
    vesk_bitmap whole(120, 120);
    whole.Clear(kBack);
    whole.DrawGradientLine(x1 + 40, y1 + 40, x2 + 40, y2 + 40, vesk_color_red, vesk_color_blue);
    vesk_bitmap part = fresh(20, 14);
    part.DrawGradientLine(x1, y1, x2, y2, vesk_color_red, vesk_color_blue);
    // Unpainted pixels are compared too; both bitmaps have the same background, so a pixel too
    // many fails as well as one missing.
    for (int y = 0; y < 14; y++)
      for (int x = 0; x < 20; x++)
        ASSERT_EQ(part.GetPixelRGB(x, y), whole.GetPixelRGB(x + 40, y + 40))
            << x1 << "," << y1 << " " << x2 << "," << y2 << " at " << x << "," << y;
  }
}

TEST(BitmapCircles, SmallRadiiAndLimits) {
  struct circle_case {
    float radius;
    pixel_set expected;
  };
  // A radius of zero or less still draws the centre pixel; one above 44000, an infinite one or one
  // that is no number draws nothing.
  const std::vector<circle_case> cases = {
      {0.0f, {{5, 5}}},
      {-3.0f, {{5, 5}}},
      {1.0f, {{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}},
      {44001.0f, {}},
      {std::nanf(""), {}},
      {std::numeric_limits<float>::infinity(), {}},
  };
  for (const auto &c : cases) {
    vesk_bitmap b = fresh();
    b.DrawFilledCircle(5, 5, kInk, c.radius);
    EXPECT_EQ(painted(b), c.expected) << c.radius;
  }
  vesk_bitmap b = fresh();
  // The largest radius still drawn; the circle covers the whole bitmap.
  b.DrawFilledCircle(5, 5, kInk, 44000.0f);
  EXPECT_EQ(painted(b).size(), 16u * 12u);
  b = fresh();
  // Centre plus radius passes the int limits here and must not wrap round onto the bitmap.
  b.DrawFilledCircle(INT_MAX, INT_MIN, kInk, 44000.0f);
  EXPECT_TRUE(painted(b).empty());
  b = fresh();
  b.DrawFilledCircle(-2, 5, kInk, 3.0f);  // D = 10: half widths 3, 3, 2, 1 from the centre row
  // With the centre at column -2, half width 3 reaches column 1, 2 reaches column 0, and 1 ends at
  // column -1, outside.
  EXPECT_EQ(painted(b), (pixel_set{{0, 3}, {0, 4}, {1, 4}, {0, 5}, {1, 5}, {0, 6}, {1, 6}, {0, 7}}));
}

TEST(BitmapCircles, OutlinesAndFloatCentres) {
  vesk_bitmap b = fresh();
  b.DrawCircle(5, 5, kInk, 1.0f);
  EXPECT_EQ(painted(b), (pixel_set{{4, 5}, {6, 5}, {5, 4}, {5, 6}}));
  b = fresh();
  // This overload takes the colour first and a centre between pixels: the four pixels around (5.5,
  // 5.5) are about 0.71 away, within the radius of 1.
  b.DrawFilledCircle(kInk, 5.5f, 5.5f, 1.0f);
  EXPECT_EQ(painted(b), (pixel_set{{5, 5}, {6, 5}, {5, 6}, {6, 6}}));
  b = fresh();
  b.DrawCircle(kInk, 5.0f, 5.0f, 2.0f);
  EXPECT_TRUE(painted(b).count({3, 5}));
  EXPECT_TRUE(painted(b).count({5, 7}));
  EXPECT_FALSE(painted(b).count({5, 5}));
  b = fresh();
  b.DrawFilledCircle(kInk, 5.0f, 5.0f, 2e12f);
  EXPECT_TRUE(painted(b).empty());
  // Coordinates that are not numbers draw nothing.
  const float nan = std::nanf("");
  // Comparisons with a NaN are false, so a test for too large a value alone would let it through.
  // Each argument is tried in turn on the bitmap still empty from the step before.
  b.DrawFilledCircle(kInk, nan, 5.0f, 2.0f);
  b.DrawCircle(kInk, 5.0f, nan, 2.0f);
  b.DrawCircle(kInk, 5.0f, 5.0f, nan);
  b.DrawCircle(5, 5, kInk, nan);
  EXPECT_TRUE(painted(b).empty());
}

TEST(BitmapPolygons, RejectedCountsLogAndDrawNothing) {
  // The first three points make a real triangle, so a polygon wrongly accepted would leave pixels
  // to be seen.
  std::vector<vesk_point> points(1001, vesk_point{3, 3});
  points[1] = {8, 3};
  points[2] = {3, 8};
  const std::vector<std::pair<int, std::string>> cases = {
      {2, "Error in vesk_bitmap::DrawPolygon(), only got 2 points, need a minimum of 3.\n"},
      {1001, "Error in vesk_bitmap::DrawPolygon(), got 1001 points, max is 1000.\n"}};
  for (const auto &[count, message] : cases) {
    // Captured anew for each case, so one message cannot satisfy the other's expectation.
    log_capture log;
    vesk_bitmap b = fresh();
    b.DrawPolygon(count, points.data(), 0, 0, kInk, kInk);
    EXPECT_TRUE(painted(b).empty()) << count;
    EXPECT_NE(log.text().find(message), std::string::npos) << log.text();
  }
}

TEST(BitmapPolygons, TriangleFilledAndOutlined) {
  const vesk_rgb fill{0, 200, 0};
  const vesk_point tri[3] = {{5, 1}, {9, 9}, {1, 9}};
  vesk_bitmap b = fresh();
  b.DrawPolygon(3, tri, 0, 0, kInk, fill);
  // The top vertex row holds the outline only.
  EXPECT_EQ(b.GetPixelRGB(5, 1), rgb(kInk));
  EXPECT_EQ(b.GetPixelRGB(4, 1), rgb(kBack));
  EXPECT_EQ(b.GetPixelRGB(6, 1), rgb(kBack));
  // Inside is filled, the base row is outline.
  EXPECT_EQ(b.GetPixelRGB(5, 6), rgb(fill));
  EXPECT_EQ(b.GetPixelRGB(5, 9), rgb(kInk));
  EXPECT_EQ(b.GetPixelRGB(0, 9), rgb(kBack));
  // The offset moves every point.
  vesk_bitmap moved = fresh();
  // The top vertex (5, 1) goes to (8, 2), and the inner point (5, 6) to (8, 7).
  moved.DrawPolygon(3, tri, 3, 1, kInk, fill);
  EXPECT_EQ(moved.GetPixelRGB(8, 2), rgb(kInk));
  EXPECT_EQ(moved.GetPixelRGB(8, 7), rgb(fill));
}

TEST(BitmapPolygons, HugePolygonFillsTheBitmapWithoutWalkingItsRows) {
  const int big = 1 << 30;
  const vesk_point square[4] = {{-big, -big}, {big, -big}, {big, big}, {-big, big}};
  vesk_bitmap b = fresh();
  b.DrawPolygon(4, square, 0, 0, kInk, vesk_color_green);
  EXPECT_EQ(painted(b).size(), 16u * 12u);
  EXPECT_EQ(b.GetPixelRGB(7, 7), rgb(vesk_color_green));
  // With the offset added, each y is close to 2^32, far below the bitmap; the sums need more than
  // an int.
  const vesk_point far_tri[3] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {0, INT_MAX - 5}};
  b = fresh();
  b.DrawPolygon(3, far_tri, INT_MAX, INT_MAX, kInk, kInk);
  EXPECT_TRUE(painted(b).empty());
}

TEST(BitmapPolygons, MatchTheRowByRowFillWhereverThePointsLie) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> coord(-25, 45);
  for (int i = 0; i < 300; i++) {
    // From three to seven points in turn; being random, the polygons may cross themselves.
    const int n = 3 + i % 5;
    std::vector<vesk_point> pts(n);
    for (auto &p : pts) p = {coord(gen), coord(gen)};
    pixel_set fill, outline;
    reference_polygon(pts, &fill, &outline);
    vesk_bitmap part = fresh(20, 14);
    part.DrawPolygon(n, pts.data(), 0, 0, kInk, vesk_color_green);
    for (int y = 0; y < 14; y++)
      for (int x = 0; x < 20; x++) {
        // The outline is looked up first because it is drawn over the fill where both have a
        // pixel.
        const long expected = outline.count({x, y})  ? rgb(kInk)
                              : fill.count({x, y}) ? rgb(vesk_color_green)
                                                   : rgb(kBack);
        ASSERT_EQ(part.GetPixelRGB(x, y), expected) << i << " at " << x << "," << y;
      }
  }
}

TEST(BitmapFrames, BorderAndEdges) {
  vesk_bitmap b = fresh(6, 4);
  b.DrawBorder(kInk);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0);
  EXPECT_EQ(b.GetPixelRGB(5, 3), 0);
  EXPECT_EQ(b.GetPixelRGB(3, 0), rgb(kInk));
  EXPECT_EQ(b.GetPixelRGB(0, 2), rgb(kInk));
  EXPECT_EQ(b.GetPixelRGB(2, 2), rgb(kBack));
  // The rim of 6 x 4 has 24 - 8 = 16 pixels; its black corners count, as black is not the
  // background.
  EXPECT_EQ(painted(b).size(), 16u);

  b = fresh(6, 4);
  // Without colours the outer line is white and the inner one grey: two columns of four pixels.
  b.DrawEdges(VESK_EDGE_LEFT, nullptr, nullptr);
  for (int y = 0; y < 4; y++) {
    EXPECT_EQ(b.GetPixelRGB(0, y), 0xFFFFFF);
    EXPECT_EQ(b.GetPixelRGB(1, y), 0x808080);
  }
  EXPECT_EQ(painted(b).size(), 8u);

  b = fresh(6, 4);
  // With only the outer colour given there is no inner line, so a single row is painted.
  b.DrawEdges(VESK_EDGE_TOP, &kInk, nullptr);
  EXPECT_EQ(painted(b), rect_pixels(0, 0, 5, 0));
  EXPECT_EQ(b.GetPixelRGB(5, 0), rgb(kInk));

  b = fresh(6, 4);
  const vesk_rgb inner = vesk_color_red;
  // With only the inner colour given, both lines take it: columns 5 and 4 are red.
  b.DrawEdges(VESK_EDGE_RIGHT | VESK_EDGE_BOTTOM, nullptr, &inner);
  EXPECT_EQ(b.GetPixelRGB(5, 0), rgb(inner));
  EXPECT_EQ(b.GetPixelRGB(4, 0), rgb(inner));
  EXPECT_EQ(b.GetPixelRGB(0, 3), rgb(inner));
}

TEST(BitmapCopies, AlphaRulesAndClipping) {
  vesk_bitmap src(3, 2);
  src.Clear(vesk_rgb(200, 100, 50));
  {
    vesk_pixel_access px(src);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) px.at(x, y)[3] = 128;
  }
  vesk_bitmap b = fresh(5, 5);
  b.DrawBitmapUseAlpha(src, 1, 1);
  // Each channel is the source's scaled by its alpha, 200 * 128 >> 8 = 100. The background adds no
  // share: with it blue would be (50 * 128 + 3 * 127) >> 8 = 26, not 25.
  EXPECT_EQ(b.GetPixelRGB(1, 1), 0x643219);  // (100, 50, 25)
  EXPECT_EQ(b.GetPixelAlpha(1, 1), 255);

  b = fresh(5, 5);
  b.DrawBitmapIgnoreAlpha(src, -2, 4);  // only source column 2, row 0 lands, at (0, 4)
  EXPECT_EQ(painted(b), (pixel_set{{0, 4}}));
  EXPECT_EQ(b.GetPixelRGB(0, 4), 0xC86432);
  // The source's alpha byte is copied along with the colour, where drawing with alpha leaves 255.
  EXPECT_EQ(b.GetPixelAlpha(0, 4), 128);

  // The offsets at which the 3 x 2 source just misses the 5 x 5 bitmap on each side, then limits
  // where adding its size would overflow an int.
  for (auto [x, y] : std::vector<std::pair<int, int>>{
           {5, 0}, {0, 5}, {-3, 0}, {0, -2}, {INT_MAX, 0}, {INT_MIN, INT_MIN}, {0, INT_MAX}}) {
    b = fresh(5, 5);
    b.DrawBitmapIgnoreAlpha(src, x, y);
    b.DrawBitmapUseAlpha(src, x, y);
    EXPECT_TRUE(painted(b).empty()) << x << "," << y;
  }
}

TEST(BitmapGlyphs, CoverageBlendsWithDivisor256) {
  vesk_bitmap glyph(3, 1);
  // The glyph's brightness is its coverage: none, full and 128 in its three columns.
  glyph.Clear(vesk_color_black);
  glyph.SetPixelRGB(1, 0, 255, 255, 255);
  glyph.SetPixelRGB(2, 0, 128, 128, 128);
  vesk_bitmap b = fresh(4, 2);
  b.DrawTextGlyph(glyph, 0, 0, vesk_color_white, vesk_rgb(10, 20, 30));
  // The blend alone would give 10 * 255 >> 8 = 9 for red, so zero coverage must take the
  // background colour unblended.
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0x0A141E);  // zero coverage: the background exactly
  EXPECT_EQ(b.GetPixelRGB(1, 0), 0xFEFEFE);  // 255 * 255 >> 8 = 254
  // The two weights add up to 255, 128 for the text and 127 for the background, while the divisor
  // is 256.
  EXPECT_EQ(b.GetPixelRGB(2, 0), (long((255 * 128 + 10 * 127) >> 8) << 16) |
                                     (long((255 * 128 + 20 * 127) >> 8) << 8) |
                                     ((255 * 128 + 30 * 127) >> 8));
  b = fresh(4, 2);
  // This one blends with what the bitmap already holds, so uncovered pixels keep kBack and the
  // half-covered one mixes with 1, 2, 3.
  b.DrawTextGlyphTransparent(glyph, 1, 1, vesk_color_white);
  EXPECT_EQ(b.GetPixelRGB(1, 1), rgb(kBack));
  EXPECT_EQ(b.GetPixelRGB(2, 1), 0xFEFEFE);
  EXPECT_EQ(b.GetPixelRGB(3, 1), (long((255 * 128 + 1 * 127) >> 8) << 16) |
                                     (long((255 * 128 + 2 * 127) >> 8) << 8) |
                                     ((255 * 128 + 3 * 127) >> 8));
  // Clipped at the edges: nothing lands outside, nothing crashes.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-3, 0}, {4, 0}, {0, 2}, {INT_MIN, INT_MAX}}) {
    b = fresh(4, 2);
    // White for both text and background, so that any glyph pixel landing on the bitmap would
    // show, covered or not.
    b.DrawTextGlyph(glyph, x, y, vesk_color_white, vesk_color_white);
    EXPECT_TRUE(painted(b).empty()) << x << "," << y;
  }
}

}  // namespace
