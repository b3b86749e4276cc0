#include "panels/automap/automap_frame.h"

#include "panels/automap/automap_host.h"
#include "toolkit/keyboard/keyboard_home.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

wxBEGIN_EVENT_TABLE(vesk_automap_frame, vesk_frame)
  EVT_CLOSE(vesk_automap_frame::on_close)
wxEND_EVENT_TABLE()

vesk_automap_frame::vesk_automap_frame(wxWindow *parent, wxWindowID id, const wxString &title)
    : vesk_frame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxFRAME_TOOL_WINDOW |
                     wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN) {
  SetBackgroundColour(*wxBLACK);
  // The map is walked with the mouse and takes no keys: what the player types after a click into
  // it, or a drag of it, goes to the command line.
  vesk_keyboard_output_only(this);
}

void vesk_automap_frame::on_close(wxCloseEvent &event) {
  if (event.CanVeto()) {
    // The main window owns the frame until the process ends: hide, never destroy.
    event.Veto();
    Hide();
    vesk_automap_get_host().automap_window_closed();
    return;
  }
  event.Skip();
}

void vesk_automap_frame::set_inside_size(int width, int height) {
  SetClientSize(width, height);
#ifdef __WXGTK3__
  // GTK hints a window of fixed size at the size it asks of its inside, which it reckons from
  // what it knows of the map: at the first map of the frame that can be a width of 1.
  gtk_widget_set_size_request(GetHandle(), width, height);
#endif
}
