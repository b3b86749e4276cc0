// The common base of the status display and the status bar: the edges drawn around the panel,
// the attention flash of those edges, and the focus that a click hands back to the command
// line.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/embedded_window.h"
#include "toolkit/flash_timer.h"

struct vesk_gui_timer;

class vesk_status_display_base : public vesk_embedded_window {
 public:
  vesk_status_display_base(wxWindow *parent, wxWindowID id, const wxString &name);

  void button_font_changed() override;
  void button_theme_changed() override;

  // One more flash sequence of the edges (the server's configuration command).
  void start_flashing();
  // Draws the edges named by edge_flags in the colours of the flash state.
  void draw_edges(vesk_bitmap &bitmap);

  int edge_flags = 0;   // 1 top, 2 right, 4 bottom, 8 left
  int flash_state = 0;  // 0 none, 1 white, 2 black

 private:
  static void flash_callback(void *context, vesk_gui_timer *timer);
  void on_set_focus(wxFocusEvent &event);

  vesk_flash_timers flashes;

  wxDECLARE_EVENT_TABLE();
};
