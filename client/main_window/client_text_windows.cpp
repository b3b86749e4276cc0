/*
 * Passes link clicks, middle clicks and scroll-lock changes of the text displays on to the main
 * window, and keeps the docked automap and group panel in the main display's top right corner. On
 * a geometry change the main display first brings its scrollbar in line with the setting, then
 * places both overlays; each placing step gets its rectangle from compute_overlay_placement.
 * Border flashes run on timers held by the view itself, which swap its private border colors until
 * the last tick clears them.
 */
#include "client/main_window/client_text_windows.h"

#include <algorithm>

#include "client/main_window/main_window.h"
#include "client/settings/wendle_config.h"
#include "panels/automap/automap_display.h"
#include "panels/group_display.h"
#include "toolkit/textctrl_colors.h"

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

namespace {

// The automap docked into the main text: top right, twice its cell scale from the edges; shown
// only while logged in with the automap switched on.
void place_automap_overlay(vesk_main_ansi_display &display) {
  auto *automap = dynamic_cast<vesk_automap_display *>(display.automap_overlay);
  // The overlay pointer stays set after undocking, so the parent decides: once the automap is
  // reparented to its own frame or to the main window, it must not be moved from here.
  if (!automap || automap->GetParent() != &display) return;
  const int aw = automap->get_width(), ah = automap->get_height();
  const int shown = main_window && main_window->login_state == LOGIN_STATE_LOGGED_IN &&
                    WendleConfig::GetAutomapDisplay();
  overlay_placement p = compute_overlay_placement(display.GetClientSize().GetWidth(), 1, aw, ah,
                                                  automap->renderer.scale, shown);
  automap->set_position_and_size(p.automap_x, p.automap_y, std::max(aw, 1), std::max(ah, 1));
  automap->Show(shown != 0);
}

// The group display hangs below the docked automap (or alone in the top right corner), hidden
// while it is switched off or has no members.
void place_group_overlay(vesk_main_ansi_display &display) {
  auto *group = dynamic_cast<vesk_group_display *>(display.group_overlay);
  if (!group || group->GetParent() != &display) return;
  auto *automap = dynamic_cast<vesk_automap_display *>(display.automap_overlay);
  const int has_automap = automap && automap->GetParent() == &display;
  // A hidden automap still lends its width and right margin, but the group display then moves up
  // into its place.
  const int shown = has_automap && main_window &&
                    main_window->login_state == LOGIN_STATE_LOGGED_IN &&
                    WendleConfig::GetAutomapDisplay();
  overlay_placement p = compute_overlay_placement(
      display.GetClientSize().GetWidth(), has_automap, has_automap ? automap->get_width() : 0,
      has_automap ? automap->get_height() : 0, has_automap ? automap->renderer.scale : 0, shown);
  // This only ever hides the panel, never shows it. It is positioned even while hidden, so its
  // rectangle is already right when it is shown elsewhere.
  if (!WendleConfig::GetGroupStatusDisplay() || group->get_members().empty()) group->Show(false);
  group->set_position_and_size(p.group_x, p.group_y, std::max(p.group_width, 1),
                               group->compute_height());
}

}  // namespace

// Example: width 800, automap 210 x 150, scale 6. The margin is 12, so both overlays start at x =
// 800 - 210 - 12 = 578, the automap at y 12 and the group display at 12 + 150 + 10 = 172, or at 12
// while the automap is hidden. Without an automap the group display is 160 wide at x 630, y 10.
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
  // The base class lays out again only for a new size or a switched scrollbar. The overlays below
  // are placed on every call, because login, settings or the automap's own size can change while
  // the display keeps its size.
  if (is_scrollbar_shown() != scrollbar || size_changed) {
    show_scrollbar(scrollbar);
    vesk_ansi_display::geometry_changed(size_changed);
  }
  place_automap_overlay(*this);
  place_group_overlay(*this);
}

namespace {

// Every call but the last gives the view a private border: inner frame black on the 1st, 3rd,
// ... call and white on the others, outer frame black; the last call restores the normal one.
void border_flash_tick(void *context, vesk_gui_timer *timer) {
  wendle_ansi_window *view = static_cast<wendle_ansi_window *>(context);
  if (flash_timer_last_tick(timer)) {
    view->clear_own_colors();
    view->border_flashes.release(timer);
  } else {
    const vesk_rgb inner =
        flash_timer_even_tick(timer) ? vesk_rgb{0, 0, 0} : vesk_rgb{255, 255, 255};
    vesk_textctrl_colors colors;
    colors.inner_width = 2;
    // The locked colors get the same values, so the flash looks alike whichever pair is drawn.
    colors.inner_color = colors.inner_locked_color = inner;
    colors.outer_width = 0;
    colors.outer_color = colors.outer_locked_color = vesk_rgb{0, 0, 0};
    view->set_own_colors(colors);
  }
  view->refresh();
}

}  // namespace

// The raw view pointer is the timers' context; this relies on border_flashes being a member of
// that same view and ending with it. A null view is ignored.
void start_border_flash(wendle_ansi_window *view) {
  if (view) view->border_flashes.start(border_flash_tick, view);
}
