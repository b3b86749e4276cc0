/*
 * Sends each incoming text to the display of its channel and to a combined one, creating tabs as
 * new names turn up. Names are converted and cut to one stored form, and the vector sorted by that
 * form serves both to find a channel and to place a new tab. Panels whose displays got text also
 * go into a second list, which the refresh and clear functions walk. Refresh before clearing,
 * because clearing resets the flags that the refresh tests and empties the list.
 */
#include "toolkit/channel_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/utf8_to_ascii.h"
#include "toolkit/bitmap.h"
#include "toolkit/textctrl_colors.h"

namespace {

constexpr size_t NAME_SIZE = vesk_tabbed_window_single_panel::NAME_SIZE;

// A server's channel name as its tab draws it: read from UTF-8 into ASCII, one character more
// than a panel keeps, so that a panel given it notices a longer name.
std::string read_name(const char *name) { return utf8_to_ascii_string(name, NAME_SIZE); }

// Names as the panels keep them.
std::string stored_name(const char *name) {
  // NAME_SIZE includes the terminating null: a 45-character ASCII name is read as 40 characters
  // and cut here to the 39 a panel stores. Without the cut a long name would never equal its
  // panel's name, and each text would open another tab.
  std::string key = read_name(name);
  if (key.size() > NAME_SIZE - 1) key.resize(NAME_SIZE - 1);
  return key;
}

}  // namespace

// ---- Display ----

vesk_channel_display::vesk_channel_display(vesk_channel_window_panel *owner, wxWindow *parent,
                                           wxWindowID id, const wxString &name)
    : vesk_ansi_display(vesk_native_later, parent, id, name), panel(owner) {
  set_border_enabled(1);
  set_border_only_when_locked(1);
}

// The base class draws first, so that the black strip lands on top of the border it drew.
void vesk_channel_display::render(vesk_bitmap &backing) {
  vesk_ansi_display::render(backing);
  if (!border_enabled || !panel) return;
  const vesk_textctrl_colors *colors = get_colors();
  const int b = colors ? colors->inner_width + colors->outer_width : 0;
  if (b < 1) return;
  vesk_tabbed_window_tab_button *tab = panel->tab_button;
  int tx = 0, ty = 0, px = 0, py = 0, dx = 0, dy = 0, tw = 0;
  tab->GetPosition(&tx, &ty);
  tab->get_backing().GetSize(&tw, nullptr);
  panel->tabbed_window->get_panel_parent()->GetPosition(&px, &py);
  GetPosition(&dx, &dy);
  // Turns the tab's x into the display's own coordinates. The display sits inside the panel
  // parent, so both offsets come off: a tab at 120, a parent at 4 and a display at 2 give 114.
  // This holds only while the tab and the panel parent are positioned in the same window.
  const int a = tx - px - dx;
  // The rectangle takes inclusive corners, the damage report a width and height: with a at 114, a
  // tab 60 wide and a border of 3, columns 114 to 173 and rows 0 to 2 are filled.
  backing.DrawFilledRectangle(a, 0, a + tw - 1, b - 1, vesk_color_black);
  report_damage(a, 0, tw, b);
}

// ---- Panel ----

vesk_channel_window_panel::vesk_channel_window_panel(vesk_tabbed_window *owner, const char *name,
                                                     int panel_page)
    : vesk_tabbed_window_single_panel(owner, name, panel_page),
      display(new vesk_channel_display(this, owner->get_panel_parent(), wxID_ANY,
                                       wxString::FromUTF8(this->name))) {
  display->Show(false);
}

vesk_channel_window_panel::~vesk_channel_window_panel() {
  // Cleared before Destroy, so that a render from here on stops at its null test and does not
  // reach into a panel that is going away.
  display->panel = nullptr;
  display->Destroy();
}

void vesk_channel_window_panel::layout(int x, int y, int w, int h) {
  display->set_position_and_size(x, y, w, h);
  display->refresh();
}

void vesk_channel_window_panel::show(bool flag) {
  shown = flag;
  display->Show(flag);
}

// ---- Channel window ----

vesk_channel_window::vesk_channel_window(wxWindow *parent_window)
    : vesk_tabbed_window(parent_window),
      fallback_channel_panel(new vesk_channel_window_panel(this, "(no channel)", 0)) {
  // The fallback panel is never put into channels. Lookups therefore cannot return it, and
  // anything meant for every display has to address it separately, as set_font_all does.
  vesk_channel_display *d = fallback_channel_panel->display;
  d->display_tilde_string(
      " \n(Tabbed channel window - messages from other players will appear here.)\n");
  d->set_tooltip("There are no channels to display yet. When\nthere are, they will be displayed "
                 "here.");
  fallback_channel_panel->tab_button->set_tooltip(
      "There are no channels to display yet. When there are,\nuse the buttons here to switch "
      "between channels.");
  set_fallback_panel(fallback_channel_panel);
}

// Binary search; gives end() when every name is below the key. With "(all)", "chat" and "trade"
// present, "guild" yields "trade", the tab a new "guild" goes in front of.
std::vector<vesk_channel_window_panel *>::iterator vesk_channel_window::first_not_below(
    const char *key) {
  // channels is kept in this order: each tab is inserted before the first name not below it.
  return std::lower_bound(channels.begin(), channels.end(), key,
                          [](const vesk_channel_window_panel *p, const char *k) {
                            // Byte order, so capitals sort before small letters: "Zeta" comes
                            // before "alpha".
                            return strcmp(p->name, k) < 0;
                          });
}

