/*
 * Computes the sky's colours and positions from the minute of the day, without keeping any state.
 * compute_sky_light comes first, since the glow and star colours are blended against its result;
 * sky_turn likewise feeds the positions of stars, sun and moon. The sky is treated as a band two
 * panel widths long that shifts right and wraps once in 1440 minutes.
 */
#include "panels/sky_model.h"

#include <algorithm>
#include <cstdint>

#include "foundation/random_generator.h"

// The order of the random calls is part of the result: changing it gives another field from the
// same generator state.
void generate_star_field(sky_star (&stars)[SKY_STAR_COUNT]) {
  for (sky_star &star : stars) {
    star.x_fraction = random_fraction();
    star.y_fraction = random_fraction();
    int d = random_number(64) + 191;
    if (random_uint32() & 3) {  // three in four are bluish
      star.blue = d;
      // Each further channel keeps three quarters of the one before plus a random quarter, so
      // these stars stay near white. The other branch swaps the weights and gives stronger tints.
      star.green = (random_number(star.blue) + 3 * star.blue) / 4;
      star.red = (random_number(star.green) + 3 * star.green) / 4;
    } else {
      star.red = d;
      star.green = (3 * random_number(star.red) + star.red) / 4;
      star.blue = (3 * random_number(star.green) + star.green) / 4;
    }
  }
}

sky_light compute_sky_light(int m, int outdoors, int overcast) {
  sky_light l;
  l.dim = overcast != 0 || outdoors == 0;
  const int h = l.dim ? 208 : 255;
  l.peak = h;
  auto twilight = [&](int t) {
    // Over 75 minutes u runs from 0 to h, so twilight joins night and day without a jump. At
    // minute 434 with h = 255, t = 18870 and u = 251: the sky is (83, 167, 251) and star_scale 4.
    int u = t / 75;
    l.sky = vesk_rgb(t / 225, (2 * u) / 3, u);
    l.star_scale = l.dim ? (h - u) / 2 : h - u;
  };
  if (m <= 359 || m >= 1200) {
    l.sky = vesk_rgb(0, 0, 0);
    l.star_scale = l.dim ? h / 2 : h;
  } else if (m <= 434) {
    twilight((m - 360) * h);
  } else if (m <= 1124) {
    l.sky = vesk_rgb(h / 3, (2 * h) / 3, h);
    l.star_scale = 0;
  } else {
    twilight((1200 - m) * h);
  }
  return l;
}

namespace {

vesk_rgb glow_colour(int v, const vesk_rgb &sky) {
  // Taking the larger value per channel keeps the glow from ever darkening the sky.
  return vesk_rgb(std::max(v, sky.red), std::max(v / 2, sky.green), std::max(v / 3, sky.blue));
}

}  // namespace

int morning_glow(int m, const sky_light &light, vesk_rgb *glow) {
  if (m < 330 || m > 479) return 0;
  int e = (m - 330) * 510;
  // Rises to 255 at minute 405 (38250 / 150) and falls again: minute 406 gives 510 - 258 = 252.
  int v = e <= 38399 ? e / 150 : 510 - e / 150;
  *glow = glow_colour(v, light.sky);
  return 1;
}

int evening_glow(int m, const sky_light &light, vesk_rgb *glow) {
  if (m < 1050 || m > 1229) return 0;
  int e = (1230 - m) * 510;
  // The same ramp, counted back from minute 1230 and stretched to 180 minutes; the peak of 255 is
  // at minute 1140.
  int v = e <= 46079 ? e / 180 : 510 - e / 180;
  *glow = glow_colour(v, light.sky);
  return 1;
}

int sky_turn(int width, int minute) {
  return static_cast<int>(static_cast<int64_t>(width) * minute / 720);
}

int star_x(const sky_star &star, int width, int turn) {
  // For width 200, fraction 0.9 and turn 100: 360 + 100 = 460, which wraps to 60. One subtraction
  // is enough while the minute is below 1440.
  int sx = static_cast<int>(star.x_fraction * width * 2) + turn;
  if (sx > 2 * width) sx -= 2 * width;
  return sx;
}

int star_y(const sky_star &star, int height) {
  return static_cast<int>(star.y_fraction * height * 2);
}

vesk_rgb star_colour(const sky_star &star, const sky_light &light) {
  auto channel = [&](int value, int sky) {
    // A star is never darker than the sky; by day, with star_scale 0, it takes the sky's colour.
    return std::max(value * light.star_scale / light.peak, sky);
  };
  return vesk_rgb(channel(star.red, light.sky.red), channel(star.green, light.sky.green),
                  channel(star.blue, light.sky.blue));
}

namespace {

int body_x(int width, int numerator, int turn) {
  int x = static_cast<int>(static_cast<int64_t>(width) * numerator / 1440) + turn;
  if (x > 2 * width) x -= 2 * width;
  return x;
}

}  // namespace

// The two numerators differ by 1440, so sun and moon stand one panel width apart, half the band.
// For width 200 the sun starts the day at 285 and the moon at 85; at noon they have changed
// places.
int sun_x(int width, int turn) { return body_x(width, 2052, turn); }
int moon_x(int width, int turn) { return body_x(width, 612, turn); }
