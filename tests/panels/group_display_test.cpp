// The group display as a window: list, height, bars and tooltips.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "panels/group_display.h"
#include "panels/panel_services.h"
#include "tests/panels/panel_test_frame.h"
#include "tests/panels/recording_services.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/bitmap.h"

namespace {

// Unpacks the long from GetPixelRGB(): red in bits 16 to 23, green in bits 8 to 15, blue in the
// low byte.
vesk_rgb pixel(vesk_bitmap &b, int x, int y) {
  long c = b.GetPixelRGB(x, y);
  return vesk_rgb((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// Counts exact matches only, each comparison adding 0 or 1, so a pixel blended even slightly
// towards another colour is not counted.
int count_colour(vesk_bitmap &b, const vesk_rgb &colour) {
  int n = 0;
  for (int y = 0; y < b.GetHeight(); y++)
    for (int x = 0; x < b.GetWidth(); x++) n += pixel(b, x, y) == colour;
  return n;
}

// The display is a child of the frame, so the base class's TearDown() destroys it together with
// the frame and no delete is needed here.
class GroupDisplay : public panel_test_frame {
 protected:
  void SetUp() override {
    // Must come first: it makes the frame that becomes the parent below and installs the services
    // that answer the display's settings.
    panel_test_frame::SetUp();
    group = new vesk_group_display(top, wxID_ANY, "main group display");
    group->placement = 1;
    // The height of 1 is only a start, the same as group_list_height() gives for an empty list;
    // set_text() resizes the panel to its members.
    group->set_position_and_size(0, 100, 200, 1);
  }
  vesk_group_display *group = nullptr;
};

TEST_F(GroupDisplay, OneMemberSizesThePanelAndShowsIt) {
  EXPECT_FALSE(group->IsShown());
  EXPECT_EQ(group->set_text("100 120 50 50 80 100 Alice\n"), 1);
  EXPECT_TRUE(group->IsShown());
  EXPECT_EQ(group->GetSize().GetHeight(), group->row_large + 2);
  // Repeated text returns 0 where the first call returned 1. The refused text below returns 0 too,
  // so the result alone does not tell a kept list from a dropped one.
  EXPECT_EQ(group->set_text("100 120 50 50 80 100 Alice\n"), 0);
  // Draws into the backing bitmap directly, so the colours can be counted without waiting for a
  // paint event.
  group->render(group->get_backing());
  EXPECT_GT(count_colour(group->get_backing(), vesk_rgb(160, 0, 0)), 0)
      << "no health bar for 100 of 120";
  EXPECT_GT(count_colour(group->get_backing(), vesk_rgb(0, 64, 160)), 0)
      << "no mana bar for 50 of 50";
  EXPECT_GT(count_colour(group->get_backing(), vesk_rgb(192, 192, 0)), 0)
      << "no movement bar for 80 of 100";
  // A bad first line hides the panel and drops the old list; the same bad text again keeps it
  // so, and the good list after it shows again.
  for (int i = 0; i < 2; i++) {
    // Five numbers and then a name: the sixth number is missing, so the line is refused.
    EXPECT_EQ(group->set_text("1 2 3 4 5 Bob\n"), 0);
    EXPECT_FALSE(group->IsShown());
    EXPECT_TRUE(group->get_members().empty());
  }
  group->set_text("100 120 50 50 80 100 Alice\n");
  EXPECT_TRUE(group->IsShown());
  ASSERT_EQ(group->get_members().size(), 1u);
  // After the disconnected screen's clear, the same list is taken again.
  group->clear();
  EXPECT_TRUE(group->get_members().empty());
  // This text equals the last one taken, so clear() has to forget the text along with the members;
  // otherwise it would count as a repeat and the list would stay empty.
  group->set_text("100 120 50 50 80 100 Alice\n");
  EXPECT_TRUE(group->IsShown());
  EXPECT_EQ(group->get_members().size(), 1u);
}

TEST_F(GroupDisplay, SettingOffKeepsItHiddenAndLayoutTwoGrowsUpwards) {
  services.group_status_display = 0;
  group->set_text("1 1 1 1 1 1 A\n");
  EXPECT_FALSE(group->IsShown());
  services.group_status_display = 2;
  services.current_layout = 2;
  // Taken before the three-member list arrives, since in layout 2 the growth must move the top
  // edge up and leave this bottom edge where it is.
  const int bottom = group->GetPosition().y + group->GetSize().GetHeight();
  group->set_text("1 1 1 1 1 1 A\n1 1 1 1 1 1 B\n1 1 1 1 1 1 C\n");
  // Three rows need four extra pixels, as one row needs two. No name starts with a dash, so no
  // separator adds to the height.
  EXPECT_EQ(group->GetSize().GetHeight(), 3 * group->row_large + 4);
  EXPECT_EQ(group->GetPosition().y + group->GetSize().GetHeight(), bottom);
}

// A maximum of 0 cannot be a divisor, so the bar needs a rule of its own: 0 of 0 draws nothing,
// while 5 of 0 still draws health.
TEST_F(GroupDisplay, NoBarForZeroOverZeroAndFullBarForZeroMaximum) {
  group->set_text("0 0 0 0 0 0 Zed\n");
  group->render(group->get_backing());
  EXPECT_EQ(count_colour(group->get_backing(), vesk_rgb(160, 0, 0)), 0)
      << "health 0 of maximum 0 (Bar Invert off) shows that many pixels of the health bar";
  group->set_text("5 0 0 0 0 0 Zed\n");
  group->render(group->get_backing());
  EXPECT_GT(count_colour(group->get_backing(), vesk_rgb(160, 0, 0)), 0)
      << "health 5 of maximum 0 (Bar Invert off) shows no health bar, not a full one";
}

// Inverted bars colour the missing part. At 100 of 100 nothing is missing, so neither the health
// colour nor the missing health's colour may appear.
TEST_F(GroupDisplay, InvertedFullHealthShowsNoColouredSpan) {
  services.inverted_bars = 1;
  group->set_text("100 100 100 100 100 100 Full\n");
  group->render(group->get_backing());
  EXPECT_EQ(count_colour(group->get_backing(), vesk_rgb(160, 0, 0)), 0)
      << "with Group Display / Bar Invert on, full health shows that many pixels of the health "
         "bar's colour";
  EXPECT_EQ(count_colour(group->get_backing(), vesk_rgb(255, 64, 128)), 0)
      << "with Group Display / Bar Invert on, full health shows that many pixels of the missing "
         "health's colour";
}

TEST_F(GroupDisplay, SeparatorBeforeTheFirstDashMemberAndTooltips) {
  group->set_text("10 10 10 10 10 10 Ann\n10 10 10 10 10 10 -Bob-\n");
  vesk_bitmap &b = group->get_backing();
  group->render(b);
  const vesk_rgb frame = pixel(b, 0, 5);  // the border: theme colour 0
  // The middle line of the three-pixel separator: top border, first row, one pixel of gap, then
  // one more. With a row_large of 24 this is y 27, within 26 to 28.
  const int separator_y = 1 + group->row_large + 1 + 1;
  EXPECT_EQ(pixel(b, 50, separator_y), frame);
  // The event goes straight to the handler, so the tooltip follows the position set here and not
  // the real pointer.
  wxMouseEvent motion(wxEVT_MOTION);
  motion.SetPosition(wxPoint(20, 3));
  group->GetEventHandler()->ProcessEvent(motion);
  EXPECT_EQ(group->get_tooltip_text(), "Status for group member 'Ann'.");
  // Bob's row begins two pixels below the separator's middle, so five pixels down is inside it.
  // The tooltip shows his name without the dashes around it.
  motion.SetPosition(wxPoint(20, separator_y + 5));
  group->GetEventHandler()->ProcessEvent(motion);
  EXPECT_EQ(group->get_tooltip_text(), "Status for group member 'Bob'.");
  group->clear();
  EXPECT_FALSE(group->IsShown());
}

}  // namespace
