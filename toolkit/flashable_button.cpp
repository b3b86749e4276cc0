/*
 * Draws a flash frame from one state shared by all running sequences: the latest timer call sets
 * it, and one sequence ending clears it until another's next call.
 */
#include "toolkit/flashable_button.h"

newbie_flashable_button::newbie_flashable_button(wxWindow *parent, wxWindowID id)
    : vesk_button(parent, id) {}

void newbie_flashable_button::start_flashing() { flash_timers.start(flash_callback, this); }

void newbie_flashable_button::render(vesk_bitmap &backing) {
  // Base first, so the frame lies on top.
  vesk_button::render(backing);
  if (flash_state == FLASH_WHITE)
    backing.DrawBorder(vesk_color_white);
  else if (flash_state == FLASH_BLACK)
    backing.DrawBorder(vesk_color_black);
}

void newbie_flashable_button::flash_callback(void *context, vesk_gui_timer *timer) {
  auto *button = static_cast<newbie_flashable_button *>(context);
  button->flash_state = button->flash_timers.next_frame_state(timer);
  button->refresh();
}
