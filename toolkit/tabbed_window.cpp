/*
 * Drives the tab row by comparing what each tab last got with what it should have now, and acts
 * only on a difference. Presses on a tab or a paging button end in select_panel, switch_page or
 * move_to_other_page. Those that can change places run layout and then show: layout works out
 * rectangles and stamps panels with a running count, show settles the selection and lays out
 * contents with an old stamp before they appear. The vectors tabs and slots run parallel, so an
 * insertion or removal must reach both at the same index.
 */
#include "toolkit/tabbed_window.h"

#include <algorithm>

#include "foundation/library_notify.h"
#include "foundation/text_copy.h"
#include "toolkit/bitmap.h"
#include "toolkit/button_theme.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

namespace {

constexpr vesk_rgb kTabGrey{128, 128, 128};
constexpr vesk_rgb kLightGrey{192, 192, 192};
constexpr vesk_rgb kNewTextRed{255, 0, 0};

// Left, top and right edges in the frame colour, the inner top corners set, the outer ones
// black, so the tab reads as rounded.
void draw_tab_frame(vesk_bitmap &b, int w, const vesk_rgb &colour) {
  b.DrawEdges(8 | 1 | 2, &colour, &colour);
  // For w = 20 the inner corners fall on columns 2 and 17, the black outer ones on 0 and 19.
  b.SetPixel(2, 1, colour);
  b.SetPixel(w - 3, 1, colour);
  b.SetPixel(0, 0, vesk_color_black);
  b.SetPixel(w - 1, 0, vesk_color_black);
}

}  // namespace

// ---- Paging button ----

wxBEGIN_EVENT_TABLE(vesk_tabbed_window_paging_button, vesk_button)
  EVT_MOUSE_EVENTS(vesk_tabbed_window_paging_button::on_mouse)
wxEND_EVENT_TABLE()

vesk_tabbed_window_paging_button::vesk_tabbed_window_paging_button(
    wxWindow *parent, wxWindowID id, vesk_tabbed_window_tab_button *owner,
    vesk_tabbed_window *window)
    : vesk_button(parent, id), owner_tab(owner), tabbed_window(window) {
  // Virtual calls made while the base constructor runs cannot reach this class's override, so the
  // looks are drawn here.
  render_states();
}

vesk_tabbed_window_paging_button::vesk_tabbed_window_paging_button(
    vesk_native_later_t, vesk_tabbed_window_tab_button *owner, wxWindowID id)
    : vesk_button(vesk_native_later, owner, id), owner_tab(owner), tabbed_window(nullptr) {}

void vesk_tabbed_window_paging_button::render_states() {
  if (!has_native()) return;
  int w = 0, h = 0;
  get_backing().GetSize(&w, &h);
  const vesk_rgb *c = get_button_theme().colors;
  vesk_bitmap up(w, h), down(w, h);
  up.Clear(c[1]);
  up.DrawBorder(vesk_color_white);
  up.DrawLine(3, 3, w - 4, h - 4, vesk_color_white);
  down.Clear(c[14]);
  down.DrawBorder(kLightGrey);
  down.DrawLine(3, h - 4, w - 4, 3, kLightGrey);
  // Hover looks equal the resting ones. The disabled look is state 2, which the small button takes
  // along with a plain tab (see apply_look); it shares the pressed bitmap, so only the selected
  // tab's button shows the "up" diagonal.
  set_normal_bitmap(up);
  set_normal_hover_bitmap(up);
  set_pressed_bitmap(down);
  set_pressed_hover_bitmap(down);
  set_disabled_bitmap(down);
}

void vesk_tabbed_window_paging_button::on_mouse(wxMouseEvent &event) {
  // No branch calls Skip, so wxWidgets does not pass the mouse event on to the event table of a
  // base class.
  if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
  if (owner_tab) {
    // The tab's panel pointer is null once the panel's destructor has let go of the tab.
    if (owner_tab->panel) owner_tab->panel->move_to_other_page();
  } else if (tabbed_window) {
    tabbed_window->switch_page();
  }
}

