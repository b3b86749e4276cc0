// The main window's background bitmap and logo link, and what a paint shows of the background.
#include <gtest/gtest.h>
#include <cairo.h>
#include <wx/dcmemory.h>
#include <wx/region.h>

#include "client/main_window/background.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/background_theme.h"
#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"
#include "toolkit/theme_codes.h"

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

TEST(Background, APaintShowsTheWholePictureWhereverItPaints) {
  const int saved_theme = get_background_theme().code, saved_pattern = get_background_theme().pattern;
  set_background_theme_color(VESK_THEME_YELLOW);
  const int w = 600, h = 400;
  for (int pattern : {VESK_PATTERN_MAZE2, VESK_PATTERN_BUBBLES}) {
    set_background_style(pattern);
    vesk_background background;
    ASSERT_EQ(background.redraw(w, h, pattern, VESK_THEME_YELLOW), 1);
    // The picture as a whole bitmap of the cached size.
    vesk_bitmap whole(background_grown_side(-1, w), background_grown_side(-1, h));
    get_background_theme().draw(whole);
    vesk_pixel_access expected(whole);
    ASSERT_TRUE(expected.ok());

    cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *context = cairo_create(target);
    cairo_set_source_rgb(context, 1, 0, 0);
    cairo_paint(context);
    wxBitmap logo_target(w, h, 24);
    wxMemoryDC dc(logo_target);
    // Two parts first, then all of it: each paint shows the picture where it paints and nothing
    // elsewhere.
    wxRegion parts(wxRect(0, 0, 170, h));
    parts.Union(wxRect(430, 290, 170, 110));
    const wxRegion *areas[] = {&parts, nullptr};
    for (const wxRegion *area : areas) {
      background.paint(dc, context, area, w, h, 0, "");
      cairo_surface_flush(target);
      const uint8_t *data = cairo_image_surface_get_data(target);
      const int stride = cairo_image_surface_get_stride(target);
      long wrong = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          uint32_t word;
          memcpy(&word, data + size_t(y) * stride + size_t(x) * 4, 4);
          const uint8_t *p = expected.at(x, y);
          const uint32_t picture = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
          const bool painted = !area || area->Contains(x, y) == wxInRegion;
          wrong += (word & 0xffffff) != (painted ? picture : 0xff0000u);
        }
      EXPECT_EQ(wrong, 0) << "pattern " << pattern << (area ? ", two parts" : ", all");
    }
    dc.SelectObject(wxNullBitmap);
    cairo_destroy(context);
    cairo_surface_destroy(target);
  }
  set_background_theme_color(saved_theme);
  set_background_style(saved_pattern);
}

}  // namespace
