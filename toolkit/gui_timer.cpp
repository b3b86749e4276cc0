/*
 * Moves timer records between an idle set and two linked lists, pending and running, and advances
 * the running ones on each tick. Starting an idle timer links it into pending; the next tick sorts
 * pending into running, idle or deletion and then walks the running list. Stopping a timer, or
 * freeing one that is linked, only sets a flag that a tick acts on later. That keeps the links
 * intact while callbacks start, stop or free timers.
 */
#include "toolkit/gui_timer.h"

#include "foundation/pointer_container.h"

namespace {

// The three homes of a timer. The set is never destroyed so that owners with static lifetime
// may still free their timers during process exit.
struct timer_lists {
  vesk_void_pointer_container idle;
  vesk_gui_timer *pending = nullptr;  // newest first
  vesk_gui_timer *running = nullptr;
};

timer_lists &lists() {
  static timer_lists *instance = new timer_lists;
  return *instance;
}

// Forces construction before main, as the timers may be created from static initialisers.
const timer_lists &lists_at_load = lists();

void gui_timer_tick(vesk_gui_timer *timer, int ms) {
  // The check precedes the addition, and a start sets elapsed_ms to a full period, so the first
  // tick fires. With period 200 and ticks of 50, calls come at ticks 1, 5 and 9. Subtracting the
  // period instead of zeroing carries any excess into the next one.
  if (timer->elapsed_ms >= timer->period_ms) {
    timer->elapsed_ms -= timer->period_ms;
    timer->fire_count++;
    if (timer->callback) timer->callback(timer->context, timer);
    // fire_count starts at -1, so with repeat_count 3 it reads 0, 1, 2 after the calls and the
    // third one finishes the timer. Testing after the callback respects a restart made inside it,
    // which puts fire_count back to -1.
    if (timer->repeat_count > 0 && timer->repeat_count == timer->fire_count + 1)
      timer->finished = 1;
  }
  timer->elapsed_ms += ms;
}

void restart_counts(vesk_gui_timer *timer, int repeat_count, int forever, int period_ms) {
  timer->repeat_count = repeat_count;
  timer->forever = forever;
  timer->fire_count = -1;
  timer->elapsed_ms = period_ms;
  timer->period_ms = period_ms;
}

}  // namespace

void gui_timer_init(vesk_gui_timer *timer) {
  timer->next = nullptr;
  timer->deleted = 0;
  timer->finished = 1;
  timer->forever = 0;
  timer->fire_count = -1;
  timer->repeat_count = 0;
  timer->elapsed_ms = 0;
  timer->period_ms = 200;
  timer->context = nullptr;
  timer->callback = nullptr;
}

vesk_gui_timer *gui_timer_create() {
  vesk_gui_timer *timer = new vesk_gui_timer;
  gui_timer_init(timer);
  lists().idle.store(timer);
  return timer;
}

void gui_timer_activate(vesk_gui_timer *timer) {
  timer->finished = 0;
  timer_lists &all = lists();
  // Only a timer taken out of the idle set gets linked. One already in a list just loses its
  // finished mark, as linking it twice would corrupt the lists.
  if (all.idle.remove(timer)) {
    timer->next = all.pending;
    all.pending = timer;
  }
}

void gui_timer_start(vesk_gui_timer *timer, int repeat_count, int period_ms) {
  restart_counts(timer, repeat_count, 0, period_ms);
  if (!timer->deleted) gui_timer_activate(timer);
}

void gui_timer_start_forever(vesk_gui_timer *timer, int period_ms) {
  restart_counts(timer, 0, 1, period_ms);
  if (!timer->deleted) gui_timer_activate(timer);
}

void gui_timer_resume(vesk_gui_timer *timer) {
  if (!timer->deleted) gui_timer_activate(timer);
}

void gui_timer_stop(vesk_gui_timer *timer) { timer->finished = 1; }

void gui_timer_free(vesk_gui_timer *timer) {
  if (!timer) return;
  if (lists().idle.remove(timer))
    delete timer;
  else
    timer->deleted = 1;
}

void gui_timer_tick_all(int ms) {
  timer_lists &all = lists();

  // Pending is drained before any callback runs, so an idle timer started by a callback waits
  // there until the next tick.
  while (vesk_gui_timer *timer = all.pending) {
    all.pending = timer->next;
    timer->next = nullptr;
    if (timer->deleted) {
      delete timer;
    } else if (timer->finished) {
      all.idle.store(timer);
    } else {
      timer->next = all.running;
      all.running = timer;
    }
  }

  // link is the address of the pointer leading to the current timer, so unlinking the head and
  // unlinking a later entry are the same assignment.
  vesk_gui_timer **link = &all.running;
  while (vesk_gui_timer *timer = *link) {
    if (timer->deleted) {
      *link = timer->next;
      delete timer;
    } else if (timer->finished) {
      *link = timer->next;
      timer->next = nullptr;
      all.idle.store(timer);
    } else {
      gui_timer_tick(timer, ms);
      // A callback that frees its own timer only marks it, because the timer is not in the idle
      // set; its next field is therefore still readable here.
      link = &timer->next;
    }
  }
}

void gui_timer_get_stats(vesk_gui_timer_stats *stats) {
  if (!stats) return;
  timer_lists &all = lists();
  *stats = {0, 0, 0, all.idle.count()};
  for (int list = 0; list < 2; list++) {
    for (vesk_gui_timer *timer = list == 0 ? all.pending : all.running; timer; timer = timer->next) {
      // Tested first because a freed timer may be finished too, and it must be counted once.
      if (timer->deleted)
        stats->deleted++;
      else if (timer->finished)
        stats->idle++;
      else if (list == 0)
        stats->pending++;
      else
        stats->running++;
    }
  }
}
