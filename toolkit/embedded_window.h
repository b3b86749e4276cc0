// The base panel: a child window that owns a backing bitmap of its own size, lets its subclass
// draw the whole content into it and copies it to the screen on every paint. Layout is manual:
// the parent pushes rectangles down with set_position_and_size; platform size events are ignored.
//
// Every constructed window is kept in one program-wide set until its destructor runs, so that
// font, theme, colour and tooltip changes reach every live panel.
//
// Threads: GUI thread only; the set takes no lock.
#pragma once

#include <wx/window.h>

#include <memory>

#include "toolkit/bitmap.h"

class vesk_embedded_window : public wxWindow {
 public:
  vesk_embedded_window(wxWindow *parent, wxWindowID id, const wxPoint &position = wxDefaultPosition,
                       const wxSize &size = wxDefaultSize, long style = 0,
                       const wxString &name = wxPanelNameStr);
  ~vesk_embedded_window() override;

  // Called after every placement: lay out and redraw. size_changed is true when the backing
  // bitmap was replaced.
  virtual void geometry_changed(bool size_changed) = 0;
  // Draws the window's whole content; called on every paint.
  virtual void render(vesk_bitmap &backing) = 0;
  virtual void button_font_changed();
  virtual void button_theme_changed();
  virtual void main_font_changed();
  virtual void colors_changed();
  // Width and height are raised to at least 1. The backing bitmap is replaced (contents not
  // cleared) only when the size changes; then the window is placed and geometry_changed runs.
  virtual void set_position_and_size(int x, int y, int w, int h);
  // The same, keeping the position.
  virtual void set_size(int w, int h);
  virtual void redraw_all();

  void Refresh(bool erase_background = true, const wxRect *rect = nullptr) override;

  // Repaint without erasing the background.
  void refresh();
  // A null text empties the tooltip text.
  void set_tooltip(const char *text);
  void set_tooltip_enabled(int value);
  // Shows the tooltip only while the global switch, tooltip_enabled and a text are all set.
  void apply_tooltip();

  vesk_bitmap &get_backing() { return *backing; }
  const wxString &get_tooltip_text() const { return tooltip_text; }

  static void apply_tooltips_to_all();
  static void broadcast_button_font_changed();
  static void broadcast_button_theme_changed();
  static void broadcast_main_font_changed();
  static void broadcast_colors_changed();
  // Number of live windows (for checks).
  static int live_count();

 private:
  void on_paint(wxPaintEvent &event);
  void on_size(wxSizeEvent &event);
  void on_erase_background(wxEraseEvent &event);
  void place(int x, int y, int w, int h, bool keep_position);

  wxString tooltip_text;
  int tooltip_enabled = 1;
  std::unique_ptr<vesk_bitmap> backing;

  wxDECLARE_EVENT_TABLE();
};
