// The direction pad: "Down" and "Up" above a 3 x 3 compass rose with "Out" in its centre. A
// button is lit when the current room has that exit. The main window places and shows it. Its
// commands walk: none is sent while the game asks for a password (see vesk_command_button).
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/transparent_window.h"

class vesk_command_button;

class vesk_direction_buttons : public vesk_transparent_window {
 public:
  static constexpr int BUTTON_COUNT = 11;

  // The buttons are children of parent, which destroys them.
  vesk_direction_buttons(wxWindow *parent, int id);

  void show(bool flag) override;
  void layout(int x, int y, int w, int h) override;
  void enable_all();
  void disable_all();
  // Lights exactly the buttons whose exit bit is set; "Out" keeps its state.
  void set_exit_flags(int mask);
  int get_width() const { return 97; }
  int get_height() const { return 130; }

  vesk_command_button *get_button(int index) { return buttons[index]; }

 private:
  vesk_command_button *buttons[BUTTON_COUNT];
};
