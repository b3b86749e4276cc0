// The status display: the vitals (hit points, mana, movement) as three bars with labels, the
// current enemy's health, and up to eight experience values drawn over each other in one bar.
// The main window decides which parts are shown and places the panel; the server's values
// arrive through the setters. Layout arithmetic lives in status_display_layout.h.
//
// Threads: GUI thread only.
#pragma once

#include "foundation/string_buffer.h"
#include "panels/status_display_base.h"
#include "panels/status_display_layout.h"

class vesk_status_display : public vesk_status_display_base {
 public:
  static constexpr int EXP_VALUES = 8;

  vesk_status_display(wxWindow *parent, wxWindowID id, const wxString &name);

  // Unknown vitals, no enemy, no experience; the panel is hidden.
  void reset();
  // Stores the six values and repaints when any changed; 1 when something changed.
  int set_vitals(int hp, int max_hp, int mana, int max_mana, int move, int max_move);
  // Takes the first min(count, 8) values (the rest 0), sorted largest first. 1 when any of the
  // eight entries differs from its new value before the sort. Does not repaint.
  int set_exp_values(int count, const int *values);
  // A null or empty name clears the enemy (returns 0). The server's name is kept as it is
  // drawn: read from UTF-8 into ASCII. 1 when name or percent changed.
  int set_enemy(const char *name, int percent);
  void clear_enemy();
  void sort_exp_values();

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &bitmap) override;

  int hp, max_hp, mana, max_mana, move, max_move;
  int show_vitals = 0, show_exp = 0, show_enemy = 0;
  int exp_values[EXP_VALUES] = {};
  vesk_fixed_string enemy_name;
  int enemy_percent = -1;
  status_display_layout layout;

 private:
  void draw_bar(vesk_bitmap &bitmap, int x, int y, int w, int h, int fill, const vesk_rgb &colour,
                const vesk_rgb &edge);
  void draw_bar_frame(vesk_bitmap &bitmap, int x, int y, int w, int h);
  void draw_ticks(vesk_bitmap &bitmap, int column_x, int value, int maximum,
                  const vesk_rgb &colour, const vesk_rgb &edge);
  void draw_exp_bar(vesk_bitmap &bitmap);
  void on_mouse(wxMouseEvent &event);

  wxDECLARE_EVENT_TABLE();
};
