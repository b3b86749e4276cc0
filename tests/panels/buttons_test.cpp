// Direction pad, hint buttons and function-key bar as windows: what they show and what a click
// submits through the main window's services.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/command_button.h"
#include "panels/direction_buttons.h"
#include "panels/fkey_bar.h"
#include "panels/hint_buttons.h"
#include "panels/panel_services.h"
#include "tests/panels/panel_test_frame.h"
#include "tests/panels/panel_test_messages.h"
#include "tests/panels/recording_services.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/global_fonts.h"
#include "toolkit/look_notices.h"

namespace {

// What the left mouse button does to a button: the press posts its command event.
void click(wxWindow *w) {
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent event(type);
    event.SetLeftDown(type == wxEVT_LEFT_DOWN);
    w->GetEventHandler()->ProcessEvent(event);
    wxTheApp->ProcessPendingEvents();
  }
}

using Buttons = panel_test_frame;

TEST_F(Buttons, DirectionPadLightsExitsAndSubmitsDirections) {
  vesk_direction_buttons pad(top, wxID_ANY);
  pad.set_position_and_size(10, 20, 97, 130);
  EXPECT_EQ(pad.get_button(9)->GetPosition(), wxPoint(10 + 49, 20));
  EXPECT_EQ(pad.get_button(8)->GetSize(), wxSize(31, 31));
  pad.set_exit_flags(0x105);
  const int lit[11] = {0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 11; i++) EXPECT_EQ(pad.get_button(i)->get_lit(), lit[i]) << i;
  // Disabled: a press submits nothing.
  click(pad.get_button(1));
  EXPECT_TRUE(services.commands.empty());
  pad.enable_all();
  click(pad.get_button(1));
  click(pad.get_button(10));
  EXPECT_EQ(services.commands, (std::vector<std::string>{"north", "down"}));
  // Every click hands the keyboard back and shows the newest text.
  EXPECT_EQ(services.focus_transfers, 2);
  EXPECT_EQ(services.unlocks, 2);
  pad.disable_all();
  click(pad.get_button(7));
  EXPECT_EQ(services.commands.size(), 2u);
}

// While the game asks for a password the main window refuses walking commands: the direction
// pad's are not submitted, the hint buttons' are, since a game may read them at its prompts.
TEST_F(Buttons, OnlyTheDirectionPadAsksWhetherItMayWalk) {
  vesk_direction_buttons pad(top, wxID_ANY);
  vesk_hint_buttons hints(top, wxID_ANY);
  pad.set_position_and_size(10, 20, 97, 130);
  hints.set_position_and_size(300, 10, 97, 400);
  pad.enable_all();
  hints.setup_button(button(5, "South", "south"));
  services.refuse_walking = 1;
  click(pad.get_button(7));
  click(hints.get_button(5));
  EXPECT_EQ(services.commands, (std::vector<std::string>{"south"}));
  EXPECT_EQ(services.walks_asked, 1);
  EXPECT_EQ(services.focus_transfers, 2);
  services.refuse_walking = 0;
  click(pad.get_button(7));
  EXPECT_EQ(services.commands, (std::vector<std::string>{"south", "south"}));
}

