// The sky bar: a strip inside the status bar that paints the sky at the game's time of day,
// with dawn and dusk, a morning and an evening glow, 200 stars that turn once per game day, and
// the sun and the moon. The arithmetic lives in sky_model.h.
//
// Threads: GUI thread only.
#pragma once

#include "panels/sky_model.h"
#include "toolkit/embedded_window.h"

class vesk_sky_bar : public vesk_embedded_window {
 public:
  vesk_sky_bar(wxWindow *parent, wxWindowID id, const wxString &name);

  // The last values of the server's sky message; sets the tooltip and repaints.
  void set_sky_state(int outdoors, int sky_visible, int overcast, int aux_4, int minute_of_day);

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &bitmap) override;

  int outdoors = 0, sky_visible = 0, overcast = 0, aux_4 = 0, minute_of_day = 0;
  sky_star stars[SKY_STAR_COUNT];
};
