/*
 * Checks the step between a server message and the panels: each plan function reads one message
 * and returns a plain struct, so the decisions can be tested without a window. Button plans say
 * whether to set, clear or ignore; the popup plan carries either an error text or the checked
 * values.
 */
#include <gtest/gtest.h>

#include <string>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/panel_messages.h"
#include "tests/panels/panel_test_messages.h"

namespace {

// Numbers 1 and 12 are taken, 0 and 13 ignored. An empty action borrows the display text as the
// command, so "inventory" alone sends "inventory"; only when both are empty is the button cleared.
// An empty display text with an action leaves the label blank.
TEST(HintButtonPlan, NumbersLabelsAndCommands) {
  const struct {
    int number;
    const char *display, *action, *tooltip;
    hint_button_plan::kind what;
    const char *label, *command;
  } cases[] = {
      {5, "Look", "look", "Look around", hint_button_plan::SET, "Look", "look"},
      {1, "", "score", "", hint_button_plan::SET, "", "score"},
      {12, "inventory", "", "", hint_button_plan::SET, "inventory", "inventory"},
      {3, "", "", "tip", hint_button_plan::CLEAR, "", ""},
      {13, "Look", "look", "", hint_button_plan::IGNORE, "", ""},
      {0, "Look", "look", "", hint_button_plan::IGNORE, "", ""},
      {-7, "Look", "look", "", hint_button_plan::IGNORE, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    hint_button_plan plan = plan_hint_button(button(c.number, c.display, c.action, c.tooltip));
    EXPECT_EQ(plan.what, c.what);
    EXPECT_EQ(plan.label, c.label);
    EXPECT_EQ(plan.command, c.command);
  }
  EXPECT_EQ(plan_hint_button(button(5, "Look", "look", "Look around")).tooltip, "Look around");
  // Commands are cut to 399 characters.
  std::string long_action(450, 'x');
  EXPECT_EQ(plan_hint_button(button(2, "L", long_action.c_str())).command.size(), 399u);
}

TEST(FkeyButtonPlan, EmptyActionClearsAndNineIsIgnored) {
  EXPECT_EQ(plan_fkey_button(button(3, "x", "cast 'heal'")).what, fkey_button_plan::SET);
  EXPECT_EQ(plan_fkey_button(button(3, "x", "cast 'heal'")).action, "cast 'heal'");
  // Unlike a hint button, a function key does not fall back on its display text: without an action
  // it is cleared.
  EXPECT_EQ(plan_fkey_button(button(3, "shown", "")).what, fkey_button_plan::CLEAR);
  EXPECT_EQ(plan_fkey_button(button(9, "", "kick")).what, fkey_button_plan::IGNORE);
}

// The name is checked before the title, so a message lacking both reports the name.
TEST(PopupWindowPlan, DefaultsOptionsAndRefusals) {
  wendle_rpc::popup_window m;
  EXPECT_STREQ(plan_popup_window(m).error, "Error in vesk_popup_manager::create_window(), no name.\n");
  m.set_name("stats");
  EXPECT_STREQ(plan_popup_window(m).error,
               "Error in vesk_popup_manager::create_window(), no title.\n");
  m.set_display_name("Statistics");
  // Zero and negative sizes both give way to the defaults, 80 columns and 24 rows.
  m.set_columns(0);
  m.set_rows(-3);
  m.set_command("score");
  // Options are split at blanks and tabs and matched in either case; the unknown word "other" does
  // no harm to those around it.
  m.set_options("  NOSCROLL\tmenuonly other");
  popup_window_plan plan = plan_popup_window(m);
  ASSERT_TRUE(plan.ok);
  EXPECT_EQ(plan.columns, 80);
  EXPECT_EQ(plan.rows, 24);
  EXPECT_EQ(plan.command, "score");
  EXPECT_EQ(plan.noscroll, 1);
  EXPECT_EQ(plan.nowrap, 0);
  EXPECT_EQ(plan.menuonly, 1);
  // A popup's command is cut at 255 characters, not at the buttons' 399.
  m.set_command(std::string(300, 'c'));
  EXPECT_EQ(plan_popup_window(m).command.size(), 255u);
}

}  // namespace