TEST_F(Buttons, HintButtonsFromTheServerAndWhileDisconnected) {
  vesk_hint_buttons hints(top, wxID_ANY);
  hints.set_position_and_size(300, 10, 97, 400);
  hints.setup_button(button(5, "Look", "look", "Look around"));
  EXPECT_TRUE(hints.get_button(5)->IsShown());
  EXPECT_EQ(hints.get_button(5)->GetPosition(), wxPoint(300, 10 + 16 + 4 * 33));
  EXPECT_FALSE(hints.get_button(1)->IsShown());
  EXPECT_EQ(hints.get_button(5)->get_tooltip_text(), "Look around");
  hints.setup_button(button(13, "Bad", "bad"));
  hints.setup_button(button(0, "Bad", "bad"));
  click(hints.get_button(5));
  EXPECT_EQ(services.commands, (std::vector<std::string>{"look"}));
  hints.setup_button(button(2, "", "score"));
  click(hints.get_button(2));
  EXPECT_EQ(services.commands.back(), "score");
  EXPECT_STREQ(hints.get_button(2)->get_label(), "");

  hints.reset_all();
  hints.set_disconnected_state();
  hints.arrange_buttons();
  EXPECT_STREQ(hints.get_button(1)->get_label(), "Connect");
  EXPECT_STREQ(hints.get_button(12)->get_label(), "Quit");
  EXPECT_FALSE(hints.get_button(5)->IsShown());
  click(hints.get_button(1));
  EXPECT_EQ(services.commands.back(), "connect");
  hints.setup_button(button(3, "", ""));
  EXPECT_FALSE(hints.get_button(3)->IsShown());
}

TEST_F(Buttons, CommandTextIsCutTo399Characters) {
  auto *b = new vesk_command_button(top);
  std::string text(450, 'x');
  b->setup("x", text.c_str(), 1);
  EXPECT_EQ(b->get_command().size(), 399u);
}

TEST_F(Buttons, FunctionKeysShowTheirBindingsAndGiveTheFocusBack) {
  vesk_fkey_manager keys(top, wxID_ANY);
  keys.set_position_and_size(0, 500, keys.get_width_for_height(30), 30);
  EXPECT_EQ(keys.get_width_for_height(30), 230);
  EXPECT_EQ(keys.get_button(1)->GetPosition(), wxPoint(3, 503));
  EXPECT_EQ(keys.get_button(2)->GetPosition(), wxPoint(31, 503));
  EXPECT_EQ(keys.get_button(1)->GetSize(), wxSize(25, 25));
  keys.setup_button(button(3, "shown", "kick"));
  EXPECT_EQ(keys.get_button(3)->action_text, "kick");
  EXPECT_EQ(keys.get_button(3)->active, 1);
  EXPECT_EQ(keys.get_button(3)->key_name, "f03");
  keys.setup_button(button(9, "", "kick"));
  keys.setup_button(button(3, "shown", ""));
  EXPECT_EQ(keys.get_button(3)->action_text, "");
  keys.setup_button(button(4, "", "flee"));
  keys.set_logged_in(0);
  EXPECT_EQ(keys.get_button(4)->active, 0);
  EXPECT_EQ(keys.get_button(4)->action_text, "flee");
  click(keys.get_button(4));
  EXPECT_TRUE(services.commands.empty());
  EXPECT_EQ(services.focus_transfers, 1);
  EXPECT_EQ(fkey_label_point_size(8), 6);
  EXPECT_EQ(fkey_label_point_size(1), 1);
}

// The twelve keys share the small label font: a button-font notice that changes nothing leaves
// its glyphs alone, and a real change renders them once at three quarters of the new size.
TEST_F(Buttons, FunctionKeyLabelFontFollowsTheButtonFontOnlyWhenItChanges) {
  vesk_fkey_manager keys(top, wxID_ANY);
  const wxFont before(get_button_font());
  const vesk_bitmap *glyph = get_fkey_label_font().glyph('F');
  notify_button_font_changed();
  EXPECT_EQ(get_fkey_label_font().glyph('F'), glyph);
  EXPECT_EQ(get_fkey_label_font().GetPointSize(), fkey_label_point_size(before.GetPointSize()));

  wxFont larger(before);
  larger.SetPointSize(16);
  set_button_font(larger);
  EXPECT_EQ(get_fkey_label_font().GetPointSize(), 12);
  const vesk_bitmap *rebuilt = get_fkey_label_font().glyph('F');
  EXPECT_NE(rebuilt, glyph);
  notify_button_font_changed();
  EXPECT_EQ(get_fkey_label_font().glyph('F'), rebuilt);
  set_button_font(before);
  EXPECT_EQ(get_fkey_label_font().GetPointSize(), fkey_label_point_size(before.GetPointSize()));
}

}  // namespace
