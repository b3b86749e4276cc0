// The automap panel the main window places: a one-pixel frame, a 22-pixel title bar ("  Map  ",
// the area name or "Combat!") and the map window below it. It owns the map window and the
// 20 ms animation timer, forwards the scale operations, keeps the area name and the combat flag,
// and flashes its frame on request. The main window docks it in its own layout or puts it into
// a vesk_automap_frame.
//
// Threads: GUI thread only.
#pragma once

#include "foundation/string_buffer.h"
#include "panels/automap/automap_renderer.h"
#include "toolkit/embedded_window.h"
#include "toolkit/flash_timer.h"

struct vesk_gui_timer;

// Title bar height, separator included.
constexpr int AUTOMAP_TITLE_HEIGHT = 22;

class vesk_automap_display : public vesk_embedded_window {
 public:
  // The main window passes itself, -1 and "main automap". The renderer is named after the
  // display with " renderer" added; the animation timer starts at once.
  vesk_automap_display(wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_automap_display() override;

  void geometry_changed(bool size_changed) override {}
  void render(vesk_bitmap &backing) override;
  void button_font_changed() override;
  void button_theme_changed() override;

  // Display (view + 2) x (view + 23), the renderer at (1, 22) with view x view; refreshes.
  void fit_to_renderer();
  void set_scale(int n);
  void increase_scale();
  void decrease_scale();
  int get_width() const;
  int get_height() const;

  // Disconnect: combat off, area name emptied, the renderer reset.
  void reset();
  void enter_combat();
  void leave_combat();
  // The server's name kept as it is drawn: read from UTF-8 into ASCII. A null text shows
  // "(null)"; cut at the name's capacity.
  void set_area_name(const char *text);
  // Twenty frame flashes, 200 ms apart; each call starts a further sequence.
  void start_flashing();

  vesk_automap_renderer renderer;
  vesk_fixed_string area_name;
  int in_combat = 0;
  vesk_gui_timer *animation_timer = nullptr;
  int flash_state = 0;

 private:
  static void animation_callback(void *context, vesk_gui_timer *timer);
  static void animation_started(void *context);
  static void flash_callback(void *context, vesk_gui_timer *timer);
  void on_set_focus(wxFocusEvent &event);

  // Flash sequences still running, freed with the display.
  vesk_flash_timers flash_timers;

  wxDECLARE_EVENT_TABLE();
};
