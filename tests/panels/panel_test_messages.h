// Game messages the panel tests build.
#pragma once

#include "client_interface/wendle_rpc_messages.pb.h"

// A hint or function-key button message.
inline wendle_rpc::button_configuration button(int number, const char *display, const char *action,
                                               const char *tooltip = "") {
  wendle_rpc::button_configuration m;
  m.set_button_number(number);
  m.set_display_string(display);
  m.set_action_string(action);
  m.set_tt_string(tooltip);
  return m;
}
