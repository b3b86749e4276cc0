/*
 * Paints the strip of sky from the last state the server sent. set_sky_state stores the values,
 * picks the tooltip and asks for a repaint; render then derives everything from minute_of_day, the
 * flags and the bitmap's size through the functions of sky_model.h. Nothing is animated here: the
 * picture moves only when a new minute arrives.
 */
#include "panels/sky_bar.h"

namespace {

struct body_colours {
  vesk_rgb sun_rim, sun_core, moon_rim, moon_core;
};
constexpr body_colours clear_bodies = {{255, 255, 0}, {255, 255, 255}, {192, 192, 192},
                                       {255, 255, 255}};
constexpr body_colours dim_bodies = {{208, 208, 208}, {224, 224, 224}, {128, 128, 128},
                                     {192, 192, 192}};

// Visibility is tested first, because the weather does not matter when no sky can be seen.
const char *sky_tooltip(int outdoors, int sky_visible, int overcast) {
  if (!sky_visible) return "You can't see the sky from here.";
  if (overcast) return outdoors ? "It is cloudy and overcast." : "You can see the overcast sky from here.";
  return outdoors ? "The sky is clear." : "You can see the clear sky from here.";
}

}  // namespace

vesk_sky_bar::vesk_sky_bar(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), 0, name) {
  // The stars are drawn from the random generator once per window; repaints only move and recolour
  // them, so the pattern stays the same.
  generate_star_field(stars);
  set_tooltip("The current view of the sky is displayed here.");
}

void vesk_sky_bar::set_sky_state(int new_outdoors, int new_sky_visible, int new_overcast,
                                 int new_aux_4, int minute) {
  outdoors = new_outdoors;
  sky_visible = new_sky_visible;
  overcast = new_overcast;
  aux_4 = new_aux_4;
  minute_of_day = minute;
  set_tooltip(sky_tooltip(outdoors, sky_visible, overcast));
  refresh();
}

void vesk_sky_bar::geometry_changed(bool) { refresh(); }

// The painting order matters: sky, glow, stars, sun and moon, then the edge lines, each over what
// came before.
void vesk_sky_bar::render(vesk_bitmap &b) {
  int W = 0, H = 0;
  b.GetSize(&W, &H);
  const int m = minute_of_day;
  const int turn = sky_turn(W, m);
  // Without a view of the sky the strip is black between grey edge lines, and none of the light is
  // worked out.
  if (!sky_visible) {
    b.Clear(vesk_color_black);
    b.DrawLine(0, 0, 0, H, vesk_rgb(160, 160, 160));
    b.DrawLine(W - 1, 0, W - 1, H, vesk_rgb(160, 160, 160));
    return;
  }
  const sky_light light = compute_sky_light(m, outdoors, overcast);
  b.Clear(light.sky);
  vesk_rgb glow;
  // The glow fades into the sky colour over an eighth of the width: for W = 160 that is columns 0
  // to 20 here and 140 to 159 in the evening.
  if (morning_glow(m, light, &glow)) b.DrawXGradientRectangle(0, 0, W / 8, H, glow, light.sky);
  if (evening_glow(m, light, &glow))
    b.DrawXGradientRectangle(W - W / 8, 0, W - 1, H, light.sky, glow);
  for (const sky_star &star : stars) {
    int sx = star_x(star, W, turn);
    // The star field is two panels wide, so at any minute a good part of it lies to the right of
    // the view.
    if (sx >= W) continue;
    b.SetPixel(sx, star_y(star, H), star_colour(star, light));
  }
  const body_colours &c = light.dim ? dim_bodies : clear_bodies;
  // Integer division: a height of 24 gives a radius of 4, and the rim circle, one pixel larger,
  // leaves a ring around the core.
  const float radius = static_cast<float>(H / 5);
  const int cy = H / 2;
  const int sun = sun_x(W, turn), moon = moon_x(W, turn);
  b.DrawFilledCircle(sun, cy, c.sun_rim, radius + 1);
  b.DrawFilledCircle(sun, cy, c.sun_core, radius);
  b.DrawFilledCircle(moon, cy, c.moon_rim, radius + 1);
  b.DrawFilledCircle(moon, cy, c.moon_core, radius);
  b.DrawLine(0, 0, 0, H, vesk_color_white);
  b.DrawLine(W - 1, 0, W - 1, H, vesk_color_white);
}
