// A themed button that can flash a one-pixel frame around itself to catch the player's eye:
// white and black in turn for 19 calls of a flash timer, then no frame. Every start_flashing
// adds a further independent sequence. The button frees its running flash timers when it is
// destroyed. Base of the command buttons, direction pad, hint and popup buttons.
#pragma once

#include "toolkit/button.h"
#include "toolkit/flash_timer.h"

class newbie_flashable_button : public vesk_button {
 public:
  enum { FLASH_NONE = 0, FLASH_WHITE = 1, FLASH_BLACK = 2 };

  newbie_flashable_button(wxWindow *parent, wxWindowID id);

  void start_flashing();
  void render(vesk_bitmap &backing) override;
  int get_flash_state() const { return flash_state; }
  // Flash sequences still running.
  int running_flashes() const { return flash_timers.count(); }

 protected:
  int flash_state = FLASH_NONE;

 private:
  static void flash_callback(void *context, vesk_gui_timer *timer);

  vesk_flash_timers flash_timers;
};
