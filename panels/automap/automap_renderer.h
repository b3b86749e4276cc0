// The automap's map window: holds the painted map bitmap, shows the part of it around the
// player with the marker and, under the pointer, the compass; animates each new map and a
// failed move; turns clicks into movement commands. Lives inside vesk_automap_display, which
// sizes it and drives animation_tick every 20 ms while an animation runs.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "panels/automap/automap_state.h"
#include "toolkit/embedded_window.h"

class vesk_automap_renderer : public vesk_embedded_window, public vesk_automap_state {
 public:
  // A 20 x 20 window without border; the scale comes from the host's stored scale.
  vesk_automap_renderer(wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_automap_renderer() override;

  void geometry_changed(bool size_changed) override {}
  void render(vesk_bitmap &backing) override;

  // Stores the scale with the host and makes a black map bitmap of the new size.
  void rebuild_map_bitmap() override;
  // Clears the map; paints the lattice while logged in; sets animating.
  void repaint_map() override;
  void refresh_view() override;
  void play_wall_bump() override;
  // Calls the driver set below, if any.
  void animation_started() override;
  // Who drives animation_tick: told each time an animation begins (null: nobody is told).
  void set_animation_driver(void (*started)(void *context), void *context) {
    driver_started = started;
    driver_context = context;
  }

  vesk_bitmap &get_map_bitmap() { return *map_bitmap; }

 private:
  void on_mouse(wxMouseEvent &event);
  void on_set_focus(wxFocusEvent &event);

  std::unique_ptr<vesk_bitmap> map_bitmap;
  void (*driver_started)(void *context) = nullptr;
  void *driver_context = nullptr;

  wxDECLARE_EVENT_TABLE();
};
