// The pieces an expose is painted in: together they are the region, none overlaps another, none
// has a bounding box beyond the bound (but for a single row wider than it), and rectangles far
// apart go in pieces of their own while near ones share one.
#include <gtest/gtest.h>
#include <cairo.h>

#include <vector>

#include "toolkit/expose_split.h"

namespace {

struct split_case {
  const char *what;
  std::vector<cairo_rectangle_int_t> rects;
  long largest;
  size_t pieces;  // how many pieces come
};

TEST(ExposeSplit, PiecesAreTheRegionInBoundedBoxes) {
  const split_case cases[] = {
      {"nothing", {}, 1L << 21, 0},
      {"one small rectangle", {{10, 10, 300, 36}}, 1L << 21, 1},
      {"the command line and the far scroll bar",
       {{0, 2124, 300, 36}, {3826, 0, 14, 2080}},
       1L << 21,
       2},
      {"two neighbouring widgets", {{0, 2124, 300, 36}, {304, 2124, 120, 36}}, 1L << 21, 1},
      {"a whole window of 7680 x 4320", {{0, 0, 7680, 4320}}, 1L << 21, 16},
      {"far apart, one of them large",
       {{0, 0, 10, 10}, {0, 1000, 3000, 1000}},
       1L << 21,
       3},
      {"a row wider than the bound", {{0, 0, 5000, 3}}, 1000, 3},
  };
  for (const split_case &c : cases) {
    cairo_region_t *region = cairo_region_create();
    for (const cairo_rectangle_int_t &r : c.rects) cairo_region_union_rectangle(region, &r);
    std::vector<cairo_region_t *> pieces;
    vesk_expose_split(region, c.largest, pieces);
    EXPECT_EQ(pieces.size(), c.pieces) << c.what;
    cairo_region_t *all = cairo_region_create();
    for (cairo_region_t *p : pieces) {
      cairo_rectangle_int_t box;
      cairo_region_get_extents(p, &box);
      EXPECT_TRUE(box.height == 1 || long(box.width) * box.height <= c.largest)
          << c.what << ": a piece of " << box.width << "x" << box.height;
      cairo_region_t *overlap = cairo_region_copy(all);
      cairo_region_intersect(overlap, p);
      EXPECT_TRUE(cairo_region_is_empty(overlap)) << c.what << ": pieces overlap";
      cairo_region_destroy(overlap);
      cairo_region_union(all, p);
      cairo_region_destroy(p);
    }
    EXPECT_TRUE(cairo_region_equal(all, region)) << c.what << ": the pieces are not the region";
    cairo_region_destroy(all);
    cairo_region_destroy(region);
  }
}

}  // namespace
