/*
 * Turns the group text into member rows and paints them. A new text is parsed into the member
 * list, the panel is resized to fit it, shown if the setting allows, and redrawn; a repeated text
 * only settles the visibility again. Painting, height calculation and the tooltip's row lookup all
 * use the same list and the same two row heights, so a change to the row spacing has to be made in
 * all of them.
 */
#include "panels/group_display.h"

#include <algorithm>
#include <string>

#include "panels/panel_services.h"
#include "toolkit/button_theme.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

namespace {

// The fill colours the body of a bar and the edge its single top line.
struct bar_colours {
  vesk_rgb fill, edge;
};
constexpr bar_colours hp_colours = {{160, 0, 0}, {255, 64, 128}};
constexpr bar_colours mana_colours = {{0, 64, 160}, {64, 128, 255}};
constexpr bar_colours move_colours = {{192, 192, 0}, {255, 255, 128}};

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_group_display, vesk_embedded_window)
  EVT_SET_FOCUS(vesk_group_display::on_set_focus)
  EVT_MOUSE_EVENTS(vesk_group_display::on_mouse)
wxEND_EVENT_TABLE()

vesk_group_display::vesk_group_display(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), 0, name) {
  clear();
  measure_rows();
}

void vesk_group_display::clear() {
  Show(false);
  members.clear();
  text_known = 0;
  last_text.clear();
}

void vesk_group_display::measure_rows() {
  int w = 0, th = 0;
  get_button_font().measure_text("Abcdefg", &w, &th);
  // A text height of 15 gives 13 and 24, the values the two fields start with.
  row_small = th - 2;
  row_large = 2 * th - 6;
}

int vesk_group_display::set_text(const char *text) {
  // The server sends the list again with every prompt: the same text changes nothing (one that
  // did not parse leaves the list empty and the panel hidden again).
  if (text && text_known && last_text == text) {
    Show(!members.empty() && panel_services().get_group_status_display() != 0);
    return 0;
  }
  // Tells a null text from an empty one: both leave last_text empty, but after a null the next
  // empty text is still parsed.
  text_known = text != nullptr;
  last_text = text ? text : "";
  if (!parse_group_text(text, members)) {
    Show(false);
    return 0;
  }
  int changed = update_height();
  Show(panel_services().get_group_status_display() != 0);
  refresh();
  return changed;
}

void vesk_group_display::settings_changed() {
  Show(!members.empty() && panel_services().get_group_status_display() != 0);
  refresh();
}

int vesk_group_display::compute_height() const {
  return group_list_height(members, row_large, row_small);
}

int vesk_group_display::update_height() {
  int w = 0, h = 0, px = 0, py = 0;
  get_backing().GetSize(&w, &h);
  GetPosition(&px, &py);
  const int need = compute_height();
  if (need == h) return 0;
  // In layout 2 the bottom edge stays put: a panel at 300 with height 50 that needs 74 moves up to
  // 276, and still ends at 350.
  const int top = panel_services().get_current_layout() == 2 ? py + h - need : py;
  set_position_and_size(px, top, w, need);
  return 1;
}

// Nothing stored depends on the panel's size, as render reads it from the bitmap each time.
void vesk_group_display::geometry_changed(bool) {}

void vesk_group_display::button_font_changed() {
  // The row heights come from the font and the panel's height from the rows, so the order matters.
  measure_rows();
  update_height();
  refresh();
}

void vesk_group_display::button_theme_changed() { refresh(); }

