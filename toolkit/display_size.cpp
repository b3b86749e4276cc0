#include "toolkit/display_size.h"

#include <wx/display.h>
#include <wx/window.h>
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>

#include "foundation/library_notify.h"
#ifdef __WXGTK3__
#include "toolkit/dialog_placement.h"
#include "toolkit/on_screen.h"
#endif

namespace {

// The geometry of the window's display; an empty rectangle when no display is found (the
// window is off every screen, or the platform reports none), so the callers fall back.
wxRect display_geometry(wxWindow *window) {
  const unsigned count = wxDisplay::GetCount();
  const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  if (index == wxNOT_FOUND || static_cast<unsigned>(index) >= count) return wxRect();
  return wxDisplay(static_cast<unsigned>(index)).GetGeometry();
}

struct size_texts {
  const char *bad_x;
  const char *bad_y;
  const char *size;
};

int measure(wxWindow *window, int *width, int *height, const size_texts &texts) {
  const wxRect geometry = display_geometry(window);
  int w = geometry.GetWidth();
  int h = geometry.GetHeight();
  int usable = 1;
  if (w < 1) {
    if (debug_level > 0) debug_printf(texts.bad_x, w);
    w = 640;
    usable = 0;
  }
  if (h < 1) {
    if (debug_level > 0) debug_printf(texts.bad_y, h);
    h = 480;
    usable = 0;
  }
  if (debug_level > 1) debug_printf(texts.size, w, h);
  if (width) *width = w;
  if (height) *height = h;
  return usable;
}

}  // namespace

int get_display_size(wxWindow *window, int *width, int *height) {
  static const size_texts texts = {
      "Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n",
      "Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n",
      "OnInit(), got screen/display size of %d, %d.\n"};
  return measure(window, width, height, texts);
}

int get_screen_extent(wxWindow *window, int *width, int *height) {
#ifdef __WXGTK3__
  GtkWidget *widget = window ? window->GetHandle() : nullptr;
  int w = 0, h = 0;
  if (!vesk_screen_size(widget ? gtk_widget_get_screen(widget) : gdk_screen_get_default(), &w, &h))
    return 0;
  if (width) *width = w;
  if (height) *height = h;
  return 1;
#else
  (void)window;
  (void)width;
  (void)height;
  return 0;
#endif
}

void center_window_on_parent(wxWindow *parent, wxWindow *window) {
  if (!parent || !window) return;
  const wxPoint p = parent->GetPosition();
  const wxSize ps = parent->GetSize();
  const wxSize ws = window->GetSize();
  int x = p.x + (ps.GetWidth() - ws.GetWidth()) / 2;
  int y = p.y + (ps.GetHeight() - ws.GetHeight()) / 2;
#ifdef __WXGTK3__
  // Wholly on the parent's monitor, also where the parent hangs off it: fluxbox and the X server
  // without a window manager show a window where it asks to be. Before the window first shows,
  // its frame is not known: it is taken as no smaller than the parent's.
  GdkWindow *parent_window = gtk_widget_get_window(parent->GetHandle());
  GdkRectangle monitor{}, frame{};
  if (parent_window && vesk_monitor_of(parent_window, &monitor)) {
    gdk_window_get_frame_extents(parent_window, &frame);
    const wxSize inside = window->GetClientSize();
    const int width = std::max(ws.GetWidth(),
                               inside.GetWidth() + frame.width - gdk_window_get_width(parent_window));
    const int height = std::max(
        ws.GetHeight(), inside.GetHeight() + frame.height - gdk_window_get_height(parent_window));
    vesk_keep_within(monitor, width, height, &x, &y);
  }
#endif
  window->Move(x, y);
  if (window->IsShown()) window->Hide();
  window->Show();
}

void wx_center_window(wxWindow *window) {
  if (!window) return;
  static const size_texts texts = {
      "Error in wx_center_window(), got bogus screen/display xsize of %d.  Setting to 640.\n",
      "Error in wx_center_window(), got bogus screen/display ysize of %d.  Setting to 480.\n",
      "wx_center_window(), got screen/display size of %d, %d.\n"};
  int w = 0;
  int h = 0;
  measure(window, &w, &h, texts);
  const wxSize ws = window->GetSize();
  window->Move((w - ws.GetWidth()) / 2, (h - ws.GetHeight()) / 2);
}
