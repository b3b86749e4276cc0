// The channel window: tabs made on demand and kept in name order, text in the channel's tab and
// in "(all)", new-text looks, pages, and the name cut that keeps one tab per channel; many tabs
// placed as the row's rule says, contents laid out when first shown, and the panel area's top
// edge after the tabs are cleared.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/channel_window.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

namespace {

std::vector<std::string> visible_tabs(vesk_channel_window &w) {
  std::vector<std::string> names;
  for (vesk_tabbed_window_single_panel *p : w.tabs)
    if (p->page == w.page) names.push_back(p->name);
  return names;
}

void press(wxWindow *target) {
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  down.SetLeftDown(true);
  target->GetEventHandler()->ProcessEvent(down);
  wxTheApp->ProcessPendingEvents();
}

std::string text_of(vesk_channel_window_panel *panel) {
  std::string all;
  const vesk_text_store &store = panel->display->get_store();
  for (int i = 0; i < store.line_count(); i++) store.line_text(i, all);
  return all;
}

class ChannelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "channels", wxDefaultPosition, wxSize(800, 400));
    new wxWindow(top, wxID_ANY, wxPoint(0, 390), wxSize(1, 1));  // no lone child to stretch
    channels = new vesk_channel_window(top);
    channels->set_position_and_size(0, 0, 700, 200);
    channels->set_shown(1);
  }
  void TearDown() override {
    delete channels;
    top->Destroy();
    pump_gui_events();
  }
  wxFrame *top = nullptr;
  vesk_channel_window *channels = nullptr;
};

TEST_F(ChannelWindow, FirstTextMakesAllThenTheChannelSortedAndMarked) {
  EXPECT_TRUE(channels->fallback_channel_panel->tab_button->IsShown());
  channels->display_tilde_text("gossip", "\n", 1);
  channels->display_tilde_text("gossip", "~2Bram~7: hello", 15);
  EXPECT_EQ(visible_tabs(*channels), (std::vector<std::string>{"(all)", "gossip"}));
  EXPECT_EQ(channels->selected, channels->all_panel);
  EXPECT_FALSE(channels->fallback_channel_panel->tab_button->IsShown());
  vesk_channel_window_panel *gossip = channels->lookup_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  EXPECT_NE(text_of(gossip).find("hello"), std::string::npos);
  EXPECT_NE(text_of(channels->all_panel).find("hello"), std::string::npos);
  EXPECT_EQ(gossip->tab_button->get_highlight(), 1);
  EXPECT_EQ(gossip->tab_button->get_state(), vesk_tabbed_window_tab_button::LOOK_NEW_TEXT);
  EXPECT_EQ(channels->all_panel->tab_button->get_highlight(), 0);

  channels->display_tilde_text("auction", "x", 1);
  channels->display_tilde_text("!ooc", "y", 1);
  EXPECT_EQ(visible_tabs(*channels),
            (std::vector<std::string>{"!ooc", "(all)", "auction", "gossip"}));
  // Text without a channel goes to "(all)" only.
  channels->display_tilde_text("", "only all", 8);
  EXPECT_EQ(channels->channels.size(), 4u);

  // A click selects the tab and takes its new-text look away at once.
  press(gossip->tab_button);
  EXPECT_EQ(channels->selected, gossip);
  EXPECT_EQ(gossip->tab_button->get_state(), vesk_tabbed_window_tab_button::LOOK_SELECTED);
  EXPECT_EQ(gossip->tab_button->get_highlight(), 0);
  EXPECT_TRUE(gossip->display->IsShown());
  EXPECT_FALSE(channels->all_panel->display->IsShown());
}

TEST_F(ChannelWindow, LongNamesKeepOneTab) {
  const std::string long_name(50, 'c');
  channels->display_tilde_text(long_name.c_str(), "one", 3);
  channels->display_tilde_text(long_name.c_str(), "two", 3);
  EXPECT_EQ(channels->channels.size(), 2u);  // "(all)" and the channel
  vesk_channel_window_panel *panel = channels->lookup_channel(long_name.c_str());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(std::string(panel->name), long_name.substr(0, 39));
}