// ---- Tab button ----

wxBEGIN_EVENT_TABLE(vesk_tabbed_window_tab_button, vesk_button)
  EVT_MOUSE_EVENTS(vesk_tabbed_window_tab_button::on_mouse)
wxEND_EVENT_TABLE()

vesk_tabbed_window_tab_button::vesk_tabbed_window_tab_button(
    vesk_tabbed_window_single_panel *owner, wxWindow *parent, wxWindowID id)
    : vesk_button(vesk_native_later, parent, id), panel(owner) {
  // Must exist before set_selected runs, because apply_look sets the state of both buttons.
  paging_button = new vesk_tabbed_window_paging_button(vesk_native_later, this, wxID_ANY);
  // selected starts at -1, so 0 counts as a change and the plain look is applied. Left at -1 it
  // would read as true in apply_look and give the selected look.
  set_selected(0);
}

vesk_tabbed_window_tab_button::~vesk_tabbed_window_tab_button() {
  // Until the tab has its platform window the paging button is no child of it.
  if (!paging_button->has_native()) delete paging_button;
}

// Catches up on a paging button that was wanted before the tab had a platform window. The base
// goes first, since update_paging_button asks for that window.
void vesk_tabbed_window_tab_button::native_created() {
  vesk_button::native_created();
  update_paging_button();
}

// Hiding goes straight to the button. Showing one without a platform window takes the longer way,
// which may put it off until the tab has a window and a usable size.
void vesk_tabbed_window_tab_button::show_paging_button(bool flag) {
  paging_visible = flag;
  if (!flag || paging_button->has_native())
    paging_button->Show(flag);
  else
    update_paging_button();
}

void vesk_tabbed_window_tab_button::update_paging_button() {
  if (!paging_visible || paging_button->has_native() || !has_native()) return;
  // A paging button that lies wholly outside its tab (a tab a few pixels wide) shows nothing:
  // its platform window is made once some of it lies inside.
  int w = 0, h = 0, px = 0, py = 0, pw = 0, ph = 0;
  GetSize(&w, &h);
  paging_button->GetPosition(&px, &py);
  paging_button->GetSize(&pw, &ph);
  // As placed by set_position_and_size, the button ends at w - 4: a tab 4 pixels wide leaves it
  // outside (right end 0), one of 5 lets a column in.
  if (px + pw <= 0 || px >= w || py + ph <= 0 || py >= h) return;
  paging_button->Show(true);
}

void vesk_tabbed_window_tab_button::apply_look() {
  // Selection hides a highlight but does not clear it: a tab highlighted while selected turns to
  // the new-text look when it loses the selection, unless a press cleared the flag.
  const int look = selected ? LOOK_SELECTED : highlight ? LOOK_NEW_TEXT : LOOK_PLAIN;
  set_state(look);
  paging_button->set_state(look);
}

void vesk_tabbed_window_tab_button::set_selected(int flag) {
  if (flag == selected) return;
  selected = flag;
  apply_look();
}

void vesk_tabbed_window_tab_button::set_highlight(int flag) {
  if (flag == highlight) return;
  highlight = flag;
  apply_look();
}

void vesk_tabbed_window_tab_button::set_position_and_size(int x, int y, int w, int h) {
  vesk_button::set_position_and_size(x, y, w, h);
  // A square at the tab's right end. For w = 100 and h = 20 it starts at x = 81, is 15 wide and
  // ends at 96.
  paging_button->set_position_and_size(w - h + 1, 3, h - 5, h - 5);
  update_paging_button();
}

void vesk_tabbed_window_tab_button::set_size(int w, int h) {
  int x = 0, y = 0;
  GetPosition(&x, &y);
  // Goes through the full placement so that the paging button follows the tab's right edge.
  set_position_and_size(x, y, w, h);
}

