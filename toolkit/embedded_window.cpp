#include "toolkit/embedded_window.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "toolkit/live_window_set.h"
#include "toolkit/wx_app.h"

namespace {

vesk_live_window_set<vesk_embedded_window> &live_windows() {
  static auto *set = new vesk_live_window_set<vesk_embedded_window>;
  return *set;
}
const auto &live_windows_at_load = live_windows();

template <typename Operation>
void for_each_live(Operation operation) {
  live_windows().for_each(operation);
}

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_embedded_window, wxWindow)
  EVT_PAINT(vesk_embedded_window::on_paint)
  EVT_SIZE(vesk_embedded_window::on_size)
  EVT_ERASE_BACKGROUND(vesk_embedded_window::on_erase_background)
wxEND_EVENT_TABLE()

vesk_embedded_window::vesk_embedded_window(wxWindow *parent, wxWindowID id, const wxPoint &position,
                                           const wxSize &size, long style, const wxString &name)
    : wxWindow(parent, id, position, size, style, name),
      backing(std::make_unique<vesk_bitmap>(std::max(size.GetWidth(), 1),
                                            std::max(size.GetHeight(), 1))) {
  // The whole content is painted from the backing bitmap; GTK must not clear it first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  live_windows().add(this);
}

vesk_embedded_window::~vesk_embedded_window() {
  live_windows().remove(this);
  backing.reset();
}

void vesk_embedded_window::button_font_changed() {}
void vesk_embedded_window::button_theme_changed() {}
void vesk_embedded_window::main_font_changed() {}
void vesk_embedded_window::colors_changed() {}

void vesk_embedded_window::place(int x, int y, int w, int h, bool keep_position) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  int old_w = 0, old_h = 0;
  GetSize(&old_w, &old_h);
  bool replaced = false;
  if (w != old_w || h != old_h) {
    backing = std::make_unique<vesk_bitmap>(w, h);
    replaced = true;
  }
  if (keep_position)
    SetSize(w, h);
  else
    SetSize(x, y, w, h, wxSIZE_ALLOW_MINUS_ONE);
  geometry_changed(replaced);
}

void vesk_embedded_window::set_position_and_size(int x, int y, int w, int h) {
  place(x, y, w, h, false);
}

void vesk_embedded_window::set_size(int w, int h) { place(0, 0, w, h, true); }

void vesk_embedded_window::redraw_all() { geometry_changed(true); }

void vesk_embedded_window::Refresh(bool erase_background, const wxRect *rect) {
  wxWindow::Refresh(erase_background, rect);
}

void vesk_embedded_window::refresh() { Refresh(false); }

void vesk_embedded_window::set_tooltip(const char *text) {
  if (text)
    tooltip_text = wxString::FromUTF8(text);
  else
    tooltip_text.clear();
  apply_tooltip();
}

void vesk_embedded_window::set_tooltip_enabled(int value) {
  tooltip_enabled = value;
  apply_tooltip();
}

void vesk_embedded_window::apply_tooltip() { vesk_wx_apply_tooltip(this, tooltip_enabled, tooltip_text); }

void vesk_embedded_window::apply_tooltips_to_all() {
  for_each_live([](vesk_embedded_window *w) { w->apply_tooltip(); });
}

void vesk_embedded_window::broadcast_button_font_changed() {
  for_each_live([](vesk_embedded_window *w) { w->button_font_changed(); });
}

void vesk_embedded_window::broadcast_button_theme_changed() {
  for_each_live([](vesk_embedded_window *w) { w->button_theme_changed(); });
}

void vesk_embedded_window::broadcast_main_font_changed() {
  for_each_live([](vesk_embedded_window *w) { w->main_font_changed(); });
}

void vesk_embedded_window::broadcast_colors_changed() {
  for_each_live([](vesk_embedded_window *w) { w->colors_changed(); });
}

int vesk_embedded_window::live_count() { return live_windows().count(); }

void vesk_embedded_window::on_paint(wxPaintEvent &) {
  if (IsShown() && IsShownOnScreen()) {
    render(*backing);
    wxPaintDC dc(this);
    dc.DrawBitmap(*backing, 0, 0, false);
  } else {
    wxPaintDC dc(this);
  }
}

void vesk_embedded_window::on_size(wxSizeEvent &) {}

void vesk_embedded_window::on_erase_background(wxEraseEvent &) {}
