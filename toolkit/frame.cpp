#include "toolkit/frame.h"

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

void vesk_frame::on_size(wxSizeEvent &event) { notify_of_resize(event); }
