// The main window's background bitmap and logo link.
#include <gtest/gtest.h>

#include "client/main_window/background.h"

#include <string>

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

// A link text keeps to the logo's width: one that fits stays whole; a wider one is cut at the
// end and marked with "..." within the room; with no room even for that, nothing is shown.
// Widths here are 7 pixels a character.
TEST(Background, ALinkTextTooWideForItsRoomIsShortened) {
  const auto width_of = [](const std::string &text) { return static_cast<int>(text.size()) * 7; };
  struct fit_case {
    std::string text;
    int room;
    std::string shown;
  } cases[] = {
      {"www.quellmoor.net", 172, "www.quellmoor.net"},
      {std::string(24, 'a'), 168, std::string(24, 'a')},
      {std::string(25, 'a'), 168, std::string(21, 'a') + "..."},
      {std::string(25, 'a'), 172, std::string(21, 'a') + "..."},
      {std::string(253, 'w') + ":65535", 172, std::string(21, 'w') + "..."},
      {"abcdef", 21, "..."},
      {"abcdef", 20, ""},
      {"", 0, ""},
  };
  for (const fit_case &c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.room));
    const std::string shown = fitted_link_text(c.text, c.room, width_of);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(width_of(shown), c.room);
  }
  // The logo keeps its place: with the text cut to its width the column is the logo's.
  const logo_placement p = compute_logo_placement(0, 800, 600, 172, 43, 21 * 7 + 21, 14);
  EXPECT_EQ(p.logo_x, 800 - 172);
  EXPECT_EQ(p.link_width, 172);
}

}  // namespace