void vesk_group_display::render(vesk_bitmap &b) {
  int W = 0, H = 0;
  b.GetSize(&W, &H);
  const vesk_rgb frame = get_button_theme().colors[0];
  b.Clear(vesk_color_black);
  int y = 1;
  int separator_seen = 0;
  for (size_t i = 0; i < members.size(); i++) {
    const vesk_group_member &m = *members[i];
    // The first member with mark 2 opens a new section, once per paint. At the top of the list it
    // only adds 3 pixels; further down a line is drawn, so with y = 26 the line is at 27 and the
    // row starts at 30.
    if (m.mark == 2 && !separator_seen) {
      separator_seen = 1;
      if (i == 0) {
        y += 3;
      } else {
        b.DrawLine(2, y + 1, W - 3, y + 1, frame);
        y += 4;
      }
    }
    const int rh = group_row_height(m, row_large, row_small);
    draw_member(b, m, 1, y, W - 2, rh);
    // One pixel separates rows: a row of 24 at y = 1 puts the next at 26.
    y += rh + 1;
  }
  b.DrawBorder(frame);
}

void vesk_group_display::draw_member(vesk_bitmap &b, const vesk_group_member &m, int x, int y,
                                     int w, int h) {
  const vesk_font &font = get_button_font();
  const int vertical = panel_services().get_group_status_display() == 1;
  const int inverted = panel_services().get_group_status_inverted_bars();
  const int left_column = placement == 1;
  int nw = 0, nh = 0;
  font.measure_text(m.name.data(), &nw, &nh);
  // With w = 163, stacked bars are 7 * 160 / 16 - 3 = 67 long and side-by-side bars 160 / 3 - 3 =
  // 50. The lower limit of 1 keeps a very narrow panel from giving a zero or negative length.
  const int length = std::max(vertical ? (7 * (w - 3)) / 16 - 3 : (w - 3) / 3 - 3, 1);

  int nx = length + 6;
  int ny = y + (h - nh) / 2 + 1;
  if (m.mark) {
    if (left_column || vertical) {
      ny = y + (h - nh) / 2 + (left_column ? 0 : 1);
    } else {
      // Right-aligned, but a long name starts no further left than 6 pixels past the bar length,
      // so it does not run over the bars.
      nx = std::max(w - nw, length + 6);
      ny = y + (h - nh) / 2;
    }
  } else if (!vertical) {
    nx = left_column ? 3 : w - nw;
    ny = y;
  }
  if (ny <= 0) ny = 1;
  b.DrawTextTransparent(font, m.name.data(), nx, ny, vesk_color_white);

  const int bx = x + 3;
  if (m.mark) {
    // Marked members get two stacked bars, without mana: a row of 13 gives bars 5 high, starting
    // at y + 1 and y + 7.
    const int bh = std::max((h - 3) / 2, 1), by = std::max(y + 1, 1);
    draw_member_bar(b, bx, by, length, bh, m.hp, m.max_hp, hp_colours.fill, hp_colours.edge,
                    inverted, 0);
    draw_member_bar(b, bx, by + bh + 1, length, bh, m.move, m.max_move, move_colours.fill,
                    move_colours.edge, inverted, 0);
  } else if (vertical) {
    // Three stacked bars: a row of 24 gives height 6, with tops at y + 2, y + 9 and y + 16.
    const int bh = std::max((h - 4) / 3, 1), by = std::max(y + 2, 1);
    draw_member_bar(b, bx, by, length, bh, m.hp, m.max_hp, hp_colours.fill, hp_colours.edge,
                    inverted, 0);
    draw_member_bar(b, bx, by + bh + 1, length, bh, m.mana, m.max_mana, mana_colours.fill,
                    mana_colours.edge, inverted, 0);
    draw_member_bar(b, bx, by + 2 * (bh + 1), length, bh, m.move, m.max_move, move_colours.fill,
                    move_colours.edge, inverted, 0);
  } else {
    // Three bars side by side under the name: a row of 24 gives height 6, starting at y + 15.
    const int bh = std::max(h / 4, 1), by = std::max(y + h - (3 * bh) / 2, 1);
    draw_member_bar(b, bx, by, length, bh, m.hp, m.max_hp, hp_colours.fill, hp_colours.edge,
                    inverted, 1);
    draw_member_bar(b, bx + length + 3, by, length, bh, m.mana, m.max_mana, mana_colours.fill,
                    mana_colours.edge, inverted, 1);
    draw_member_bar(b, bx + 2 * (length + 3), by, length, bh, m.move, m.max_move,
                    move_colours.fill, move_colours.edge, inverted, 1);
  }
}

