// The arithmetic of the sky bar: the sky's colour and the stars' brightness for a minute of the
// game day, the morning and evening glow, where the stars, the sun and the moon stand, and the
// star field itself. Kept apart from the window so that it runs without a display.
#pragma once

#include "foundation/named_colours.h"

constexpr int SKY_STAR_COUNT = 200;

struct sky_star {
  double x_fraction = 0;  // [0, 1)
  double y_fraction = 0;
  int red = 0, green = 0, blue = 0;
};

// Fills the field from the shared random generator, in the order the stars are drawn.
void generate_star_field(sky_star (&stars)[SKY_STAR_COUNT]);

struct sky_light {
  int peak = 255;     // 208 under clouds or indoors
  vesk_rgb sky;       // colour of the sky
  int star_scale = 0; // stars are drawn at star channel x star_scale / peak
  int dim = 0;
};

sky_light compute_sky_light(int minute, int outdoors, int overcast);

// The glow colour at the left edge in the morning (minutes 330..479) or at the right edge in
// the evening (1050..1229); 0 outside those minutes.
int morning_glow(int minute, const sky_light &light, vesk_rgb *glow);
int evening_glow(int minute, const sky_light &light, vesk_rgb *glow);

// Pixels the sky has turned at this minute for a panel width: width x minute / 720.
int sky_turn(int width, int minute);
// Column of a star; a value >= width means the star is not in view.
int star_x(const sky_star &star, int width, int turn);
int star_y(const sky_star &star, int height);
vesk_rgb star_colour(const sky_star &star, const sky_light &light);
// Centre columns of the sun and the moon.
int sun_x(int width, int turn);
int moon_x(int width, int turn);
