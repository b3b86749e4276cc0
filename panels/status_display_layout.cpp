/*
 * Computes positions and label texts from plain numbers, with text widths supplied by a callback.
 * compute_status_display_layout picks a column arrangement, which tries label forms from longest
 * to shortest until the bars stay wide enough, and then sets the rows. The resulting bar_width is
 * what the fill, length and tick functions expect as width, and label_form is what the format
 * functions expect.
 */
#include "panels/status_display_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Label widths are measured on these samples, one set per form.
const char *const three_column_samples[3][3] = {
    {" hp:0000/0000   ", " mana:0000/0000   ", " move:0000/0000   "},
    {" hp:0000/0000 ", " mn:0000/0000 ", " mv:0000/0000 "},
    {" hp:0000  ", " mn:0000  ", " mv:0000  "}};

// Widths of the three column labels and the text height; th is overwritten by each measurement, so
// the last one counts.
struct measured {
  int w1 = 0, w2 = 0, w3 = 0, th = 0;
};

void measure_form(const status_text_measure &measure, int form, measured &m) {
  measure(three_column_samples[form][0], &m.w1, &m.th);
  measure(three_column_samples[form][1], &m.w2, &m.th);
  measure(three_column_samples[form][2], &m.w3, &m.th);
}

// Three columns: the vitals, or the enemy, the vitals' middle and the experience.
int three_columns(status_display_layout &l, int W, const status_text_measure &measure) {
  measured m;
  for (int form = 0; form < 3; form++) {
    measure_form(measure, form, m);
    // The 20 is a margin of 10 at each end. With W = 700 and labels of 100, 110 and 110 the bars
    // get 120, more than 700 / 7, so form 0 is taken with columns at 10, 230 and 460.
    l.bar_width = (W - m.w1 - m.w2 - m.w3 - 20) / 3;
    if (l.bar_width > W / 7) {
      l.label_form = form;
      l.hp_x = 10;
      l.mana_x = 10 + m.w1 + l.bar_width;
      l.move_x = l.mana_x + m.w2 + l.bar_width;
      // The experience shares the third column with move, in another row when both are shown with
      // an enemy.
      l.exp_x = l.move_x;
      return m.th;
    }
  }
  l.label_form = 3;
  // The two branches meet: at W = 95 the formula gives a bar of 15 and columns at 35 and 60, the
  // same as the fixed values, so no bar gets narrower than 15.
  if (W <= 94) {
    l.bar_width = 15;
    l.mana_x = 35;
    l.move_x = l.exp_x = 60;
  } else {
    l.bar_width = (W - 50) / 3;
    l.mana_x = l.bar_width + 20;
    l.move_x = l.exp_x = 2 * l.bar_width + 30;
  }
  l.hp_x = 10;
  return m.th;
}

// Four columns: the vitals and the experience in one row.
int four_columns(status_display_layout &l, int W, const status_text_measure &measure) {
  measured m;
  int w4 = 0;
  for (int form = 0; form < 3; form++) {
    measure_form(measure, form, m);
    if (form == 0) measure(" exp: FULL ", &w4, &m.th);
    // Form 2 measures no experience label and keeps this w4, since format_exp_label prints "xp"
    // for both forms.
    if (form == 1) measure(" xp: FULL", &w4, &m.th);
    l.bar_width = (W - m.w1 - m.w2 - m.w3 - w4 - 20) / 4;
    if (l.bar_width > W / 10) {
      l.label_form = form;
      l.hp_x = 10;
      l.mana_x = 10 + m.w1 + l.bar_width;
      l.move_x = l.mana_x + m.w2 + l.bar_width;
      l.exp_x = l.move_x + m.w3 + l.bar_width;
      return m.th;
    }
  }
  l.label_form = 3;
  // As with three columns, the formula at W = 110 gives the fixed values: 15, 35, 60 and 85.
  if (W <= 109) {
    l.bar_width = 15;
    l.mana_x = 35;
    l.move_x = 60;
    l.exp_x = 85;
  } else {
    l.bar_width = (W - 50) / 4;
    l.mana_x = l.bar_width + 20;
    l.move_x = 2 * l.bar_width + 30;
    l.exp_x = 3 * l.bar_width + 40;
  }
  l.hp_x = 10;
  return m.th;
}