void vesk_group_display::draw_member_bar(vesk_bitmap &b, int x, int y, int L, int bh, int v,
                                         int m, const vesk_rgb &fill, const vesk_rgb &edge,
                                         int inverted, int framed) {
  // Without a value or a maximum there is nothing to scale, so not even the frame is drawn.
  if (v <= 0 && m <= 0) return;
  // The filled length in pixels: 30 of 120 on a bar of 50 gives 12. The wide product cannot
  // overflow, the divisor is at least 1, and values above the maximum fill the bar.
  const int f = static_cast<int>(std::clamp<long long>(
      static_cast<long long>(v) * L / std::max(m, 1), 0, L));
  const vesk_rgb fc = framed ? vesk_color_grey : vesk_color_dark_grey;
  // Drawn before the fill, which then covers its part of this line and leaves the rest visible as
  // the empty track.
  if (framed) b.DrawLine(x + 1, y + bh / 2 - 1, x + L - 2, y + bh / 2 - 1, fc);

  const int from_left = placement == 1;
  // The span s to t is the part to paint, and lx marks where the value ends. With x = 4, L = 50
  // and f = 12, a bar from the left paints 4 to 15, or 15 to 53 when inverted; from the right it
  // paints 42 to 53, or 4 to 42. Inverted bars thus show what is missing.
  int s, t, lx;
  if (from_left) {
    lx = x + f - 1;
    s = inverted ? x + f - 1 : x;
    t = inverted ? x + L - 1 : x + f - 1;
  } else {
    lx = x + L - f;
    s = inverted ? x : x + L - f;
    t = inverted ? x + L - f : x + L - 1;
  }
  // An inverted bar at full value has nothing missing, so no fill is drawn.
  if (!inverted || f < L) {
    b.DrawFilledRectangle(s, y + 1, t, y + bh - 2, fill);
    b.DrawLine(s, y, t, y, edge);
  }
  b.SetPixel(lx, y, vesk_color_black);
  if (framed) {
    const int e = !inverted ? lx : (from_left ? x + L - 1 : x);
    b.SetPixel(e, y + bh - 2, vesk_color_black);
  }

  if (framed) {
    const int a = from_left ? x - 1 : x, c = from_left ? x + L - 1 : x + L;
    b.DrawLine(a, y - 1, a, y + bh - 1, fc);
    b.DrawLine(c, y - 1, c, y + bh - 1, fc);
  } else if (!inverted) {
    if (from_left) {
      b.DrawLine(x - 1, y - 1, x - 1, y + bh - 1, fc);
      b.DrawLine(x, y + bh - 1, x + L - 2, y + bh - 1, fc);
    } else {
      b.DrawLine(x + L, y - 1, x + L, y + bh - 1, fc);
      b.DrawLine(x + 1, y + bh - 1, x + L - 1, y + bh - 1, fc);
    }
  } else {
    if (from_left) {
      b.DrawLine(x + L - 1, y, x + L - 1, y + bh - 1, fc);
      b.DrawLine(x, y + bh - 1, x + L - 2, y + bh - 1, fc);
    } else {
      b.DrawLine(x - 1, y, x - 1, y + bh - 1, fc);
      b.DrawLine(x, y + bh - 1, x + L - 1, y + bh - 1, fc);
    }
  }
}

void vesk_group_display::on_set_focus(wxFocusEvent &event) {
  // The event is passed on only when the focus could not be handed to the main window.
  if (!panel_services().transfer_focus_main(this)) event.Skip();
}

void vesk_group_display::on_mouse(wxMouseEvent &event) {
  // Cleared first, so that no old tip remains when the pointer is over no row.
  set_tooltip(nullptr);
  int index = group_member_at(members, event.GetY(), row_large, row_small);
  if (index < 0) return;
  std::string tip = "Status for group member '";
  tip += members[index]->name.data();
  tip += "'.";
  set_tooltip(tip.c_str());
}
