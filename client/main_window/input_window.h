// The framed panel at the bottom of the main window that holds the command line. Its frame can
// flash to catch the player's eye; it hands the keyboard focus straight to the command line and
// lists the recent command history in the main display.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/embedded_window.h"
#include "toolkit/flash_timer.h"

class wendle_command_line_editor;

class vesk_input_window : public vesk_embedded_window {
 public:
  vesk_input_window(wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_input_window() override;

  // The focus goes to the command line, not to the frame.
  void SetFocus() override;
  void geometry_changed(bool size_changed) override;
  void main_font_changed() override;
  void render(vesk_bitmap &backing) override;
  // One more flash sequence of the frame.
  void start_flashing();
  // "Recent Command History:" and the stored entries of the current history, oldest first.
  void print_command_history();

  wendle_command_line_editor *editor;
  int flash_state = 0;

 private:
  static void flash_callback(void *context, vesk_gui_timer *timer);

  vesk_flash_timers flashes;
};
