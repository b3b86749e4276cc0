// The chat channels of the game in a tabbed window: one tab per channel, created with the
// channel's first text and kept sorted by name, a combined "(all)" tab, and the fallback
// "(no channel)" tab while no channel is on the visible page. Tabs that receive text while not
// selected show the new-text look until they are clicked.
//
// A channel is known by its name as its tab draws it: the server's UTF-8 read into the
// client's ASCII, kept to 39 characters; every name is read and cut the same way before every
// lookup, so each channel keeps exactly one tab.
//
// The game may name thousands of channels, and every tab stays: a tab whose contents were never
// shown costs little (its display has no platform window, backing bitmap or glyphs until it is
// first shown), and finding a channel does not walk the tabs. The received-text flags are
// tracked for the displays that got text through display_tilde_text, so clearing and repainting
// them does not walk the tabs either; text written into a channel display any other way is not
// tracked.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/ansi_display.h"
#include "toolkit/tabbed_window.h"

class vesk_channel_window_panel;

class vesk_channel_display : public vesk_ansi_display {
 public:
  // Hidden; its platform windows are made when it is first shown.
  vesk_channel_display(vesk_channel_window_panel *panel, wxWindow *parent, wxWindowID id,
                       const wxString &name);
  // The text view, then the top border cut away where the tab opens into the area.
  void render(vesk_bitmap &backing) override;

  vesk_channel_window_panel *panel;

 protected:
  // The cut in the top border is drawn on the backing.
  int draws_on_screen_copy() const override { return 0; }
};

class vesk_channel_window_panel : public vesk_tabbed_window_single_panel {
 public:
  vesk_channel_window_panel(vesk_tabbed_window *tabbed_window, const char *name, int page);
  ~vesk_channel_window_panel() override;

  void layout(int x, int y, int w, int h) override;
  void show(bool flag) override;

  vesk_channel_display *display;

 private:
  friend class vesk_channel_window;
  int updated = 0;  // in the window's list of displays that got text
};

class vesk_channel_window : public vesk_tabbed_window {
 public:
  explicit vesk_channel_window(wxWindow *parent);

  // The panel of that name, made (on the visible page, in name order) when there is none.
  // Null for a null or empty name, or one that reads as empty (control bytes only).
  vesk_channel_window_panel *get_or_create_channel(const char *name, int is_all);
  vesk_channel_window_panel *lookup_channel(const char *name);
  // Text with tilde colour codes into the channel's tab and into "(all)"; unselected tabs that
  // get text take the new-text look. An empty channel name (or one that reads as empty) writes
  // to "(all)" only.
  void display_tilde_text(const char *channel, const char *text, int length);
  void clear_updated_flags();
  void refresh_updated_displays();
  int is_following_end();
  void set_following_end(int flag);
  void clear_selection();
  void set_font_all(vesk_font *font);
  void clear_tabs() override;
  vesk_channel_window_panel *selected_channel();
  void forget_channels();

  std::vector<vesk_channel_window_panel *> channels;
  vesk_channel_window_panel *fallback_channel_panel;
  vesk_channel_window_panel *all_panel = nullptr;

 private:
  vesk_channel_display *target_display();
  void mark_new_text(vesk_channel_window_panel *panel);
  // The display got text: its flag is cleared and tested through the list.
  void note_updated(vesk_channel_window_panel *panel);
  // The first of channels whose name is not below the key (names as the panels keep them).
  std::vector<vesk_channel_window_panel *>::iterator first_not_below(const char *key);

  std::vector<vesk_channel_window_panel *> updated;
};
