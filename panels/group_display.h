// The group display: one row per member of the player's group with small hit-point, mana and
// movement bars and the member's name. The server sends the whole list as the "group" item;
// every item replaces it (line format in group_member.h). The panel's height follows the list.
//
// Threads: GUI thread only.
#pragma once

#include <string>

#include "panels/group_member.h"
#include "toolkit/embedded_window.h"

class vesk_group_display : public vesk_embedded_window {
 public:
  vesk_group_display(wxWindow *parent, wxWindowID id, const wxString &name);

  // Hides the panel and forgets the members.
  void clear();
  // Replaces the list; 1 when the panel's height changed.
  int set_text(const char *text);
  // The settings that choose whether and how the list shows (group_status_display,
  // group_status_inverted_bars) have changed: the panel shows while it holds a list and the
  // display is switched on, and is drawn again in the style and bar direction they give.
  void settings_changed();
  // The pixel height the list needs.
  int compute_height() const;
  // Resizes the panel to compute_height (keeping its bottom edge in the left-bottom layout);
  // 1 when it changed.
  int update_height();

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &bitmap) override;
  void button_font_changed() override;
  void button_theme_changed() override;

  const group_member_list &get_members() const { return members; }

  int placement = 0;  // 1 left column, 2 inside the main display
  int row_large = 24;
  int row_small = 13;

 private:
  void draw_member(vesk_bitmap &b, const vesk_group_member &m, int x, int y, int w, int h);
  void draw_member_bar(vesk_bitmap &b, int x, int y, int length, int bh, int value, int maximum,
                       const vesk_rgb &fill, const vesk_rgb &edge, int inverted, int framed);
  void measure_rows();
  void on_set_focus(wxFocusEvent &event);
  void on_mouse(wxMouseEvent &event);

  group_member_list members;
  // The text of the last set_text (the members are what it gave), while text_known is set.
  std::string last_text;
  int text_known = 0;

  wxDECLARE_EVENT_TABLE();
};