// A channel's name is read from UTF-8 into the client's ASCII before anything else: its tab
// draws the ASCII form, the 39 characters kept are characters as read, and a name of nothing but
// control bytes makes no tab.
TEST_F(ChannelWindow, NamesAreReadAsTheirTabsDrawThem) {
  channels->display_tilde_text("Gr\xc3\xbcn", "one", 3);
  std::string accented;
  for (int i = 0; i < 45; i++) accented += "\xc3\xa9";
  channels->display_tilde_text(accented.c_str(), "two", 3);
  channels->display_tilde_text("\x01\x1b", "three", 5);
  EXPECT_EQ(visible_tabs(*channels), (std::vector<std::string>{"(all)", "Gruen", std::string(39, 'e')}));
  vesk_channel_window_panel *panel = channels->lookup_channel("Gr\xc3\xbcn");
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->tab_button->get_label(), "Gruen");
  EXPECT_EQ(channels->lookup_channel(accented.c_str()), channels->lookup_channel(std::string(39, 'e').c_str()));
  EXPECT_NE(text_of(channels->all_panel).find("three"), std::string::npos);
}

TEST_F(ChannelWindow, PagesKeepTheirSelectionAndShowTheFallbackWhenEmpty) {
  channels->display_tilde_text("gossip", "a", 1);
  vesk_channel_window_panel *gossip = channels->lookup_channel("gossip");
  press(gossip->tab_button);
  press(gossip->tab_button->paging_button);      // gossip to page 1
  press(channels->all_panel->tab_button->paging_button);  // "(all)" too
  EXPECT_TRUE(visible_tabs(*channels).empty());
  EXPECT_TRUE(channels->fallback_channel_panel->tab_button->IsShown());
  channels->switch_page();
  EXPECT_EQ(visible_tabs(*channels), (std::vector<std::string>{"(all)", "gossip"}));
  press(gossip->tab_button);
  channels->switch_page();
  channels->switch_page();
  EXPECT_EQ(channels->selected, gossip);
  channels->clear_tabs();
  EXPECT_TRUE(channels->channels.empty());
  EXPECT_EQ(channels->all_panel, nullptr);
}

TEST_F(ChannelWindow, NarrowRowStillGetsWidthOne) {
  channels->set_position_and_size(0, 0, 5, 100);
  channels->display_tilde_text("gossip", "a", 1);
  EXPECT_GE(channels->lookup_channel("gossip")->tab_button->GetSize().GetWidth(), 1);
}

// The main window clears the flags, hands the text over and repaints the displays that got
// some: after the clear no channel display is marked, a new tab included.
TEST_F(ChannelWindow, ReceivedTextFlagsMarkTheDisplaysThatGotText) {
  channels->display_tilde_text("auction", "a", 1);
  channels->clear_updated_flags();
  channels->display_tilde_text("gossip", "b", 1);
  vesk_channel_window_panel *auction = channels->lookup_channel("auction");
  vesk_channel_window_panel *gossip = channels->lookup_channel("gossip");
  EXPECT_EQ(auction->display->new_text, 0);
  EXPECT_EQ(gossip->display->new_text, 1);
  EXPECT_EQ(channels->all_panel->display->new_text, 1);
  channels->refresh_updated_displays();
  channels->clear_updated_flags();
  for (vesk_channel_window_panel *panel : channels->channels)
    EXPECT_EQ(panel->display->new_text, 0) << panel->name;
  channels->display_tilde_text("", "c", 1);
  EXPECT_EQ(channels->all_panel->display->new_text, 1);
  EXPECT_EQ(gossip->display->new_text, 0);
}

