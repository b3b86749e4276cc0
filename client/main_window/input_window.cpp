/*
 * Frames the command line and keeps it fitted inside the border, handing it the focus and the main
 * font. While flashing, a timer callback stores the frame's state and asks for a redraw, and
 * render picks the edge color from that state. The history listing is written through the main
 * window as one message.
 */
#include "client/main_window/input_window.h"

#include <algorithm>
#include <cstdio>

#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "foundation/string_buffer.h"
#include "toolkit/bitmap.h"
#include "toolkit/global_fonts.h"
#include "toolkit/wx_string_ascii.h"

vesk_input_window::vesk_input_window(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), 0, name),
      editor(new wendle_command_line_editor(this, id, name, 100)) {
  editor->SetName(name + " input window");
  // While disconnected the previous-command key offers "connect".
  if (vesk_command_history *history = editor->find_history("disconnected"))
    history->set_entry_utf8(2, "connect");
}

vesk_input_window::~vesk_input_window() = default;  // the editor is a child window

void vesk_input_window::SetFocus() { editor->SetFocus(); }

void vesk_input_window::geometry_changed(bool) {
  int w = 0, h = 0;
  get_backing().GetSize(&w, &h);
  // Leaves 2 pixels at each side and 1 above and below for the frame: a 300 x 24 panel gives a 296
  // x 22 editor. The size never drops below 1.
  editor->SetSize(2, 1, std::max(w - 4, 1), std::max(h - 2, 1));
}

void vesk_input_window::main_font_changed() { editor->set_font(&get_main_font()); }

void vesk_input_window::render(vesk_bitmap &b) {
  b.Clear(vesk_color_black);
  if (flash_state == 1)
    b.DrawEdges(15, &vesk_color_white, nullptr);
  else if (flash_state == 2)
    b.DrawEdges(15, &vesk_color_black, nullptr);
  else
    b.DrawEdges(15, nullptr, nullptr);
}

void vesk_input_window::start_flashing() { flashes.start(flash_callback, this); }

// Static, so the panel arrives as the context given in start_flashing. Nothing is drawn here.
void vesk_input_window::flash_callback(void *context, vesk_gui_timer *timer) {
  auto *panel = static_cast<vesk_input_window *>(context);
  panel->flash_state = panel->flashes.next_frame_state(timer);
  panel->refresh();
}

void vesk_input_window::print_command_history() {
  if (!main_window) return;
  main_window->begin_main_message();
  main_window->add_main_text("\nRecent Command History:");
  if (vesk_command_history *history = editor->get_history()) {
    // Slots 20 down to 2 print as 19 down to 1. An empty slot is skipped along with its number.
    for (int e = 20; e >= 2; e--) {
      const wxString *entry = history->get_entry(e);
      if (!entry) continue;
      char number[100];
      snprintf(number, sizeof number, "\n%2d - ", e - 1);
      main_window->add_main_text(number);
      vesk_fixed_string text;
      wxstring_to_ascii(*entry, text);
      main_window->add_main_text(text.data());
    }
  }
  main_window->add_main_text("\n");
}
