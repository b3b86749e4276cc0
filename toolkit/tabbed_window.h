// A layout group that shows a row of tab buttons above a framed panel area and the contents of
// one tab at a time. Tabs live on two pages: only the tabs of the visible page are in the row, a
// square paging button at the row's right end switches pages, and a small button at the right
// end of every tab moves that tab to the other page. A fallback panel (when set) stands in while
// the visible page has no tab.
//
// Ownership: the tabbed window owns its panels, the fallback panel, the panel area and the
// paging button; each panel owns its tab button. Threads: GUI thread only.
//
// A window may hold thousands of tabs, so a new tab must not cost work for every other one. A
// panel whose contents are not shown is laid out when they are next shown (new panels, the
// selected one and the fallback at once), and laying out and showing the tab row touches only
// the tabs whose place, look or visibility changes. A row with more tabs than pixels puts them
// all on one column, where only the last one is shown. The window records, beside the list of
// panels, what it last gave each tab and each panel's page: only the tabbed window may place,
// show or select the tab buttons of its panels, and a panel changes its page only through
// move_to_other_page.
#pragma once

#include <vector>

#include "toolkit/button.h"
#include "toolkit/embedded_window.h"
#include "toolkit/transparent_window.h"

class vesk_tabbed_window;
class vesk_tabbed_window_single_panel;
class vesk_tabbed_window_tab_button;

// The paging button of the tab row (no owner tab) or the small one inside a tab.
class vesk_tabbed_window_paging_button : public vesk_button {
 public:
  vesk_tabbed_window_paging_button(wxWindow *parent, wxWindowID id,
                                   vesk_tabbed_window_tab_button *owner_tab,
                                   vesk_tabbed_window *tabbed_window);
  // The one inside a tab: its platform window is made with the tab's.
  vesk_tabbed_window_paging_button(vesk_native_later_t, vesk_tabbed_window_tab_button *owner_tab,
                                   wxWindowID id);
  void render_states() override;

  vesk_tabbed_window_tab_button *owner_tab;
  vesk_tabbed_window *tabbed_window;

 private:
  void on_mouse(wxMouseEvent &event);
  wxDECLARE_EVENT_TABLE();
};

// A tab has no platform window (nor one for its paging button) until it is first shown: a
// window that keeps thousands of tabs, most of them never shown, pays only for their records.
class vesk_tabbed_window_tab_button : public vesk_button {
 public:
  // Looks by button state: selected, new text, plain.
  enum { LOOK_SELECTED = 0, LOOK_NEW_TEXT = 1, LOOK_PLAIN = 2 };

  // Hidden.
  vesk_tabbed_window_tab_button(vesk_tabbed_window_single_panel *panel, wxWindow *parent,
                                wxWindowID id);
  ~vesk_tabbed_window_tab_button() override;

  void set_selected(int flag);
  void set_highlight(int flag);
  void set_position_and_size(int x, int y, int w, int h) override;
  void set_size(int w, int h) override;
  void render_states() override;
  // Shows or hides the paging button inside the tab (shown unless hidden here).
  void show_paging_button(bool flag);

  int get_highlight() const { return highlight; }
  int is_selected() const { return selected; }

  vesk_tabbed_window_single_panel *panel;
  vesk_tabbed_window_paging_button *paging_button;

 protected:
  void native_created() override;

 private:
  void apply_look();
  // Makes the paging button's platform window once the tab has one and the button shows.
  void update_paging_button();
  void on_mouse(wxMouseEvent &event);

  int highlight = 0;
  int selected = -1;
  int paging_visible = 1;

  wxDECLARE_EVENT_TABLE();
};

class vesk_tabbed_window_single_panel {
 public:
  static constexpr int NAME_SIZE = 40;

  vesk_tabbed_window_single_panel(vesk_tabbed_window *tabbed_window, const char *name, int page);
  virtual ~vesk_tabbed_window_single_panel();

  // The contents' rectangle in the panel area; called when the panel is added, for the selected
  // and the fallback panel at every layout of the window, and for any other before its contents
  // are shown when a layout ran since its last one.
  virtual void layout(int x, int y, int w, int h) = 0;
  // Shows or hides the contents and sets shown; hiding contents that are not shown changes
  // nothing (the window skips that call).
  virtual void show(bool flag) = 0;

