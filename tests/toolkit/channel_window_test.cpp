// The channel window: tabs made on demand and kept in name order, text in the channel's tab and
// in "(all)", new-text looks, pages, and the name cut that keeps one tab per channel.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/channel_window.h"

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

}  // namespace