// Clamps before narrowing, so a huge product cannot wrap; a negative width gives 0.
int clamp_fill(int64_t fill, int width) {
  return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(fill, width)));
}

}  // namespace

void compute_status_display_layout(status_display_layout &l, int W, int H, int show_vitals,
                                   int show_exp, int show_enemy,
                                   const status_text_measure &measure) {
  int th = 0;
  // An enemy takes precedence: even with vitals and experience also shown, three columns are used,
  // not four.
  if (show_enemy) {
    th = three_columns(l, W, measure);
  } else if (show_vitals && show_exp) {
    th = four_columns(l, W, measure);
  } else if (show_exp) {
    // Sets no vitals columns and no label_form; both keep what an earlier arrangement left.
    int unused = 0;
    l.exp_x = 10;
    l.bar_width = (2 * W) / 3;
    measure(" exp:FULL ", &unused, &th);
  } else {
    th = three_columns(l, W, measure);
  }
  // Two rows, enemy and experience above the vitals. H = 40 gives bars 10 high at 5 and 25; text
  // 12 high starts at 4 and 24.
  if (show_enemy && show_vitals) {
    l.bar_height = H / 4;
    l.exp_y = H / 8;
    l.bars_y = H / 2 + H / 8;
    l.enemy_text_y = (H / 2 - th) / 2;
    l.text_y = H / 2 + (H / 2 - th) / 2;
  } else {
    l.bar_height = H / 2;
    l.bars_y = l.exp_y = H / 4;
    l.text_y = l.enemy_text_y = (H - th) / 2;
  }
}

int status_bar_fill(int value, int maximum, int width) {
  // 50 of 200 at width 80 fills 20; 300 of 200 fills all 80.
  return clamp_fill(static_cast<int64_t>(value) * width / std::max(maximum, 1), width);
}

int status_exp_length(int value, int width) {
  // Only the upper end is held: 455 at width 200 gives 91, while a negative value stays negative
  // and draw_exp_bar skips it.
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(value) * width / 1000, width));
}

std::vector<int> status_tick_offsets(int maximum, int width) {
  std::vector<int> offsets;
  // Ticks 100 units apart stand width x 100 / maximum pixels apart; below one pixel they would
  // only smear the bar (and a huge maximum would mean millions of them).
  if (maximum <= 100 || static_cast<int64_t>(width) * 100 < maximum) return offsets;
  // Stops short of maximum, so no tick falls on the bar's right end. A maximum of 350 at width 70
  // gives 20, 40 and 60.
  for (int64_t k = 100; k < maximum; k += 100)
    offsets.push_back(static_cast<int>(static_cast<int64_t>(width) * k / maximum));
  return offsets;
}

void format_vital_label(char *out, int size, int label_form, int vital, int value, int maximum) {
  static const char *const formats[3][3] = {
      {" hp:%4d/%d", " mana:%4d/%d", " move:%4d/%d"},
      {" hp:%4d/%d", " mn:%4d/%d", " mv:%4d/%d"},
      {" hp:%4d", " mn:%4d", " mv:%4d"}};
  // Keeps the table index in range; form 3 gives an empty text.
  if (label_form < 0 || label_form > 2 || vital < 0 || vital > 2) {
    if (size > 0) out[0] = 0;
    return;
  }
  // The form 2 formats print only the value; snprintf ignores the surplus argument.
  snprintf(out, size, formats[label_form][vital], value, maximum);
}

void format_exp_label(char *out, int size, int label_form, int value) {
  const char *word = label_form == 0 ? "exp" : "xp";
  if (value > 999)
    snprintf(out, size, " %s: FULL", word);
  else
    snprintf(out, size, " %s: %d%%", word, value < -9 ? 0 : value / 10);
}
