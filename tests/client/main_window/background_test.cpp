// The main window's background bitmap and logo link.
#include <gtest/gtest.h>

#include "client/main_window/background.h"

namespace {

TEST(Background, BitmapSidesGrowInWholeBlocks) {
  // 984 x 728 gives 1024 x 768; a window of 1030 x 700 over that bitmap gives 1280 x 1024.
  EXPECT_EQ(background_grown_side(-1, 984), 1024);
  EXPECT_EQ(background_grown_side(-1, 728), 768);
  EXPECT_EQ(background_grown_side(1024, 1030), 1280);
  EXPECT_EQ(background_grown_side(768, 700), 1024);
  EXPECT_EQ(background_grown_side(-1, 512), 768);
}

TEST(Background, LogoAndLinkFollowTheLayout) {
  // Logo 172 x 43, text 120 x 14, window 800 x 600.
  logo_placement p = compute_logo_placement(2, 800, 600, 172, 43, 120, 14);
  EXPECT_EQ(p.link_width, 172);
  EXPECT_EQ(p.link_height, 52);
  EXPECT_EQ(p.logo_x, 0);
  EXPECT_EQ(p.text_x, 86 - 60);
  EXPECT_EQ(p.text_y, 38);
  EXPECT_EQ(p.link_x, 0);
  EXPECT_EQ(p.link_y, 0);
  p = compute_logo_placement(1, 800, 600, 172, 43, 120, 14);
  EXPECT_EQ(p.logo_y, 600 - 43 - 14 + 10);
  EXPECT_EQ(p.link_y, 600 - 52);
  p = compute_logo_placement(0, 800, 600, 172, 43, 120, 14);
  EXPECT_EQ(p.link_x, 800 - 172);
  EXPECT_EQ(p.logo_x, 800 - 86 - 86);
  EXPECT_EQ(p.text_x, 800 - 86 - 60);
  // Before the first paint the link is empty and nothing hits it; edges never do.
  vesk_background background;
  EXPECT_FALSE(background.link_hit(0, 0));
  EXPECT_FALSE(background.link_hit(1, 1));
}

}  // namespace