vesk_channel_window_panel *vesk_channel_window::lookup_channel(const char *name) {
  if (!name) return nullptr;
  const std::string key = stored_name(name);
  auto it = first_not_below(key.c_str());
  // The search gives a position even for an absent name, so the name found must still be compared.
  return it != channels.end() && key == (*it)->name ? *it : nullptr;
}

vesk_channel_window_panel *vesk_channel_window::get_or_create_channel(const char *name,
                                                                      int is_all) {
  if (!name || !*name) return nullptr;
  const std::string shown = read_name(name);
  // A name of nothing but control bytes would give a tab without a label.
  if (shown.empty()) return nullptr;
  if (vesk_channel_window_panel *existing = lookup_channel(shown.c_str())) return existing;
  // shown may be one character longer than what the panel keeps; from here on panel->name is the
  // text to sort and label by.
  auto *panel = new vesk_channel_window_panel(this, shown.c_str(), page);
  if (is_all) {
    panel->tab_button->set_tooltip("Display of all channels combined.");
    panel->display->set_tooltip("Display of all channels combined.");
    panel->display->display_tilde_string(" \nTabbed display for all channels combined.");
  } else {
    // Ample room: 28 characters before the name, at most 39 in it, 2 after and the null make 70.
    char tip[200];
    snprintf(tip, sizeof tip, "Tabbed display for channel '%s'.", panel->name);
    panel->tab_button->set_tooltip(tip);
    panel->display->set_tooltip(tip);
    std::string intro = " \nTabbed display for channel '";
    intro += panel->name;
    intro += "'.";
    panel->display->display_tilde_string(intro.c_str());
  }
  // The introduction was written straight into the display, past display_tilde_text, so the panel
  // is listed here for its flag to be refreshed and cleared like the others.
  note_updated(panel);
  auto before = first_not_below(panel->name);
  if (before != channels.end()) {
    // Read before the insert, which invalidates the iterator. Vector and tab row must receive the
    // panel at the same place to stay in one order.
    vesk_channel_window_panel *reference = *before;
    channels.insert(before, panel);
    add_tab_before(panel, reference);
  } else {
    channels.push_back(panel);
    add_tab_after(panel, nullptr);
  }
  return panel;
}

void vesk_channel_window::mark_new_text(vesk_channel_window_panel *panel) {
  if (panel == selected) return;
  panel->tab_button->set_highlight(1);
  panel->tab_button->set_lit(1);
}

void vesk_channel_window::display_tilde_text(const char *channel, const char *text, int length) {
  // Made with the first text, and made anew with the first text after clear_tabs or
  // forget_channels has dropped the pointer.
  if (!all_panel) all_panel = get_or_create_channel("(all)", 1);
  if (!all_panel) {
    if (debug_level > 0)
      debug_printf("Error in vesk_channel_window::display_tilde_text(), null 'all' channel?\n");
    return;
  }
  if (channel && *channel) {
    if (vesk_channel_window_panel *panel = get_or_create_channel(channel, 0)) {
      panel->display->display_tilde_text(text, length);
      note_updated(panel);
      mark_new_text(panel);
    }
  }
  all_panel->display->display_tilde_text(text, length);
  note_updated(all_panel);
  mark_new_text(all_panel);
}

// The flag keeps a panel from being listed twice without searching the list: ten texts between two
// clears leave one entry. Flag and list must change together.
void vesk_channel_window::note_updated(vesk_channel_window_panel *panel) {
  if (panel->updated) return;
  panel->updated = 1;
  updated.push_back(panel);
}

void vesk_channel_window::clear_updated_flags() {
  for (vesk_channel_window_panel *panel : updated) {
    panel->display->new_text = 0;
    panel->updated = 0;
  }
  updated.clear();
}

void vesk_channel_window::refresh_updated_displays() {
  for (vesk_channel_window_panel *panel : updated)
    if (panel->display->new_text) panel->display->refresh_display_paced();
}

// Never null: when no channel is selected the fallback's display stands in, so the callers below
// use the result untested.
vesk_channel_display *vesk_channel_window::target_display() {
  vesk_channel_window_panel *panel = selected_channel();
  return panel ? panel->display : fallback_channel_panel->display;
}

int vesk_channel_window::is_following_end() { return target_display()->is_following_end(); }

void vesk_channel_window::set_following_end(int flag) {
  if (flag)
    target_display()->unlock_and_jump_to_end();
  else
    target_display()->lock_scrollback();
}

void vesk_channel_window::clear_selection() { target_display()->clear_selection(); }

void vesk_channel_window::set_font_all(vesk_font *font) {
  for (vesk_channel_window_panel *panel : channels) panel->display->set_font(font);
  fallback_channel_panel->display->set_font(font);
}

// Drops this class's pointers before the base class removes the tabs, so that none is left
// pointing to a removed panel.
void vesk_channel_window::clear_tabs() {
  all_panel = nullptr;
  channels.clear();
  updated.clear();
  vesk_tabbed_window::clear_tabs();
}

// Compares addresses only; gives null when the selected tab is the fallback or has been dropped
// from channels.
vesk_channel_window_panel *vesk_channel_window::selected_channel() {
  for (vesk_channel_window_panel *panel : channels)
    if (panel == selected) return panel;
  return nullptr;
}

void vesk_channel_window::forget_channels() {
  all_panel = nullptr;
  channels.clear();
  // Must precede emptying the list, the only record of which flags are set. A panel left flagged
  // but unlisted would be passed over by note_updated from then on.
  for (vesk_channel_window_panel *panel : updated) panel->updated = 0;
  updated.clear();
}
