// The client's text displays: wendle_ansi_window (an ANSI display whose link clicks, middle
// clicks and scroll-lock changes go to the main window; popup windows hold one each) and
// vesk_main_ansi_display (the main window's display, which also places the docked automap and
// the group display over the top right corner of its text).
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/ansi_display.h"
#include "toolkit/flash_timer.h"

class wxWindow;
class wxMouseEvent;

class wendle_ansi_window : public vesk_ansi_display {
 public:
  wendle_ansi_window(wxWindow *parent, wxWindowID id, const wxString &name);
  ~wendle_ansi_window() override;

  // A clicked link: the main window opens it on its next tick.
  void handle_url_click(const char *url) override;
  // A middle click pastes the clipboard into the command line.
  void handle_middle_mouse_click(wxMouseEvent &event) override;
  // The status bar's scroll-lock icon follows the main display.
  void notify_scroll_lock_change() override;

  // The border flashes of this view; they end with it.
  vesk_flash_timers border_flashes;
};

// Rectangles of the two overlays over the main display's top right corner.
struct overlay_placement {
  int automap_x = 0, automap_y = 0;
  int group_x = 0, group_y = 0, group_width = 0;
};
// display_width: the main display's client width. With an automap overlay of aw x ah at cell
// scale cell_scale, the automap sits twice the scale from the top and right edges and the group
// display hangs 10 pixels below it (below its top when automap_shown is 0), with its width;
// without one the group display takes a fifth of the width, 10 pixels from the top and right.
overlay_placement compute_overlay_placement(int display_width, int has_automap, int aw, int ah,
                                            int cell_scale, int automap_shown);

class vesk_main_ansi_display : public wendle_ansi_window {
 public:
  vesk_main_ansi_display(wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_main_ansi_display() override;

  void geometry_changed(bool size_changed) override;
  // The main display's lines go nowhere else.
  void line_hook(const char *) override {}

  // Set by the main window when it docks the automap or lays the group display inside the
  // text; never reset. Not owned.
  wxWindow *automap_overlay = nullptr;
  wxWindow *group_overlay = nullptr;
};

// Draws attention to a text display: its border flashes white and black for about 4 s.
void start_border_flash(wendle_ansi_window *view);