  // The only way to change page once the panel is in a window.
  void move_to_other_page();
  void select();

  vesk_tabbed_window_tab_button *tab_button;
  vesk_tabbed_window *tabbed_window;
  int shown = 0;
  int page;
  char name[NAME_SIZE];

 private:
  friend class vesk_tabbed_window;
  // The window's layout count at the panel's last layout; 0 before the first.
  unsigned laid_out = 0;
};

class vesk_tabbed_window_panel_parent : public vesk_embedded_window {
 public:
  vesk_tabbed_window_panel_parent(vesk_tabbed_window *tabbed_window, wxWindow *parent,
                                  wxWindowID id, const wxString &name);
  void geometry_changed(bool size_changed) override {}
  void render(vesk_bitmap &backing) override;

  vesk_tabbed_window *tabbed_window;
};

class vesk_tabbed_window : public vesk_transparent_window {
 public:
  explicit vesk_tabbed_window(wxWindow *parent);
  ~vesk_tabbed_window() override;

  void show(bool flag) override;
  void layout(int x, int y, int w, int h) override;
  virtual void clear_tabs();

  vesk_tabbed_window_panel_parent *get_panel_parent() { return panel_parent; }
  wxWindow *get_parent_window() { return parent; }
  void add_tab_after(vesk_tabbed_window_single_panel *panel,
                     vesk_tabbed_window_single_panel *reference);
  void add_tab_before(vesk_tabbed_window_single_panel *panel,
                      vesk_tabbed_window_single_panel *reference);
  void add_tab_after_linkage(vesk_tabbed_window_single_panel *panel,
                             vesk_tabbed_window_single_panel *reference);
  void add_tab_before_linkage(vesk_tabbed_window_single_panel *panel,
                              vesk_tabbed_window_single_panel *reference);
  void set_fallback_panel(vesk_tabbed_window_single_panel *panel);
  void select_panel(vesk_tabbed_window_single_panel *panel);
  void switch_page();
  void relayout();
  void update_selection();
  void clear();

  // The tab whose top edge opens into the panel area, or null.
  vesk_tabbed_window_single_panel *open_tab();

  vesk_tabbed_window_panel_parent *panel_parent;
  vesk_tabbed_window_single_panel *fallback_panel = nullptr;
  std::vector<vesk_tabbed_window_single_panel *> tabs;
  vesk_tabbed_window_single_panel *selected = nullptr;
  vesk_tabbed_window_single_panel *other_selected = nullptr;
  int page = 0;
  vesk_tabbed_window_paging_button *paging_button;

 private:
  friend class vesk_tabbed_window_single_panel;
  // One per panel of tabs, in the same order: the panel's page and what the window last gave
  // its tab and contents. A pass over thousands of tabs reads this one small array.
  struct tab_slot {
    vesk_tabbed_window_single_panel *panel;
    int page;
    int x = -1, y = -1, w = -1, h = -1;  // the tab's rectangle; -1 before its first placement
    int tab_shown = 0;
    int tab_selected = 0;
    int contents_shown = 0;
  };

  void insert_panel(std::vector<vesk_tabbed_window_single_panel *>::iterator at,
                    vesk_tabbed_window_single_panel *panel);
  void page_changed(vesk_tabbed_window_single_panel *panel);
  // Places a tab button unless it is there already.
  static void place_tab(tab_slot &slot, int x, int y, int w, int h);
  // Gives the panel the contents' rectangle of the last layout.
  void lay_out_panel(vesk_tabbed_window_single_panel *panel);

  std::vector<tab_slot> slots;

  // Layouts so far (0 none) and the contents' rectangle of the last one.
  unsigned layouts = 0;
  int area_x = 0, area_y = 0, area_w = 0, area_h = 0;
  // 1 when the last layout put every tab of the visible page on one column (more tabs than
  // pixels in the row): only the last of them is shown, the others would lie under it.
  int row_stacked = 0;
  // Panels added since the last layout.
  std::vector<vesk_tabbed_window_single_panel *> added;
};
