// A flashable text button that remembers a command and submits it through the main window's
// command path when clicked; the direction pad and the hint buttons are made of them.
//
// Threads: GUI thread only.
#pragma once

#include <string>

#include "toolkit/flashable_button.h"

class vesk_command_button : public newbie_flashable_button {
 public:
  // Disabled, without label or command.
  explicit vesk_command_button(wxWindow *parent);

  // Label, command (null empties it; cut to 399 characters), tooltip removed, enabled or not.
  void setup(const char *label, const char *command, int enabled);
  void clear();
  // What a click does: submits the command when enabled (a walking command through the panels'
  // services' walk, which sends none into a password prompt); the focus goes back to the command
  // line and the main display jumps to its newest line in every case.
  void clicked(wxCommandEvent &event);

  const std::string &get_command() const { return command; }
  // The command walks (the direction pad's): it is not sent into a password prompt.
  void set_walking(int flag) { walking = flag; }

 private:
  std::string command;
  int walking = 0;

  wxDECLARE_EVENT_TABLE();
};
