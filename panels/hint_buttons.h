// The hint buttons: a column of up to twelve command buttons that the server configures one by
// one; while disconnected the first and the last offer "Connect" and "Quit". Buttons that are
// not set up are hidden and leave their slot empty.
//
// Threads: GUI thread only.
#pragma once

#include "panels/panel_messages.h"
#include "toolkit/transparent_window.h"

namespace wendle_rpc {
class button_configuration;
}

class vesk_command_button;

class vesk_hint_buttons : public vesk_transparent_window {
 public:
  vesk_hint_buttons(wxWindow *parent, int id);

  // 1 arranges the column; any other value shows (not 0) or hides every button.
  void show(bool flag) override;
  void layout(int x, int y, int w, int h) override;
  void arrange_buttons();
  void setup_button(const wendle_rpc::button_configuration &message);
  void clear_all();
  void reset_all();
  void set_disconnected_state();
  void start_flashing();
  int get_width() const { return 97; }
  void relayout();

  // Button 1..12.
  vesk_command_button *get_button(int number) { return buttons[number - 1]; }

 private:
  vesk_command_button *buttons[HINT_BUTTON_COUNT];
};
