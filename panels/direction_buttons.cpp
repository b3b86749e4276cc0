/*
 * Builds the direction buttons from one constant table and keeps them in table order, so an index
 * means the same button in both. The buttons are children of the parent window, not of this
 * object, so showing, placing and enabling are passed on to each of them.
 */
#include "panels/direction_buttons.h"

#include "panels/command_button.h"

namespace {

struct pad_button {
  const char *label, *command;
  int exit_bit;
  int x, y, w, h;
};

// Positions are relative to the pad's corner. The last column ends at 66 + 31 = 97 and the last
// row at 99 + 31 = 130, which get_width and get_height repeat.
constexpr pad_button pad[vesk_direction_buttons::BUTTON_COUNT] = {
    {"NW", "nwest", 0x80, 0, 33, 31, 31},  {"N", "north", 0x1, 33, 33, 31, 31},
    {"NE", "neast", 0x2, 66, 33, 31, 31},  {"W", "west", 0x40, 0, 66, 31, 31},
    {"Out", "out", 0, 33, 66, 31, 31},     {"E", "east", 0x4, 66, 66, 31, 31},
    {"SW", "swest", 0x20, 0, 99, 31, 31},  {"S", "south", 0x10, 33, 99, 31, 31},
    {"SE", "seast", 0x8, 66, 99, 31, 31},  {"Up", "up", 0x100, 49, 0, 48, 31},
    {"Down", "down", 0x200, 0, 0, 48, 31},
};

}  // namespace

vesk_direction_buttons::vesk_direction_buttons(wxWindow *parent, int)
    : vesk_transparent_window(parent) {
  for (int i = 0; i < BUTTON_COUNT; i++) {
    buttons[i] = new vesk_command_button(parent);
    buttons[i]->setup(pad[i].label, pad[i].command, 0);
    buttons[i]->set_walking(1);
  }
  // Index 4 is "Out": its exit bit is 0, so set_exit_flags skips it and leaves this light on.
  buttons[4]->set_lit(1);
}

void vesk_direction_buttons::show(bool flag) {
  for (vesk_command_button *button : buttons) button->Show(flag);
}

void vesk_direction_buttons::layout(int gx, int gy, int, int) {
  for (int i = 0; i < BUTTON_COUNT; i++)
    buttons[i]->set_position_and_size(gx + pad[i].x, gy + pad[i].y, pad[i].w, pad[i].h);
}

void vesk_direction_buttons::enable_all() {
  for (vesk_command_button *button : buttons) button->set_enabled(1);
}

void vesk_direction_buttons::disable_all() {
  for (vesk_command_button *button : buttons) button->set_enabled(0);
}

void vesk_direction_buttons::set_exit_flags(int mask) {
  for (int i = 0; i < BUTTON_COUNT; i++)
    if (pad[i].exit_bit) buttons[i]->set_lit((mask & pad[i].exit_bit) != 0);
}
