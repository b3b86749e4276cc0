// The attention flash shared by buttons and panels: a GUI timer that calls its callback 20 times,
// 200 ms apart, the first call on the next tick of the GUI timers. Each flash command starts a
// further, independent timer; the callback frees it on its last call.
//
// A flash timer must never outlive what it flashes, or its next call reaches a destroyed
// window. Owners therefore start their flashes through a vesk_flash_timers member: its
// destructor frees every timer still running, and the callback's last call hands the timer back
// with release instead of gui_timer_free. GUI thread only.
#pragma once

#include <vector>

#include "toolkit/gui_timer.h"

constexpr int VESK_FLASH_CALLS = 20;
constexpr int VESK_FLASH_PERIOD_MS = 200;

// A new timer with the callback and context, started for 20 calls at 200 ms. The caller owns it.
vesk_gui_timer *create_flash_timer(vesk_gui_timer_callback callback, void *context);
// 1 on the timer's 1st, 3rd, 5th ... call (even fire count), else 0.
int flash_timer_even_tick(const vesk_gui_timer *timer);
// 1 when this call is the timer's last one (a positive repeat count reached).
int flash_timer_last_tick(const vesk_gui_timer *timer);

class vesk_flash_timers {
 public:
  vesk_flash_timers() = default;
  vesk_flash_timers(const vesk_flash_timers &) = delete;
  vesk_flash_timers &operator=(const vesk_flash_timers &) = delete;
  // Frees every timer still held, so none calls its owner again.
  ~vesk_flash_timers();

  // create_flash_timer, remembered until release or destruction.
  vesk_gui_timer *start(vesk_gui_timer_callback callback, void *context);
  // Forgets the timer and frees it; safe from inside its own callback. Unknown timers are
  // ignored.
  void release(vesk_gui_timer *timer);
  // One call of a frame flash, for owners that draw their frame from a flash state: 1 (white)
  // and 2 (black) by turns, and 0 on the last call, which also releases the timer.
  int next_frame_state(vesk_gui_timer *timer);
  int count() const { return static_cast<int>(timers.size()); }

 private:
  std::vector<vesk_gui_timer *> timers;
};