void vesk_tabbed_window_tab_button::render_states() {
  if (!has_native()) return;
  int w = 0, h = 0;
  get_backing().GetSize(&w, &h);
  const vesk_rgb *c = get_button_theme().colors;
  vesk_bitmap look(w, h);
  auto paint = [&](const vesk_rgb &face, const vesk_rgb &text, const vesk_rgb &frame) {
    look.Clear(face);
    draw_label(look, label, text);
    // The frame is drawn last, so it stays on top of a label that reaches the edges.
    draw_tab_frame(look, w, frame);
  };
  paint(c[14], kNewTextRed, kTabGrey);  // state 1: new text
  set_pressed_bitmap(look);
  set_pressed_hover_bitmap(look);
  paint(c[1], c[2], vesk_color_white);  // state 0: selected
  set_normal_bitmap(look);
  set_normal_hover_bitmap(look);
  paint(c[14], kLightGrey, kTabGrey);  // state 2: plain
  set_disabled_bitmap(look);
}

void vesk_tabbed_window_tab_button::on_mouse(wxMouseEvent &event) {
  if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
  // Selecting comes before clearing the highlight: the tab goes from red to the selected look
  // without a plain one in between.
  if (panel) panel->select();
  set_highlight(0);
}

// ---- Single panel ----

vesk_tabbed_window_single_panel::vesk_tabbed_window_single_panel(vesk_tabbed_window *owner,
                                                                 const char *panel_name,
                                                                 int panel_page)
    : tabbed_window(owner), page(panel_page) {
  safe_strcpy(name, panel_name ? panel_name : "", sizeof name);
  // The tab is a child of the window's parent, as the panel area is. Both positions are therefore
  // in the same coordinates, which the panel area's render relies on when it subtracts them.
  tab_button = new vesk_tabbed_window_tab_button(this, owner->get_parent_window(), wxID_ANY);
  tab_button->Show(false);
  tab_button->set_label(name);
}

vesk_tabbed_window_single_panel::~vesk_tabbed_window_single_panel() {
  // The link back is cut first, so a press that still reaches the tab finds no panel.
  tab_button->panel = nullptr;
  tab_button->Destroy();
}

void vesk_tabbed_window_single_panel::move_to_other_page() {
  // Pages are 0 and 1. The window's copy of the page must be updated before relayout, which counts
  // and places tabs by that copy. If this panel was selected, show then picks the first tab left
  // on the visible page.
  page = 1 - page;
  tabbed_window->page_changed(this);
  tabbed_window->relayout();
}

void vesk_tabbed_window_single_panel::select() { tabbed_window->select_panel(this); }

// ---- Panel area ----

vesk_tabbed_window_panel_parent::vesk_tabbed_window_panel_parent(vesk_tabbed_window *owner,
                                                                 wxWindow *parent, wxWindowID id,
                                                                 const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), 0, name),
      tabbed_window(owner) {}

void vesk_tabbed_window_panel_parent::render(vesk_bitmap &b) {
  b.Clear(vesk_color_black);
  if (!tabbed_window) return;
  b.DrawEdges(15, &vesk_color_white, &vesk_color_white);
  vesk_tabbed_window_single_panel *tab = tabbed_window->open_tab();
  if (!tab) return;
  int tx = 0, ty = 0, px = 0, py = 0, tw = 0;
  tab->tab_button->GetPosition(&tx, &ty);
  tab->tab_button->get_backing().GetSize(&tw, nullptr);
  GetPosition(&px, &py);
  // The tab's left edge in the panel area's own coordinates. With a = 1 and tw = 50 the tab covers
  // columns 1 to 50 and the black line runs from 2 to 49, so the tab's side edges still meet the
  // white frame.
  const int a = tx - px;
  b.DrawLine(a + 1, 0, a + tw - 2, 0, vesk_color_black);
}

// ---- Tabbed window ----

