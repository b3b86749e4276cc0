/*
 * Keeps a command string beside a flashable button and, on a click, hands it to the panel services
 * through walk or process_command. Setup replaces label, command, tooltip and enabled state
 * together, so one button can serve different commands in turn.
 */
#include "panels/command_button.h"

#include "foundation/library_notify.h"
#include "panels/panel_messages.h"
#include "panels/panel_services.h"

wxBEGIN_EVENT_TABLE(vesk_command_button, newbie_flashable_button)
  EVT_BUTTON(wxID_ANY, vesk_command_button::clicked)
wxEND_EVENT_TABLE()

vesk_command_button::vesk_command_button(wxWindow *parent)
    : newbie_flashable_button(parent, wxID_ANY) {
  set_enabled(0);
}

void vesk_command_button::setup(const char *new_label, const char *new_command, int enabled) {
  set_label(new_label);
  command = new_command ? cut_to_buffer(new_command, BUTTON_COMMAND_SIZE) : std::string();
  set_tooltip(nullptr);
  set_enabled(enabled);
}

void vesk_command_button::clear() {
  setup("", nullptr, 0);
  set_tooltip(nullptr);
}

void vesk_command_button::clicked(wxCommandEvent &) {
  // Only the sending depends on the state: a call for a disabled button still returns the focus
  // and unlocks the scroll below.
  if (get_state() != STATE_DISABLED) {
    if (debug_level > 1)
      debug_printf("vesk_command_button::clicked(), display '%s', cmd '%s'.\n", get_label(),
                   command.c_str());
    if (walking)
      panel_services().walk(command.c_str());
    else
      panel_services().process_command(command.c_str(), 1);
  }
  panel_services().transfer_focus_main(this);
  panel_services().unlock_main_scroll();
}
