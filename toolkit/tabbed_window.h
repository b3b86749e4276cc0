// A layout group that shows a row of tab buttons above a framed panel area and the contents of
// one tab at a time. Tabs live on two pages: only the tabs of the visible page are in the row, a
// square paging button at the row's right end switches pages, and a small button at the right
// end of every tab moves that tab to the other page. A fallback panel (when set) stands in while
// the visible page has no tab.
//
// Ownership: the tabbed window owns its panels, the fallback panel, the panel area and the
// paging button; each panel owns its tab button. Threads: GUI thread only.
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
  void render_states() override;

  vesk_tabbed_window_tab_button *owner_tab;
  vesk_tabbed_window *tabbed_window;

 private:
  void on_mouse(wxMouseEvent &event);
  wxDECLARE_EVENT_TABLE();
};

class vesk_tabbed_window_tab_button : public vesk_button {
 public:
  // Looks by button state: selected, new text, plain.
  enum { LOOK_SELECTED = 0, LOOK_NEW_TEXT = 1, LOOK_PLAIN = 2 };

  vesk_tabbed_window_tab_button(vesk_tabbed_window_single_panel *panel, wxWindow *parent,
                                wxWindowID id);

  void set_selected(int flag);
  void set_highlight(int flag);
  void set_position_and_size(int x, int y, int w, int h) override;
  void set_size(int w, int h) override;
  void render_states() override;

  int get_highlight() const { return highlight; }
  int is_selected() const { return selected; }

  vesk_tabbed_window_single_panel *panel;
  vesk_tabbed_window_paging_button *paging_button;

 private:
  void apply_look();
  void on_mouse(wxMouseEvent &event);

  int highlight = 0;
  int selected = -1;

  wxDECLARE_EVENT_TABLE();
};

class vesk_tabbed_window_single_panel {
 public:
  static constexpr int NAME_SIZE = 40;

  vesk_tabbed_window_single_panel(vesk_tabbed_window *tabbed_window, const char *name, int page);
  virtual ~vesk_tabbed_window_single_panel();

  virtual void layout(int x, int y, int w, int h) = 0;
  virtual void show(bool flag) = 0;

  void move_to_other_page();
  void select();

  vesk_tabbed_window_tab_button *tab_button;
  vesk_tabbed_window *tabbed_window;
  int shown = 0;
  int page;
  char name[NAME_SIZE];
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
};
