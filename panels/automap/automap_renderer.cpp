/*
 * Connects the automap state to a window: the state's hooks end in a bitmap, a redraw request or a
 * call to the host, and mouse events go back through the state's hit test to become commands.
 * Painting the lattice is kept apart from showing it, so an animation frame only composes the view
 * from the finished map bitmap.
 */
#include "panels/automap/automap_renderer.h"

#include "panels/automap/automap_host.h"
#include "panels/automap/automap_painter.h"
#include "panels/automap/automap_view.h"
#include "toolkit/global_fonts.h"

wxBEGIN_EVENT_TABLE(vesk_automap_renderer, vesk_embedded_window)
  EVT_MOUSE_EVENTS(vesk_automap_renderer::on_mouse)
  EVT_SET_FOCUS(vesk_automap_renderer::on_set_focus)
wxEND_EVENT_TABLE()

vesk_automap_renderer::vesk_automap_renderer(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE, name),
      vesk_automap_state(vesk_automap_get_host().stored_scale()) {
  rebuild_map_bitmap();
}

vesk_automap_renderer::~vesk_automap_renderer() = default;

void vesk_automap_renderer::rebuild_map_bitmap() {
  vesk_automap_get_host().store_scale(scale);
  // Frees the old bitmap first, so that two large ones never exist together. The extra pixel is
  // needed because cells start at pixel 1: the last one ends at pixel map_size.
  map_bitmap.reset();
  map_bitmap = std::make_unique<vesk_bitmap>(map_size + 1, map_size + 1);
  map_bitmap->Clear(vesk_color_black);
}

void vesk_automap_renderer::repaint_map() {
  if (vesk_automap_get_host().logged_in())
    automap_paint_map(*map_bitmap, cells, scale);
  else
    map_bitmap->Clear(vesk_color_black);
  // The base version marks the animation as begun and tells the driver, so it runs after the new
  // picture is complete.
  vesk_automap_state::repaint_map();
}

void vesk_automap_renderer::refresh_view() { refresh(); }

void vesk_automap_renderer::play_wall_bump() { vesk_automap_get_host().play_wall_bump(); }

void vesk_automap_renderer::animation_started() {
  if (driver_started) driver_started(driver_context);
}

void vesk_automap_renderer::render(vesk_bitmap &backing) {
  automap_compose_view(backing, *map_bitmap, *this, vesk_automap_get_host().logged_in() != 0,
                       &get_button_font());
}

void vesk_automap_renderer::on_mouse(wxMouseEvent &event) {
  vesk_automap_host &host = vesk_automap_get_host();
  if (!host.logged_in()) return;
  const int code = hit_test(event.GetX(), event.GetY());
  if (event.Entering() || event.Leaving()) {
    mouse_inside = event.Entering() ? 1 : 0;
    hover_code = code;
    refresh();
    return;
  }
  if (event.LeftDown()) {
    if (const char *command = automap_command_for_code(code)) host.submit_command(command);
  }
  // Redraws on a change of direction, not on each pointer movement.
  if (code != hover_code) {
    hover_code = code;
    refresh();
  }
}

void vesk_automap_renderer::on_set_focus(wxFocusEvent &event) {
  if (!vesk_automap_get_host().transfer_focus(this)) event.Skip();
}
