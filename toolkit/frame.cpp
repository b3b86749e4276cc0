#include "toolkit/frame.h"

#include <wx/region.h>

#ifdef __WXGTK3__
#include <cairo.h>
#endif

#include "toolkit/embedded_window.h"

#include "toolkit/wx_app.h"

wxBEGIN_EVENT_TABLE(vesk_frame, wxFrame)
  EVT_SIZE(vesk_frame::on_size)
wxEND_EVENT_TABLE()

vesk_frame::vesk_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                       const wxPoint &position, const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style) {
  SetName(wxString("vesk frame ") + title);
  if (const wxIconBundle *icons = vesk_wx_get_app_icons()) SetIcons(*icons);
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
