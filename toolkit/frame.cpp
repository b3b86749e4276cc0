#include "toolkit/frame.h"

#include <wx/region.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>

#include "toolkit/embedded_window.h"

#include "toolkit/wx_app.h"

#ifdef __WXGTK3__
namespace {

// A window manager keeps a frame at least as big as its contents need; without one (or with one
// that ignores the size hints) the X server may give the frame any size, and GTK lays the frame's
// contents out in it before it asks for its least size again: a menu bar wider than the frame is
// then handed a negative size, which GTK reports as a critical error. Such a size is refused here,
// before GTK sees it, and the frame asks for the least size that holds its contents.
gboolean refuse_size_below_contents(GtkWidget *widget, GdkEventConfigure *event, gpointer) {
  GtkRequisition least{0, 0};
  gtk_widget_get_preferred_size(widget, &least, nullptr);
  if (event->width >= least.width && event->height >= least.height) return FALSE;
  if (GdkWindow *window = gtk_widget_get_window(widget))
    gdk_window_resize(window, std::max(event->width, least.width),
                      std::max(event->height, least.height));
  return TRUE;
}

}  // namespace
#endif

wxBEGIN_EVENT_TABLE(vesk_frame, wxFrame)
  EVT_SIZE(vesk_frame::on_size)
wxEND_EVENT_TABLE()

vesk_frame::vesk_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                       const wxPoint &position, const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style) {
  SetName(wxString("vesk frame ") + title);
  if (const wxIconBundle *icons = vesk_wx_get_app_icons()) SetIcons(*icons);
#ifdef __WXGTK3__
  // Runs before GTK's own handling of the new size, which it can keep from GTK.
  if (GtkWidget *widget = GetHandle())
    g_signal_connect(widget, "configure-event", G_CALLBACK(refuse_size_below_contents), nullptr);
#endif
}

void vesk_frame::paint_hook(wxDC &) {}

int vesk_frame::paint_region_covered_by_panels() const {
#ifdef __WXGTK3__
  // The exact region from the platform's drawing context: the frame's own update region is
  // only the bounding box of what changed.
  cairo_t *cairo = GTKPaintContext();
  if (!cairo) return 0;
  cairo_rectangle_list_t *clip = cairo_copy_clip_rectangle_list(cairo);
  wxRegion rest;
  const bool exact = clip->status == CAIRO_STATUS_SUCCESS;
  if (exact)
    for (int i = 0; i < clip->num_rectangles; i++) {
      const cairo_rectangle_t &r = clip->rectangles[i];
      rest.Union(wxRect(int(r.x), int(r.y), int(r.width), int(r.height)));
    }
  cairo_rectangle_list_destroy(clip);
  if (!exact) return 0;
  for (wxWindow *child : GetChildren()) {
    if (rest.IsEmpty()) break;
    const auto *panel = dynamic_cast<const vesk_embedded_window *>(child);
    if (panel && panel->IsShown() && panel->paints_opaquely()) rest.Subtract(panel->GetRect());
  }
  return rest.IsEmpty();
#else
  return 0;
#endif
}

void vesk_frame::on_size(wxSizeEvent &event) { notify_of_resize(event); }