vesk_tabbed_window::vesk_tabbed_window(wxWindow *parent_window)
    : vesk_transparent_window(parent_window),
      panel_parent(new vesk_tabbed_window_panel_parent(this, parent_window, wxID_ANY,
                                                        "tabbed window border")),
      paging_button(new vesk_tabbed_window_paging_button(parent_window, wxID_ANY, nullptr, this)) {
  // relayout and the add methods pass this on to show, so tabs added before the window is shown
  // stay hidden.
  shown = 0;
  paging_button->Show(false);
}

vesk_tabbed_window::~vesk_tabbed_window() {
  delete fallback_panel;
  for (vesk_tabbed_window_single_panel *panel : tabs) delete panel;
  paging_button->Destroy();
  // The panel area may be asked to render after this window is gone; with a null pointer it just
  // clears to black.
  panel_parent->tabbed_window = nullptr;
  panel_parent->Destroy();
}

// Only records the panel: a relayout must follow before its tab is placed and shown, so several
// panels can be added for the price of one layout. A null or unknown reference means the end of
// the row.
void vesk_tabbed_window::add_tab_after_linkage(vesk_tabbed_window_single_panel *panel,
                                               vesk_tabbed_window_single_panel *reference) {
  if (!panel) return;
  if (!reference) {
    insert_panel(tabs.end(), panel);
    return;
  }
  auto it = std::find(tabs.begin(), tabs.end(), reference);
  if (it == tabs.end()) {
    if (debug_level > 0)
      debug_printf("Error in vesk_tabbed_window::add_tab_after_linkage(), ref not found in tab "
                   "list.\n");
    insert_panel(tabs.end(), panel);
    return;
  }
  insert_panel(it + 1, panel);
}

void vesk_tabbed_window::add_tab_before_linkage(vesk_tabbed_window_single_panel *panel,
                                                vesk_tabbed_window_single_panel *reference) {
  if (!panel) return;
  // Here a null or unknown reference means the front of the row, the opposite end from
  // add_tab_after_linkage.
  auto it = reference ? std::find(tabs.begin(), tabs.end(), reference) : tabs.begin();
  if (reference && it == tabs.end()) {
    if (debug_level > 0)
      debug_printf("Error in vesk_tabbed_window::add_tab_before_linkage(), ref not found in tab "
                   "list.\n");
    it = tabs.begin();
  }
  insert_panel(it, panel);
}

void vesk_tabbed_window::insert_panel(std::vector<vesk_tabbed_window_single_panel *>::iterator at,
                                      vesk_tabbed_window_single_panel *panel) {
  tab_slot slot;
  slot.panel = panel;
  slot.page = panel->page;
  // The index is taken from the iterator before tabs.insert, which may invalidate it. A panel may
  // be in the list only once, since clear deletes every entry.
  slots.insert(slots.begin() + (at - tabs.begin()), slot);
  tabs.insert(at, panel);
  added.push_back(panel);
}

void vesk_tabbed_window::page_changed(vesk_tabbed_window_single_panel *panel) {
  // The fallback panel is in no list, so for it nothing is recorded.
  auto it = std::find(tabs.begin(), tabs.end(), panel);
  if (it != tabs.end()) slots[static_cast<size_t>(it - tabs.begin())].page = panel->page;
}

void vesk_tabbed_window::add_tab_after(vesk_tabbed_window_single_panel *panel,
                                       vesk_tabbed_window_single_panel *reference) {
  add_tab_after_linkage(panel, reference);
  relayout();
}

void vesk_tabbed_window::add_tab_before(vesk_tabbed_window_single_panel *panel,
                                        vesk_tabbed_window_single_panel *reference) {
  add_tab_before_linkage(panel, reference);
  relayout();
}

