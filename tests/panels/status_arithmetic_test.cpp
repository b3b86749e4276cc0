// The status display's and sky bar's arithmetic, without a window.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "foundation/random_generator.h"
#include "panels/sky_model.h"
#include "panels/status_display_layout.h"

namespace {

// A font of 6 x 10 pixels per character: enough to follow the form choice.
void fixed_measure(const char *text, int *width, int *height) {
  *width = 6 * static_cast<int>(strlen(text));
  *height = 10;
}

// The fill is value * width / maximum, rounded down and held between 0 and the width: 150 of 250
// over 100 pixels is 60. A positive value over a maximum of 0 fills the bar, 0 over 0 leaves it
// empty. INT_MAX / 2 times 200 does not fit an int, so the expected 99 needs a wider product.
TEST(StatusBarArithmetic, FillClampsAndSurvivesHugeValues) {
  const struct {
    int value, maximum, width, fill;
  } cases[] = {
      {150, 250, 100, 60},   {-1, 1, 100, 0},        {5, 0, 80, 80},      {0, 0, 80, 0},
      {300, 250, 100, 100},  {INT_MAX, INT_MAX, 200, 200}, {INT_MAX / 2, INT_MAX, 200, 99},
      {INT_MAX, 1, 200, 200}, {INT_MIN, 5, 200, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.maximum));
    EXPECT_EQ(status_bar_fill(c.value, c.maximum, c.width), c.fill);
  }
  // Experience counts in thousandths: 500 * 300 / 1000 is 150, 2 * 300 / 1000 rounds down to 0,
  // and values above 1000 stop at the full length.
  EXPECT_EQ(status_exp_length(INT_MAX, 300), 300);
  EXPECT_EQ(status_exp_length(500, 300), 150);
  EXPECT_EQ(status_exp_length(2, 300), 0);
}

TEST(StatusBarArithmetic, TicksEveryHundredUnlessCloserThanAPixel) {
  // Ticks stand at the hundreds below the maximum, scaled to the bar: 100 * 100 / 250 = 40 and 200
  // * 100 / 250 = 80. A maximum of exactly 100 gets none, as its tick would be the bar's end.
  EXPECT_EQ(status_tick_offsets(250, 100), (std::vector<int>{40, 80}));
  EXPECT_TRUE(status_tick_offsets(100, 100).empty());
  EXPECT_TRUE(status_tick_offsets(0, 100).empty());
  EXPECT_EQ(status_tick_offsets(10000, 100).size(), 99u);   // exactly one pixel apart
  EXPECT_TRUE(status_tick_offsets(10001, 100).empty());     // closer: none at all
  EXPECT_TRUE(status_tick_offsets(INT_MAX, 100).empty());
}

TEST(StatusBarArithmetic, Labels) {
  char out[100];
  format_vital_label(out, sizeof out, 0, 0, -1, 1);
  EXPECT_STREQ(out, " hp:  -1/1");
  format_vital_label(out, sizeof out, 0, 1, 42, 300);
  EXPECT_STREQ(out, " mana:  42/300");
  format_vital_label(out, sizeof out, 1, 2, 7, 9);
  EXPECT_STREQ(out, " mv:   7/9");
  // Form 2 drops the maximum, and a value wider than the four padded columns lengthens the label
  // instead of being cut.
  format_vital_label(out, sizeof out, 2, 0, 12345, 9);
  EXPECT_STREQ(out, " hp:12345");
  // 999 shows as 99% because the tenths are dropped. -5 / 10 already truncates to 0, so -50 is the
  // case that needs negative values held at 0%.
  const struct {
    int form, value;
    const char *text;
  } exp[] = {{0, 1000, " exp: FULL"}, {0, 999, " exp: 99%"}, {0, -5, " exp: 0%"},
             {0, -50, " exp: 0%"},    {1, 5, " xp: 0%"},    {2, 1001, " xp: FULL"}};
  for (const auto &e : exp) {
    format_exp_label(out, sizeof out, e.form, e.value);
    EXPECT_STREQ(out, e.text);
  }
}

