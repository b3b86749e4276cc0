/*
 * Keeps a fixed column of command buttons and applies the server's button messages to it.
 * setup_button has plan_hint_button judge the message, carries out the plan on one button and, if
 * the column is shown, runs arrange_buttons, which places and shows the enabled ones. show(true),
 * layout and relayout lead to the same arranging step, while hiding works on each button directly.
 */
#include "panels/hint_buttons.h"

#include "foundation/library_notify.h"
#include "panels/command_button.h"

// The buttons get the same parent as this window, not this window itself, so they are positioned
// from its x and y and have to be shown and hidden one by one.
vesk_hint_buttons::vesk_hint_buttons(wxWindow *parent, int) : vesk_transparent_window(parent) {
  for (vesk_command_button *&button : buttons) {
    button = new vesk_command_button(parent);
    button->clear();
  }
}

void vesk_hint_buttons::show(bool flag) {
  if (flag) {
    layout(x, y, w, h);
    return;
  }
  for (vesk_command_button *button : buttons) button->Show(false);
}

void vesk_hint_buttons::layout(int, int, int, int) {
  if (shown) arrange_buttons();
}

void vesk_hint_buttons::relayout() {
  if (shown) arrange_buttons();
}

void vesk_hint_buttons::arrange_buttons() {
  // Slot k (from 0) starts at y + 16 + 33 * k: 26 pixels of button and a gap of 7. The last of the
  // twelve starts at y + 379.
  int row = y + 16;
  for (vesk_command_button *button : buttons) {
    const int enabled = button->get_state() != vesk_image_button::STATE_DISABLED;
    button->Show(enabled != 0);
    if (enabled) {
      button->set_position_and_size(x, row, 97, 26);
      button->refresh();
    }
    // Advances for disabled buttons too, so a button's place depends on its number alone.
    row += 33;
  }
}

void vesk_hint_buttons::setup_button(const wendle_rpc::button_configuration &message) {
  hint_button_plan plan = plan_hint_button(message);
  // IGNORE has to be handled before the array is indexed: a number of 0 would otherwise become
  // index -1.
  if (plan.what == hint_button_plan::IGNORE) {
    if (debug_level > 1)
      debug_printf("Warning in vesk_hint_buttons::setup_button(), requested button number %d "
                   "is bogus.  Ignoring.\n",
                   plan.number);
    return;
  }
  vesk_command_button *button = buttons[plan.number - 1];
  if (plan.what == hint_button_plan::CLEAR) {
    button->setup("", nullptr, 0);
    button->set_tooltip(nullptr);
    button->set_lit(0);
  } else {
    button->setup(plan.label.c_str(), plan.command.c_str(), 1);
    button->set_lit(1);
    if (!plan.tooltip.empty()) button->set_tooltip(plan.tooltip.c_str());
  }
  if (shown) arrange_buttons();
}

// Hides the buttons directly, without arrange_buttons, so it takes effect whatever the value of
// shown.
void vesk_hint_buttons::clear_all() {
  for (vesk_command_button *button : buttons) {
    button->clear();
    button->Show(false);
  }
}

void vesk_hint_buttons::reset_all() {
  for (vesk_command_button *button : buttons) {
    button->Show(false);
    button->setup("", nullptr, 0);
    button->set_tooltip(nullptr);
  }
}

// Changes the first and last button only; call reset_all first if the others should go blank. It
// does not arrange the column, so the two take their places at the next pass of arrange_buttons.
void vesk_hint_buttons::set_disconnected_state() {
  vesk_command_button *first = buttons[0], *last = buttons[HINT_BUTTON_COUNT - 1];
  first->setup("Connect", "connect", 1);
  first->set_lit(1);
  first->set_tooltip(
      "You are currently not connected to the game\nserver.  To connect, press this button or\n"
      "type 'connect' into the command window.");
  last->setup("Quit", "quit", 1);
  last->set_lit(1);
  last->set_tooltip(
      "You are currently not connected to the game\nserver.  To exit this program, you can press "
      "this\nbutton or type 'quit' into the command window.");
}

void vesk_hint_buttons::start_flashing() {
  for (vesk_command_button *button : buttons) button->start_flashing();
}