void vesk_tabbed_window::set_fallback_panel(vesk_tabbed_window_single_panel *panel) {
  // Without this test, setting the same panel again would delete it and keep the dead pointer.
  if (panel == fallback_panel) return;
  delete fallback_panel;
  fallback_panel = panel;
  if (!panel) return;
  panel->tab_button->set_selected(1);
  panel->tab_button->Show(shown != 0);
  // The fallback belongs to no page's row, so it has no use for a button that moves it. Its
  // rectangle comes from layout, and show decides whether it gives way to the page's tabs.
  panel->tab_button->show_paging_button(false);
  panel->show(shown != 0);
}

void vesk_tabbed_window::select_panel(vesk_tabbed_window_single_panel *panel) {
  // A press on the fallback's tab also lands here and leaves the selection alone. A panel of the
  // hidden page does not stay selected if the visible page has tabs: show replaces it with the
  // first of them.
  if (std::find(tabs.begin(), tabs.end(), panel) != tabs.end()) selected = panel;
  panel_parent->refresh();
  show(shown != 0);
}

void vesk_tabbed_window::switch_page() {
  // Each page keeps its own selection. Leaving page 0 with A selected for a page 1 not yet visited
  // swaps in null, and update_selection takes that page's first tab; switching back brings A
  // again. The page must flip before update_selection, which compares against it.
  std::swap(selected, other_selected);
  page = 1 - page;
  update_selection();
  paging_button->set_state(page == 1 ? 1 : 0);
  relayout();
}

void vesk_tabbed_window::relayout() {
  layout(x, y, w, h);
  // layout places new tabs but shows them only when stacking changes, so show has to follow it.
  show(shown != 0);
}

void vesk_tabbed_window::update_selection() {
  // When the page has no tab, selected keeps its old value, perhaps a panel of the other page.
  // That is why readers compare its page as well as testing for null.
  if (selected && selected->page == page) return;
  for (const tab_slot &slot : slots)
    if (slot.page == page) {
      selected = slot.panel;
      return;
    }
}

void vesk_tabbed_window::clear() {
  // The records that point at panels are emptied before the panels are deleted. The fallback panel
  // and the current page stay.
  added.clear();
  slots.clear();
  selected = other_selected = nullptr;
  for (vesk_tabbed_window_single_panel *panel : tabs) delete panel;
  tabs.clear();
}

void vesk_tabbed_window::clear_tabs() {
  clear();
  show(shown != 0);
  // The gap in the area's top edge moves to the fallback tab (or closes).
  panel_parent->refresh();
}

vesk_tabbed_window_single_panel *vesk_tabbed_window::open_tab() {
  if (selected && selected->page == page) return selected;
  return fallback_panel;
}

void vesk_tabbed_window::layout(int gx, int gy, int gw, int gh) {
  int tw = 0, th = 0;
  get_button_font().measure_text("01234567890123456789", &tw, &th);
  // With gw = 400, th = 15 and tw = 140, c is 378. Four tabs give b = 378 / 4 - 2 = 92, placed 94
  // apart; the last ends at gx + 375 and the paging button starts at gx + 381. A few tabs are held
  // to the width of twenty digits.
  const int c = std::max(gw - th - 7, 1);
  int n = 0;
  for (const tab_slot &slot : slots) n += slot.page == page;
  const int b = std::min(c / std::max(n, 1) - 2, tw);
  paging_button->set_position_and_size(gx + c + 3, gy + 2, th, th);
  panel_parent->set_position_and_size(gx, gy + th + 4, gw, gh - th - 4);
  int pw = 0, ph = 0;
  // Read after the panel area is placed, because the contents' rectangle below is cut from its new
  // size: a 400 by 300 backing gives 396 by 298 at (2, 1), inside the frame.
  panel_parent->get_backing().GetSize(&pw, &ph);
  // 0 means "never laid out" in a panel's stamp, so the count skips it when it wraps.
  if (++layouts == 0) layouts = 1;
  area_x = 2;
  area_y = 1;
  area_w = pw - 4;
  area_h = ph - 2;
  if (fallback_panel) {
    fallback_panel->tab_button->set_position_and_size(gx + 1, gy, b, th + 4);
    lay_out_panel(fallback_panel);
  }
  int i = 0;
  for (tab_slot &slot : slots)
    if (slot.page == page) place_tab(slot, gx + 1 + i++ * (b + 2), gy, b, th + 4);
  // More tabs than the row has pixels: every tab lies on the same one-pixel column, where only
  // the last one is shown. A layout that stacks or unstacks the row shows the tabs again.
  const int stacked = b + 2 <= 0 ? 1 : 0;
  // Tabs lie b + 2 apart. With c = 378, 378 tabs still step by one pixel; 379 give a step of 0 and
  // stack.
  const int restack = stacked != row_stacked;
  row_stacked = stacked;
  // The other panels are laid out when their contents are next shown (see show). New ones get
  // their rectangle now, so that what they hold meanwhile fits it; the selected one answers for
  // the window (its scroll state) even while hidden.
  for (vesk_tabbed_window_single_panel *panel : added) lay_out_panel(panel);
  added.clear();
  // A selected panel that is also new was laid out just above, and its stamp spares it a second
  // pass.
  if (selected && selected->laid_out != layouts) lay_out_panel(selected);
  panel_parent->refresh();
  if (restack) show(shown != 0);
}