TEST(StatusDisplayLayout, FormsFollowTheWidth) {
  status_display_layout l;
  // Form 0 needs bar_width > W / 7 with labels of 16 + 18 + 18 characters (312 pixels).
  compute_status_display_layout(l, 800, 21, 1, 0, 0, fixed_measure);
  EXPECT_EQ(l.label_form, 0);
  // Labels take 96 + 108 + 108 pixels and the side margins 10 each, leaving 468 / 3 = 156 per bar,
  // above 800 / 7 = 114. Each label follows its bar, so mana starts at 10 + 156 + 96 = 262.
  EXPECT_EQ(l.bar_width, (800 - 96 - 108 - 108 - 20) / 3);
  EXPECT_EQ(l.hp_x, 10);
  EXPECT_EQ(l.mana_x, 10 + 96 + l.bar_width);
  EXPECT_EQ(l.move_x, l.mana_x + 108 + l.bar_width);
  EXPECT_EQ(l.bar_height, 10);
  EXPECT_EQ(l.bars_y, 5);
  EXPECT_EQ(l.text_y, 5);

  compute_status_display_layout(l, 400, 21, 1, 0, 0, fixed_measure);
  // Form 0 would leave only (400 - 312 - 20) / 3 = 22 pixels per bar, below 400 / 7 = 57; form 2
  // leaves 66.
  EXPECT_EQ(l.label_form, 2);
  EXPECT_EQ(l.bar_width, (400 - 180 - 20) / 3);
  compute_status_display_layout(l, 90, 21, 1, 0, 1, fixed_measure);
  EXPECT_EQ(l.label_form, 3);
  EXPECT_EQ(l.bar_width, 15);
  EXPECT_EQ(l.mana_x, 35);
  EXPECT_EQ(l.move_x, 60);
  EXPECT_EQ(l.exp_x, 60);
  // Both rows: enemy and experience on top, vitals below.
  EXPECT_EQ(l.bar_height, 5);
  EXPECT_EQ(l.exp_y, 2);
  EXPECT_EQ(l.bars_y, 12);

  compute_status_display_layout(l, 1200, 21, 1, 1, 0, fixed_measure);
  EXPECT_EQ(l.label_form, 0);
  EXPECT_EQ(l.exp_x, l.move_x + 108 + l.bar_width);

  status_display_layout only_exp;
  compute_status_display_layout(only_exp, 300, 21, 0, 1, 0, fixed_measure);
  EXPECT_EQ(only_exp.exp_x, 10);
  EXPECT_EQ(only_exp.bar_width, 200);
  EXPECT_EQ(only_exp.label_form, 0);
}

TEST(SkyModel, LightThroughTheDay) {
  // Outdoors under a clear sky the star scale is 255 less the sky's blue: 255 - 153 = 102 at
  // minute 405.
  const struct {
    int minute, outdoors, overcast;
    vesk_rgb sky;
    int scale;
  } cases[] = {
      {0, 1, 0, {0, 0, 0}, 255},     {405, 1, 0, {51, 102, 153}, 102},
      {774, 1, 0, {85, 170, 255}, 0}, {774, 1, 1, {69, 138, 208}, 0},
      {0, 0, 0, {0, 0, 0}, 104},     {1199, 1, 0, {1, 2, 3}, 252},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.minute);
    sky_light l = compute_sky_light(c.minute, c.outdoors, c.overcast);
    EXPECT_EQ(l.sky, c.sky);
    EXPECT_EQ(l.star_scale, c.scale);
  }
}

TEST(SkyModel, GlowPeaksAtDawnAndDusk) {
  vesk_rgb glow;
  sky_light l = compute_sky_light(405, 1, 0);
  ASSERT_TRUE(morning_glow(405, l, &glow));
  EXPECT_EQ(glow, vesk_rgb(255, 127, 153));
  EXPECT_FALSE(morning_glow(329, l, &glow));
  EXPECT_FALSE(morning_glow(480, l, &glow));
  l = compute_sky_light(1140, 1, 0);
  ASSERT_TRUE(evening_glow(1140, l, &glow));
  EXPECT_EQ(glow, vesk_rgb(255, 136, 204));  // dusk sky (68, 136, 204)
  EXPECT_FALSE(evening_glow(1230, l, &glow));
}

TEST(SkyModel, BodiesAndStarsTurnWithTheDay) {
  const int W = 1000;
  EXPECT_EQ(moon_x(W, sky_turn(W, 0)), 425);
  EXPECT_GE(sun_x(W, sky_turn(W, 0)), W);
  EXPECT_EQ(sun_x(W, sky_turn(W, 774)), 500);  // noon-ish: the centre
  sky_star star;
  star.x_fraction = 0.75;
  // The field is two panels wide, so 0.75 lands at 1500. The turn is added and wraps at 2000: 1500
  // + 600 comes back as 100.
  EXPECT_EQ(star_x(star, W, 0), 1500);           // the far half of the field
  EXPECT_EQ(star_x(star, W, 600), 100);
}

TEST(SkyModel, StarFieldRepeatsFromOneSeedAndStaysInRange) {
  // Both fields need their own reset; without the second one the generator would carry on and give
  // other stars.
  global_random_reset();
  sky_star a[SKY_STAR_COUNT], b[SKY_STAR_COUNT];
  generate_star_field(a);
  global_random_reset();
  generate_star_field(b);
  int reddish = 0;
  for (int i = 0; i < SKY_STAR_COUNT; i++) {
    EXPECT_EQ(a[i].red, b[i].red);
    EXPECT_EQ(a[i].x_fraction, b[i].x_fraction);
    EXPECT_GE(a[i].x_fraction, 0.0);
    EXPECT_LT(a[i].y_fraction, 1.0);
    int top = std::max(a[i].red, a[i].blue);
    EXPECT_GE(top, 192);
    EXPECT_LE(top, 255);
    reddish += a[i].red > a[i].blue;
  }
  EXPECT_GT(reddish, 10);
  EXPECT_LT(reddish, 100);
  sky_light night = compute_sky_light(0, 1, 1);  // clouds: half brightness
  sky_star s;
  s.red = 200;
  s.green = 100;
  s.blue = 250;
  // Halving shows in the numbers: 200 * 104 / 208 = 100, and likewise 50 and 125.
  EXPECT_EQ(star_colour(s, night), vesk_rgb(200 * 104 / 208, 100 * 104 / 208, 250 * 104 / 208));
}

}  // namespace
