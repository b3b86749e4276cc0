/*
 * Starts flash timers and turns each timer's fire count into a frame state. The count is still 0
 * during the first call, so 20 calls run from 0 to 19.
 */
#include "toolkit/flash_timer.h"

#include <algorithm>

vesk_gui_timer *create_flash_timer(vesk_gui_timer_callback callback, void *context) {
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = context;
  timer->callback = callback;
  gui_timer_start(timer, VESK_FLASH_CALLS, VESK_FLASH_PERIOD_MS);
  return timer;
}

int flash_timer_even_tick(const vesk_gui_timer *timer) { return (timer->fire_count % 2) == 0 ? 1 : 0; }

int flash_timer_last_tick(const vesk_gui_timer *timer) {
  return timer->repeat_count > 0 && timer->fire_count + 1 == timer->repeat_count ? 1 : 0;
}

vesk_flash_timers::~vesk_flash_timers() {
  for (vesk_gui_timer *timer : timers) gui_timer_free(timer);
}

vesk_gui_timer *vesk_flash_timers::start(vesk_gui_timer_callback callback, void *context) {
  vesk_gui_timer *timer = create_flash_timer(callback, context);
  timers.push_back(timer);
  return timer;
}

void vesk_flash_timers::release(vesk_gui_timer *timer) {
  auto it = std::find(timers.begin(), timers.end(), timer);
  if (it == timers.end()) return;
  // Erased before the free, so the destructor cannot free it a second time.
  timers.erase(it);
  gui_timer_free(timer);
}

int vesk_flash_timers::next_frame_state(vesk_gui_timer *timer) {
  // Tested first: count 19 is odd and would give 2, leaving a black frame after the flash ends.
  if (flash_timer_last_tick(timer)) {
    release(timer);
    return 0;
  }
  return flash_timer_even_tick(timer) ? 1 : 2;
}
