/*
 * Paints the vitals, the enemy's health and the experience from values that the setters store in
 * the panel's fields. The setters only store; set_vitals alone also asks for a repaint, while
 * set_exp_values and set_enemy report a change and leave the repaint to the caller.
 * geometry_changed turns the size and the show flags into the shared layout, which render and
 * on_mouse both read, so it has to run again after a size or flag change before drawing and
 * tooltips agree with them.
 */
#include "panels/status_display.h"

#include <cstdio>
#include <cstring>

#include "foundation/utf8_to_ascii.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

namespace {

// fill paints a bar's body and edge its top and bottom rows; draw_ticks uses the same pair for the
// marks already reached.
struct bar_colours {
  vesk_rgb fill, edge;
};
// Indexed by vital: 0 hp, 1 mana, 2 move, the order of the values and columns arrays in render.
constexpr bar_colours vital_colours[3] = {{{128, 0, 0}, {255, 32, 32}},
                                          {{0, 64, 160}, {64, 96, 255}},
                                          {{160, 160, 0}, {255, 255, 64}}};
constexpr bar_colours enemy_colours = {{128, 64, 32}, {255, 128, 64}};

// Has the layout measure with the same font that render draws with, so the room reserved for the
// labels fits them.
void measure_button_text(const char *text, int *width, int *height) {
  get_button_font().measure_text(text, width, height);
}

}  // namespace

// Catches every kind of mouse event, so the tip follows the pointer; events without an entry here,
// such as focus, go on to the base's table.
wxBEGIN_EVENT_TABLE(vesk_status_display, vesk_status_display_base)
  EVT_MOUSE_EVENTS(vesk_status_display::on_mouse)
wxEND_EVENT_TABLE()