void vesk_tabbed_window::lay_out_panel(vesk_tabbed_window_single_panel *panel) {
  panel->laid_out = layouts;
  panel->layout(area_x, area_y, area_w, area_h);
}

void vesk_tabbed_window::place_tab(tab_slot &slot, int x, int y, int w, int h) {
  // Placed again where it is, a tab would change nothing.
  if (slot.x == x && slot.y == y && slot.w == w && slot.h == h) return;
  slot.x = x;
  slot.y = y;
  slot.w = w;
  slot.h = h;
  slot.panel->tab_button->set_position_and_size(x, y, w, h);
}

void vesk_tabbed_window::show(bool flag) {
  // Settled before the loop, which compares every panel with selected.
  if (!selected || selected->page != page) update_selection();
  panel_parent->Show(flag);
  // Only what changes is touched: a tab's look and visibility repaint it when they change, and
  // a tab that stays as it was needs no repaint.
  int on_page = 0;
  const int tab_flag = flag ? 1 : 0;
  // In a stacked row only the last tab of the page can be seen: the ones below it draw no pixel
  // and are not shown, so that a row of thousands costs the platform one window.
  const tab_slot *top = nullptr;
  if (row_stacked)
    for (const tab_slot &slot : slots)
      if (slot.page == page) top = &slot;
  for (tab_slot &slot : slots) {
    vesk_tabbed_window_single_panel *panel = slot.panel;
    const int visible = slot.page == page;
    on_page |= visible;
    const int is_selected = visible && panel == selected;
    const int contents = is_selected && flag;
    if (contents || slot.contents_shown) {
      // Contents are laid out before they are shown, so they do not appear in an old rectangle.
      // Before the first layout there is no rectangle to give.
      if (contents && panel->laid_out != layouts && layouts) lay_out_panel(panel);
      slot.contents_shown = contents;
      panel->show(contents != 0);
    }
    // Tabs of the hidden page keep their last look and record; both are compared again when their
    // page returns.
    if (visible && slot.tab_selected != is_selected) {
      slot.tab_selected = is_selected;
      panel->tab_button->set_selected(is_selected);
    }
    const int tab_visible = visible && tab_flag && (!top || &slot == top);
    if (slot.tab_shown != tab_visible) {
      slot.tab_shown = tab_visible;
      panel->tab_button->Show(tab_visible != 0);
    }
  }
  if (fallback_panel) {
    // The test is whether the page has tabs, not whether one is selected, since selected may
    // belong to the other page.
    const bool visible = flag && !on_page;
    fallback_panel->show(visible);
    fallback_panel->tab_button->Show(visible);
  }
  // Stays up even when the page is empty, as it is the way to the tabs of the other page.
  paging_button->Show(flag);
}