// The row as the layout rule gives it: with n tabs on the visible page in a row c pixels wide,
// b = min(c / n - 2, tw) and tab i at x + 1 + i (b + 2), b wide (at least 1) and th + 4 high.
void expect_row_as_the_rule_gives(vesk_channel_window &w, int gx, int gy, int gw) {
  int tw = 0, th = 0;
  get_button_font().measure_text("01234567890123456789", &tw, &th);
  const int c = std::max(gw - th - 7, 1);
  int n = 0;
  for (vesk_tabbed_window_single_panel *p : w.tabs) n += p->page == w.page;
  const int b = std::min(c / std::max(n, 1) - 2, tw);
  // With more tabs than pixels every tab lies on one column, and only the last one is shown.
  const bool stacked = b + 2 <= 0;
  int i = 0;
  for (vesk_tabbed_window_single_panel *p : w.tabs) {
    wxWindow *tab = p->tab_button;
    if (p->page != w.page) {
      EXPECT_FALSE(tab->IsShown()) << p->name;
      continue;
    }
    EXPECT_EQ(tab->GetPosition(), wxPoint(gx + 1 + i * (b + 2), gy)) << p->name << " tab " << i;
    EXPECT_EQ(tab->GetSize(), wxSize(std::max(b, 1), th + 4)) << p->name;
    EXPECT_EQ(tab->IsShown(), !stacked || i == n - 1) << p->name << " tab " << i;
    EXPECT_EQ(p->shown, p == w.selected) << p->name;
    i++;
  }
}

// Hundreds of tabs arriving in any order, some moved to the other page: every tab is where the
// rule puts it, whichever tabs the window had to move.
TEST_F(ChannelWindow, ManyTabsFollowTheRowRule) {
  std::vector<std::string> names;
  for (int i = 0; i < 400; i++) names.push_back("chan" + std::to_string(1000 + i));
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  // Wide tabs first, then narrower ones, then tabs one pixel wide on top of each other.
  for (const std::string &name : names) channels->display_tilde_text(name.c_str(), "x", 1);
  expect_row_as_the_rule_gives(*channels, 0, 0, 700);
  channels->set_position_and_size(10, 20, 300, 150);
  expect_row_as_the_rule_gives(*channels, 10, 20, 300);
  for (int i = 0; i < 5; i++) press(channels->channels[i * 37]->tab_button->paging_button);
  expect_row_as_the_rule_gives(*channels, 10, 20, 300);
  channels->switch_page();
  expect_row_as_the_rule_gives(*channels, 10, 20, 300);
  channels->display_tilde_text("aaa", "y", 1);  // a new tab lands on the visible page 1
  expect_row_as_the_rule_gives(*channels, 10, 20, 300);
  channels->switch_page();
  expect_row_as_the_rule_gives(*channels, 10, 20, 300);
}

// The pixels of a window as the screen has them, or empty before its first paint.
std::vector<uint32_t> screen_pixels(vesk_embedded_window *window) {
  std::vector<uint32_t> out;
  const vesk_screen_copy *copy = window->get_screen_copy();
  if (!copy) return out;
  for (int y = 0; y < copy->height(); y++)
    for (int x = 0; x < copy->width(); x++) out.push_back(copy->pixel(x, y));
  return out;
}

// What a channel window puts on the screen: the panel area, the selected display and the
// visible tabs, each as the screen has it.
std::vector<std::vector<uint32_t>> window_pixels(vesk_channel_window &w) {
  std::vector<std::vector<uint32_t>> out{screen_pixels(w.get_panel_parent())};
  if (vesk_channel_window_panel *selected = w.selected_channel())
    out.push_back(screen_pixels(selected->display));
  for (vesk_tabbed_window_single_panel *p : w.tabs)
    if (p->page == w.page) out.push_back(screen_pixels(p->tab_button));
  return out;
}

bool all_painted(const std::vector<std::vector<uint32_t>> &pixels) {
  return std::none_of(pixels.begin(), pixels.end(),
                      [](const std::vector<uint32_t> &p) { return p.empty(); });
}

