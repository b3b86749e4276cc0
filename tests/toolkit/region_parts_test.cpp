// The parts of the region shared with the X server that bands may write: taken in order, free
// again only once the server is past the request that reads them, and kept to the region's start
// while paints follow each other with the server a paint or two behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "toolkit/region_parts.h"

namespace {

constexpr size_t kMB = size_t(1) << 20;

TEST(RegionParts, APartIsFreeOnlyOnceTheServerIsPastItsRequest) {
  vesk_region_parts parts(10 * kMB);
  EXPECT_EQ(parts.free_part(11 * kMB), -1);  // more than the region
  unsigned long serial = 100;
  for (int i = 0; i < 4; i++) {
    const long offset = parts.free_part(2 * kMB);
    ASSERT_EQ(offset, long(i * 2 * kMB));
    parts.take(size_t(offset), 2 * kMB, serial++);
  }
  EXPECT_EQ(parts.in_use_end(), 8 * kMB);
  // 2 MB left before the end; 3 MB fit nowhere while the server has not got past the first.
  EXPECT_EQ(parts.free_part(3 * kMB), -1);
  parts.server_past(99);
  EXPECT_EQ(parts.free_part(3 * kMB), -1);
  // Past the first two: 3 MB go to the region's start, round the end.
  parts.server_past(101);
  EXPECT_EQ(parts.free_part(3 * kMB), 0);
  parts.take(0, 3 * kMB, serial++);
  EXPECT_EQ(parts.in_use_end(), 10 * kMB);  // runs round the end
  EXPECT_EQ(parts.free_part(1 * kMB), long(3 * kMB));
  EXPECT_EQ(parts.free_part(2 * kMB), -1);  // up to the oldest part in use, at 4 MB
  // Past everything: the next band starts at the region's start again.
  parts.server_past(serial - 1);
  EXPECT_FALSE(parts.in_use());
  EXPECT_EQ(parts.in_use_end(), 0u);
  EXPECT_EQ(parts.free_part(10 * kMB), 0);
  // Serials wrap.
  parts.take(0, kMB, ~0ul);
  parts.server_past(~0ul - 1);
  EXPECT_TRUE(parts.in_use());
  parts.server_past(0);
  EXPECT_FALSE(parts.in_use());
}

TEST(RegionParts, PaintsStartAgainAtTheRegionsStartWhereTheServerIsPastEverything) {
  // A screen's region and a small window's paints, the server some paints behind them all the
  // time: the paints use a few paints' worth at the region's start rather than all of it.
  struct {
    int behind;
    size_t most;
  } const cases[] = {{1, 2}, {2, 3}, {3, 4}};
  for (const auto &c : cases) {
    vesk_region_parts parts(128 * kMB);
    const size_t paint = 2 * kMB + 12345;
    std::deque<unsigned long> unconfirmed;
    unsigned long serial = 1;
    size_t reached = 0;
    for (int i = 0; i < 1000; i++) {
      // Two bands a paint.
      parts.begin_paint(paint / 2);
      for (int band = 0; band < 2; band++) {
        const long offset = parts.free_part(paint / 2);
        ASSERT_GE(offset, 0) << "paint " << i;
        parts.take(size_t(offset), paint / 2, serial);
        reached = std::max(reached, size_t(offset) + paint / 2);
        serial++;
      }
      unconfirmed.push_back(serial - 1);
      while (int(unconfirmed.size()) > c.behind) {
        parts.server_past(unconfirmed.front());
        unconfirmed.pop_front();
      }
    }
    EXPECT_LE(reached, c.most * paint) << "the server " << c.behind << " paints behind";
  }
}

TEST(RegionParts, APaintStartsAtTheRegionsStartOnlyWhereThatIsFree) {
  vesk_region_parts parts(10 * kMB);
  // In use: 4 to 8 MB.
  parts.take(0, 4 * kMB, 1);
  parts.take(4 * kMB, 4 * kMB, 2);
  parts.server_past(1);
  // A first band larger than what lies before the oldest part goes after the last.
  parts.begin_paint(5 * kMB);
  EXPECT_EQ(parts.free_part(kMB), long(8 * kMB));
  parts.begin_paint(4 * kMB);
  EXPECT_EQ(parts.free_part(kMB), 0);
  parts.take(0, kMB, 3);
  // Now the parts in use run round the end (4 MB on, then 0 to 1 MB): the start is not free.
  parts.begin_paint(kMB);
  EXPECT_EQ(parts.free_part(kMB), long(kMB));
  EXPECT_EQ(parts.free_part(4 * kMB), -1);
  EXPECT_EQ(parts.in_use_end(), 10 * kMB);
}

}  // namespace
