/*
 * Runs the edge flash and passes focus on for the panels built on it. start_flashing registers
 * flash_callback with this panel; each timer call stores the next flash_state and requests a
 * repaint, and draw_edges, called from the derived panel's drawing, turns that state into colours.
 */
#include "panels/status_display_base.h"

#include "panels/panel_services.h"

wxBEGIN_EVENT_TABLE(vesk_status_display_base, vesk_embedded_window)
  EVT_SET_FOCUS(vesk_status_display_base::on_set_focus)
wxEND_EVENT_TABLE()

vesk_status_display_base::vesk_status_display_base(wxWindow *parent, wxWindowID id,
                                                   const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), 0, name) {}

void vesk_status_display_base::button_font_changed() {
  redraw_all();
  refresh();
}

void vesk_status_display_base::button_theme_changed() { refresh(); }

void vesk_status_display_base::start_flashing() { flashes.start(flash_callback, this); }

void vesk_status_display_base::flash_callback(void *context, vesk_gui_timer *timer) {
  // context is the base pointer given to start_flashing, so the cast restores exactly that type.
  auto *panel = static_cast<vesk_status_display_base *>(context);
  panel->flash_state = panel->flashes.next_frame_state(timer);
  panel->refresh();
}

void vesk_status_display_base::draw_edges(vesk_bitmap &bitmap) {
  // The | 1 adds the top edge while flashing: flags of 8 (left) flash as 9, left and top.
  if (flash_state == 1)
    bitmap.DrawEdges(edge_flags | 1, &vesk_color_white, nullptr);
  else if (flash_state == 2)
    bitmap.DrawEdges(edge_flags | 1, &vesk_color_black, nullptr);
  else
    bitmap.DrawEdges(edge_flags, nullptr, nullptr);
}

void vesk_status_display_base::on_set_focus(wxFocusEvent &event) {
  // When the service returns zero, Skip lets wx carry on with its own focus handling.
  if (!panel_services().transfer_focus_main(this)) event.Skip();
}