// Two windows get the same channel text, one shown throughout, the other hidden (and resized)
// until all of it has arrived. Shown, the second one draws exactly what the first one draws, and
// each tab's contents are placed in the panel area when first shown, at the area's size then.
TEST(ChannelWindowHidden, TabsAddedWhileHiddenDrawAsTabsAddedWhileShown) {
  auto *top = new wxFrame(nullptr, wxID_ANY, "hidden channels", wxPoint(0, 0), wxSize(760, 460));
  top->Show();
  auto *shown = new vesk_channel_window(top);
  shown->set_position_and_size(0, 0, 700, 200);
  shown->set_shown(1);
  auto *hidden = new vesk_channel_window(top);
  hidden->set_position_and_size(0, 220, 420, 120);
  hidden->set_shown(0);
  const char *names[] = {"gossip", "auction", "!ooc", "trade", "newbie", "guild"};
  for (int round = 0; round < 3; round++)
    for (const char *name : names) {
      const std::string text = "\n~2Bram~7 on " + std::string(name) + ": a line long enough to "
                               "wrap in the narrow window, round " + std::to_string(round);
      for (vesk_channel_window *w : {shown, hidden}) {
        w->clear_updated_flags();
        w->display_tilde_text(name, text.c_str(), static_cast<int>(text.size()));
        w->refresh_updated_displays();
      }
    }
  for (vesk_channel_window_panel *p : hidden->channels) {
    EXPECT_FALSE(p->display->has_native()) << p->name;
    EXPECT_FALSE(p->tab_button->has_native()) << p->name;
  }
  hidden->set_position_and_size(0, 220, 700, 200);
  hidden->set_shown(1);
  // "trade", the fifth tab in name order, selected in both.
  for (vesk_channel_window *w : {shown, hidden}) press(w->lookup_channel("trade")->tab_button);

  std::vector<std::vector<uint32_t>> a, b;
  EXPECT_TRUE(pump_until([&] {
    a = window_pixels(*shown);
    b = window_pixels(*hidden);
    return all_painted(a) && all_painted(b) && a == b;
  }));
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);

  int pw = 0, ph = 0;
  hidden->get_panel_parent()->GetSize(&pw, &ph);
  for (const char *name : {"trade", "auction"}) {
    vesk_channel_window_panel *p = hidden->lookup_channel(name);
    press(p->tab_button);
    EXPECT_EQ(p->display->GetPosition(), wxPoint(2, 1)) << name;
    EXPECT_EQ(p->display->GetSize(), wxSize(pw - 4, ph - 2)) << name;
    EXPECT_EQ(p->display->get_store().get_client_width(), pw - 4) << name;
    EXPECT_EQ(p->display->get_store().line_count(),
              shown->lookup_channel(name)->display->get_store().line_count())
        << name;
  }
  // Never shown, never made.
  EXPECT_FALSE(hidden->lookup_channel("guild")->display->has_native());

  delete shown;
  delete hidden;
  top->Destroy();
  pump_gui_events();
}

// After the tabs are cleared while a tab other than the first was selected, the top edge of the
// panel area is closed again where that tab opened into it (the fallback tab's gap opens).
TEST_F(ChannelWindow, ClearingTheTabsClosesTheOldTabsGap) {
  top->Show();
  channels->display_tilde_text("gossip", "a", 1);
  channels->display_tilde_text("auction", "b", 1);
  vesk_channel_window_panel *gossip = channels->lookup_channel("gossip");
  press(gossip->tab_button);
  vesk_tabbed_window_panel_parent *area = channels->get_panel_parent();
  const int area_x = area->GetPosition().x;
  const int gap_from = gossip->tab_button->GetPosition().x - area_x + 1;
  const int gap_to = gap_from + gossip->tab_button->GetSize().GetWidth() - 3;
  wxWindow *fallback_tab = channels->fallback_channel_panel->tab_button;
  const int fallback_gap = fallback_tab->GetPosition().x - area_x + 1;
  ASSERT_LT(fallback_gap + fallback_tab->GetSize().GetWidth() - 2, gap_from);
  // Colour of the top row as the screen has it (-1 before the first paint).
  auto top_row = [&](int x) -> long {
    const vesk_screen_copy *copy = area->get_screen_copy();
    return copy ? long(copy->pixel(x, 0) & 0xffffff) : -1;
  };
  auto row_is = [&](int from, int to, long colour) {
    for (int x = from; x <= to; x++)
      if (top_row(x) != colour) return false;
    return true;
  };
  ASSERT_TRUE(pump_until([&] { return row_is(gap_from, gap_to, 0x000000); }));

  channels->clear_tabs();
  EXPECT_TRUE(pump_until([&] {
    return row_is(gap_from, gap_to, 0xffffff) && row_is(fallback_gap, fallback_gap, 0x000000);
  })) << "top row at " << gap_from << ": " << std::hex << top_row(gap_from);
}

}  // namespace
