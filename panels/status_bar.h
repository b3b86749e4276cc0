// The status bar: five state icons, the sky bar, the game's time of day, the round-trip ping
// time and, while the main display's scrolling is locked, a lock icon that unlocks it when
// clicked. The main window shows and places it; the server's values arrive through the setters.
//
// Threads: GUI thread only.
#pragma once

#include "foundation/string_buffer.h"
#include "panels/sky_bar.h"
#include "panels/status_display_base.h"

namespace wendle_rpc {
class sky_and_time;
class icon_bar_data;
}  // namespace wendle_rpc

class vesk_status_bar : public vesk_status_display_base {
 public:
  static constexpr int ICON_COUNT = 5;

  vesk_status_bar(wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_status_bar() override;

  // No ping, no time, no icons; the bar hidden, the sky bar shown by the sky_bar setting.
  void reset();
  // The sky state, and the time of day kept as it is drawn: read from UTF-8 into ASCII.
  void set_sky_and_time(const wendle_rpc::sky_and_time &message);
  void set_icon_flags(const wendle_rpc::icon_bar_data &message);
  // Stores the ping; the caller repaints.
  void set_ping_time(int milliseconds);

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &bitmap) override;

  vesk_sky_bar &get_sky_bar() { return *sky_bar; }

  int ping_ms = 0;
  int text_y = 0;
  int ping_x = 0, ping_right = 0;
  int time_x = 0, time_right = 0;
  int lock_x = 0, lock_right = 0;
  vesk_fixed_string time_text;
  vesk_rgb time_colour;
  int icon_flags[ICON_COUNT] = {};

 private:
  void on_mouse(wxMouseEvent &event);

  vesk_sky_bar *sky_bar;

  wxDECLARE_EVENT_TABLE();
};
