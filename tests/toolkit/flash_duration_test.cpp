// Flash durations come from the server: the tick count of a colour flash never overflows, and
// the longest flash still starts and shows its first colour.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "toolkit/color_flash.h"

namespace {

TEST(FlashDurations, HugeDurationsCapTheTickCount) {
  struct duration_case {
    std::string text;
    int ticks;
  };
  const std::string max = std::to_string(INT_MAX);
  const duration_case cases[] = {
      {"ff0000 00ff00 2 0000ff 2", 6},
      {"ff0000 00ff00 " + max, INT_MAX},
      {"ff0000 00ff00 " + max + " 0000ff " + max + " 00ff00 " + max, INT_MAX},
      {"ff0000 00ff00 -5 0000ff " + max, INT_MAX},
      {"ff0000 00ff00 " + std::to_string(INT_MAX - 1), INT_MAX},
  };
  for (const auto &c : cases) {
    vesk_color_flash_list list;
    EXPECT_EQ(list.parse_colorflash(c.text.c_str()), c.ticks) << c.text;
    EXPECT_EQ(list.compute_flash_color(vesk_color_black), vesk_color_red) << c.text;
  }
}

}  // namespace
