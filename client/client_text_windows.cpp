#include "client/client_text_windows.h"

#include "client/main_window.h"
#include "panels/group_display.h"
#include "client/wendle_config.h"

wendle_ansi_window::wendle_ansi_window(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_ansi_display(parent, id, name) {}

wendle_ansi_window::~wendle_ansi_window() = default;

void wendle_ansi_window::handle_url_click(const char *url) {
  if (url) open_url(url);
}

void wendle_ansi_window::handle_middle_mouse_click(wxMouseEvent &) {
  if (main_window) main_window->paste_into_command_line();
}

void wendle_ansi_window::notify_scroll_lock_change() {
  if (main_window) main_window->refresh_status_bar();
}

overlay_placement compute_overlay_placement(int display_width, int has_automap, int aw, int ah,
                                            int cell_scale, int automap_shown) {
  overlay_placement p;
  int width = display_width / 5;
  p.group_x = display_width - width - 10;
  p.group_y = 10;
  if (has_automap) {
    int m = 2 * cell_scale;
    width = aw;
    p.group_x = display_width - aw - m;
    p.group_y = m;
    p.automap_x = p.group_x;
    p.automap_y = m;
    if (automap_shown) p.group_y = m + ah + 10;
  }
  p.group_width = width;
  return p;
}

vesk_main_ansi_display::vesk_main_ansi_display(wxWindow *parent, wxWindowID id,
                                               const wxString &name)
    : wendle_ansi_window(parent, id, name) {}

vesk_main_ansi_display::~vesk_main_ansi_display() = default;

void vesk_main_ansi_display::geometry_changed(bool size_changed) {
  const int scrollbar = WendleConfig::GetMwScrollbarEnable() ? 1 : 0;
  if (is_scrollbar_shown() != scrollbar || size_changed) {
    show_scrollbar(scrollbar);
    vesk_ansi_display::geometry_changed(size_changed);
  }
  // The overlays' owners (automap display, group display) place their panels here through
  // compute_overlay_placement once they are docked into the main text.
  if (group_overlay && group_overlay->GetParent() == this) {
    auto *group = static_cast<vesk_group_display *>(group_overlay);
    int w = 0, h = 0;
    get_backing().GetSize(&w, &h);
    // The automap's owner adds the docked automap's size and scale here.
    const overlay_placement p = compute_overlay_placement(w, 0, 0, 0, 0, 0);
    if (!WendleConfig::GetGroupStatusDisplay() || group->get_members().empty()) group->Show(false);
    group->set_position_and_size(p.group_x, p.group_y, p.group_width, group->compute_height());
  }
}

void start_border_flash(wendle_ansi_window *view) {
  // The drawn display's private border colours and the flash timer do this; the native
  // stand-in has no border to flash.
  (void)view;
}
