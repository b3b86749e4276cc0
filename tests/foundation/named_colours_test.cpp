/*
 * Pins the named colours to exact red, green and blue values, two of them at compile time and the
 * whole table, entry by entry, at run time, so moving or changing a colour fails here.
 */
#include "foundation/named_colours.h"

#include <gtest/gtest.h>

namespace {

// Constant initialisation: usable in constant expressions, hence during static init elsewhere.
static_assert(vesk_color_light_grey.red == 192 && vesk_color_light_grey.blue == 192);
static_assert(vesk_color_magenta == vesk_rgb(255, 0, 255));

TEST(named_colours, ValuesInDefinitionOrder) {
  const vesk_rgb expected[vesk_named_colors::COUNT] = {
      {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0},  {255, 0, 255},
      {0, 0, 255},     {0, 255, 255},   {0, 255, 0},     {255, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < vesk_named_colors::COUNT; i++) EXPECT_EQ(*vesk_named_colors::all[i], expected[i]) << i;
}

}  // namespace