vesk_status_display::vesk_status_display(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_status_display_base(parent, id, name) {
  // The six vitals have no initialisers in the class; this call gives them their first values.
  reset();
}

void vesk_status_display::reset() {
  // With a maximum of 1, a value of -1 yields a negative fill that status_bar_fill holds at 0, so
  // unknown vitals show as empty bars.
  hp = mana = move = -1;
  max_hp = max_mana = max_move = 1;
  clear_enemy();
  for (int &value : exp_values) value = 0;
  Show(false);
}

int vesk_status_display::set_vitals(int new_hp, int new_max_hp, int new_mana, int new_max_mana,
                                    int new_move, int new_max_move) {
  // Has to be worked out before the assignments below, which overwrite the old values.
  int changed = new_hp != hp || new_max_hp != max_hp || new_mana != mana ||
                new_max_mana != max_mana || new_move != move || new_max_move != max_move;
  hp = new_hp;
  max_hp = new_max_hp;
  mana = new_mana;
  max_mana = new_max_mana;
  move = new_move;
  max_move = new_max_move;
  if (changed) refresh();
  return changed;
}

int vesk_status_display::set_exp_values(int count, const int *values) {
  int changed = 0;
  for (int i = 0; i < EXP_VALUES; i++) {
    // A null array or a count of zero or less clears all entries; a short one clears the rest.
    int value = i < count && values ? values[i] : 0;
    if (exp_values[i] != value) changed = 1;
    exp_values[i] = value;
  }
  // draw_exp_bar and the label in render both rely on the descending order.
  sort_exp_values();
  return changed;
}

// Exchange sort, largest first: after pass i, entry i holds the largest of what remained. Zeros
// end up behind the positive values and negative values behind the zeros.
void vesk_status_display::sort_exp_values() {
  for (int i = 0; i < EXP_VALUES - 1; i++)
    for (int j = i + 1; j < EXP_VALUES; j++)
      if (exp_values[i] < exp_values[j]) std::swap(exp_values[i], exp_values[j]);
}

int vesk_status_display::set_enemy(const char *name, int percent) {
  if (!name || !*name) {
    clear_enemy();
    return 0;
  }
  int changed = percent != enemy_percent;
  enemy_percent = percent;
  // enemy_name holds the converted text, so the comparison needs the new name converted too; raw
  // UTF-8 with non-ASCII characters would count as a change on every call.
  const std::string shown = utf8_to_ascii_string(name, vesk_fixed_string::CAPACITY);
  if (shown != enemy_name.data()) {
    enemy_name.set(shown.c_str());
    changed = 1;
  }
  return changed;
}

void vesk_status_display::clear_enemy() {
  // Gives an empty bar, as -1 of 100 is held at 0; the placeholder name is still drawn while
  // show_enemy is set.
  enemy_percent = -1;
  enemy_name.set("(no enemy)");
}

void vesk_status_display::geometry_changed(bool) {
  int w = 0, h = 0;
  get_backing().GetSize(&w, &h);
  // The old layout is passed in and updated in place, because the experience-only arrangement
  // leaves some of its fields untouched.
  compute_status_display_layout(layout, w, h, show_vitals, show_exp, show_enemy,
                                measure_button_text);
}

// x, y is the frame's corner, one pixel up and left of the fill area. With x = 9 and w = 100 the
// uprights stand at 9 and 110 and the fill has columns 10 to 109 between them. The middle line
// marks the part left unfilled, as the body is painted over it.
void vesk_status_display::draw_bar_frame(vesk_bitmap &b, int x, int y, int w, int h) {
  b.DrawLine(x, y, x, y + h + 1, vesk_color_white);
  b.DrawLine(x + w + 1, y, x + w + 1, y + h + 1, vesk_color_white);
  b.DrawLine(x, y + h / 2 + 1, x + w, y + h / 2 + 1, vesk_color_white);
}

void vesk_status_display::draw_bar(vesk_bitmap &b, int x, int y, int w, int h, int fill,
                                   const vesk_rgb &colour, const vesk_rgb &edge) {
  draw_bar_frame(b, x, y, w, h);
  if (fill > 0) {
    b.DrawFilledRectangle(x + 1, y + 1, x + fill, y + h, colour);
    b.DrawLine(x + 1, y + 1, x + fill, y + 1, edge);
    b.DrawLine(x + 1, y + h, x + fill, y + h, edge);
    // Blackening two corner pixels rounds the end of a partly filled bar; a full one meets the
    // upright and stays square.
    if (fill != w) {
      b.SetPixel(x + fill, y + 1, vesk_color_black);
      b.SetPixel(x + fill, y + h, vesk_color_black);
    }
  } else if (fill < 0) {
    int s = x + w + fill + 1;
    b.DrawFilledRectangle(s, y + 1, x + w, y + h, colour);
    b.DrawLine(s, y + 1, x + w, y + 1, edge);
    b.DrawLine(s, y + h, x + w, y + h, edge);
    if (fill != -w) {
      b.SetPixel(s, y + 1, vesk_color_black);
      b.SetPixel(s, y + h, vesk_color_black);
    }
  }
}

void vesk_status_display::draw_ticks(vesk_bitmap &b, int column_x, int value, int maximum,
                                     const vesk_rgb &colour, const vesk_rgb &edge) {
  const status_display_layout &l = layout;
  std::vector<int> offsets = status_tick_offsets(maximum, l.bar_width);
  for (size_t i = 0; i < offsets.size(); i++) {
    // offsets[i] belongs to the value 100 x (i + 1). For 250 of 500 on a 100 pixel bar the offsets
    // are 20, 40, 60 and 80: the marks for 100 and 200 count as reached, those for 300 and 400 do
    // not.
    const long long k = 100LL * static_cast<long long>(i + 1);
    int tx = column_x + offsets[i];
    // Marks not yet reached cross the white middle line; reached ones move outside the body as two
    // coloured pixels, where the fill cannot hide them.
    if (value < k) {
      b.DrawLine(tx, l.bars_y + l.bar_height / 2 + 1, tx, l.bars_y + l.bar_height / 2 - 1,
                 vesk_color_white);
    } else {
      b.SetPixel(tx, l.bars_y - 1, edge);
      b.SetPixel(tx, l.bars_y + l.bar_height + 1, colour);
    }
  }
}

// All entries start at the same left end, so they must be painted longest first: each shorter one
// then covers only part of the one before it.
void vesk_status_display::draw_exp_bar(vesk_bitmap &b) {
  const status_display_layout &l = layout;
  draw_bar_frame(b, l.exp_x - 1, l.exp_y - 1, l.bar_width, l.bar_height);
  for (int i = 0; i < EXP_VALUES; i++) {
    // Safe to stop here because of the sort: whatever follows a zero is zero or negative.
    if (exp_values[i] == 0) break;
    // Later entries are brighter: 92, 112 and so on up to 192 at the sixth, which the last two
    // share.
    int g = std::min(92 + 20 * i, 192);
    int len = status_exp_length(exp_values[i], l.bar_width);
    // Values too small for one pixel, such as 5 at width 100, and negative ones draw nothing.
    if (len < 1) continue;
    b.DrawFilledRectangle(l.exp_x, l.exp_y, l.exp_x + len - 1, l.exp_y + l.bar_height - 1,
                          vesk_rgb(g, 0, g));
    int light = std::min(g + 96, 255);
    b.DrawLine(l.exp_x, l.exp_y, l.exp_x + len - 1, l.exp_y, vesk_rgb(light, 0, light));
    b.DrawLine(l.exp_x, l.exp_y + l.bar_height - 1, l.exp_x + len - 1,
               l.exp_y + l.bar_height - 1, vesk_rgb(light, 0, light));
  }
}

void vesk_status_display::render(vesk_bitmap &b) {
  const status_display_layout &l = layout;
  const vesk_font &font = get_button_font();
  b.Clear(vesk_color_black);
  if (edge_flags) draw_edges(b);
  char text[100];
  // Rows, columns and vital_colours share one index, which also picks the word in
  // format_vital_label; reorder them together.
  const int values[3][2] = {{hp, max_hp}, {mana, max_mana}, {move, max_move}};
  const int columns[3] = {l.hp_x, l.mana_x, l.move_x};
  // Form 3 means that no label fits; the enemy's name below is drawn regardless.
  if (l.label_form <= 2) {
    if (show_vitals) {
      for (int v = 0; v < 3; v++) {
        format_vital_label(text, sizeof text, l.label_form, v, values[v][0], values[v][1]);
        b.DrawTextTransparent(font, text, columns[v] + l.bar_width + 1, l.text_y,
                              vesk_color_white);
      }
    }
    if (show_exp) {
      // Entry 0 is the largest value after the sort. Its label moves to the enemy's row when an
      // enemy is shown, because the experience bar then stands in that row.
      format_exp_label(text, sizeof text, l.label_form, exp_values[0]);
      b.DrawTextTransparent(font, text, l.exp_x + l.bar_width + 1,
                            show_enemy ? l.enemy_text_y : l.text_y, vesk_color_white);
    }
  }
  if (show_enemy) {
    vesk_fixed_string label(" ");
    label.append(enemy_name.data());
    b.DrawTextTransparent(font, label.data(), l.hp_x + l.bar_width + 1, l.enemy_text_y,
                          vesk_color_white);
  }
  // The layout gives the first pixel of the fill area and draw_bar wants the frame's corner, hence
  // the -1 on both axes; draw_ticks takes the column unshifted.
  if (show_vitals) {
    for (int v = 0; v < 3; v++)
      draw_bar(b, columns[v] - 1, l.bars_y - 1, l.bar_width, l.bar_height,
               status_bar_fill(values[v][0], values[v][1], l.bar_width), vital_colours[v].fill,
               vital_colours[v].edge);
    for (int v = 0; v < 3; v++)
      draw_ticks(b, columns[v], values[v][0], values[v][1], vital_colours[v].fill,
                 vital_colours[v].edge);
  }
  // The enemy's bar uses the hp column but the row of exp_y, which is apart from the vitals' row
  // when both are shown.
  if (show_enemy)
    draw_bar(b, l.hp_x - 1, l.exp_y - 1, l.bar_width, l.bar_height,
             status_bar_fill(enemy_percent, 100, l.bar_width), enemy_colours.fill,
             enemy_colours.edge);
  if (show_exp) draw_exp_bar(b);
}

void vesk_status_display::on_mouse(wxMouseEvent &event) {
  const status_display_layout &l = layout;
  const int mx = event.GetX(), my = event.GetY();
  auto in_column = [&](int x) { return x <= mx && mx <= x + l.bar_width; };
  // Stays null when the pointer is over no visible bar, and is passed on like that.
  const char *tip = nullptr;
  if (show_vitals && l.bars_y <= my && my <= l.bars_y + l.bar_height &&
      (in_column(l.hp_x) || in_column(l.mana_x) || in_column(l.move_x))) {
    tip = in_column(l.hp_x)     ? "Your current health."
          : in_column(l.mana_x) ? "Your current mana."
                                : "Your current movement.";
  } else if (show_enemy && in_column(l.hp_x) && l.exp_y <= my && my <= l.exp_y + l.bar_height) {
    tip = "Your current enemy's health.";
  } else if (show_exp && in_column(l.exp_x) && l.exp_y <= my && my <= l.exp_y + l.bar_height) {
    tip = "Your accumulated experience towards your next level.";
  }
  set_tooltip(tip);
}
