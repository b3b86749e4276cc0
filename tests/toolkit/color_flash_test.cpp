/*
 * Checks colour flashes by parsing step strings into a list and then drawing colours from it one
 * call at a time, each call moving the flashes on, until the caller's base colour comes back.
 */
#include "toolkit/color_flash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list is taken by reference, so the calls use up its flashes and a test can check what is
// left afterwards.
std::vector<vesk_rgb> run(vesk_color_flash_list &f, int calls) {
  std::vector<vesk_rgb> out;
  for (int i = 0; i < calls; i++) out.push_back(f.compute_flash_color(vesk_rgb(1, 2, 3)));
  return out;
}

TEST(ColorFlash, HexColours) {
  // Only the first six characters count, so the trailing "xy" does no harm; short, non-hex or null
  // input gives black.
  EXPECT_EQ(GetColorFromHexString("00ff00xy"), vesk_rgb(0, 255, 0));
  EXPECT_EQ(GetColorFromHexString("A0b1C2"), vesk_rgb(160, 177, 194));
  EXPECT_EQ(GetColorFromHexString("ff00f"), vesk_color_black);
  EXPECT_EQ(GetColorFromHexString("#ff0000"), vesk_color_black);
  EXPECT_EQ(GetColorFromHexString("ff00zz"), vesk_color_black);
  EXPECT_EQ(GetColorFromHexString(nullptr), vesk_color_black);
}

TEST(ColorFlash, StepsFadeLinearlyAndEndOnTheBase) {
  vesk_color_flash_list f;
  // A duration of 2 gives three colours (start, middle, target), so two steps return 6. Green
  // comes twice, as one step's target and the next one's start, and 255 / 2 is cut to 127.
  EXPECT_EQ(f.parse_colorflash("ff0000 00ff00 2 0000ff 2"), 6);
  const std::vector<vesk_rgb> expected = {{255, 0, 0}, {127, 127, 0}, {0, 255, 0}, {0, 255, 0},
                                          {0, 127, 127}, {0, 0, 255}, {1, 2, 3}, {1, 2, 3}};
  EXPECT_EQ(run(f, 8), expected);
  EXPECT_TRUE(f.empty());
  // A step of no duration shows only its target.
  EXPECT_EQ(f.parse_colorflash("ff0000 000000 0"), 1);
  EXPECT_EQ(run(f, 2), (std::vector<vesk_rgb>{{0, 0, 0}, {1, 2, 3}}));
}

TEST(ColorFlash, FlashesCombineByTheBrightestChannel) {
  vesk_color_flash_list f;
  f.parse_colorflash("800000 800000 3");
  f.parse_colorflash("004000 004000 1");
  EXPECT_EQ(f.compute_flash_color(vesk_color_black), vesk_rgb(128, 64, 0));
}

TEST(ColorFlash, BadDurationsStartNothingOrStopParsing) {
  vesk_color_flash_list f;
  EXPECT_EQ(f.parse_colorflash("ff0000 00ff00 x"), 0);
  EXPECT_EQ(f.parse_colorflash("ff0000 00ff00"), 0);
  EXPECT_TRUE(f.empty());
  // A later pair without a number ends the steps; those read so far stay.
  EXPECT_EQ(f.parse_colorflash("ff0000 00ff00 1 0000ff"), 2);
  EXPECT_EQ(run(f, 3), (std::vector<vesk_rgb>{{255, 0, 0}, {0, 255, 0}, {1, 2, 3}}));
}

}  // namespace
