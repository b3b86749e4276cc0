// Software timers for small periodic work on the GUI thread (button flashing, autoscroll, the
// automap animation). They are not operating-system timers: the application object's tick timer
// calls gui_timer_tick_all with its nominal interval and every running timer advances by that
// amount, calling its callback at most once per tick.
//
// Threads: GUI thread only; nothing here takes a lock.
// Ownership: gui_timer_create hands out a heap record that the caller keeps and gives back with
// gui_timer_free. A timer freed while it sits in the pending or running list is only marked; the
// next tick deletes it, so freeing from inside any callback (its own included) is safe.
#pragma once

struct vesk_gui_timer;

typedef void (*vesk_gui_timer_callback)(void *context, vesk_gui_timer *timer);

struct vesk_gui_timer {
  vesk_gui_timer *next;  // link in the pending or the running list
  int deleted;           // freed by its owner while still in a list
  int finished;          // not running: never started, stopped, or done with its calls
  int forever;           // 1 after gui_timer_start_forever
  int fire_count;        // calls made since the last start, minus one (-1 after a start)
  int repeat_count;      // calls to make; 0 means no limit
  int elapsed_ms;        // time accumulated towards the next call
  int period_ms;         // time between calls
  void *context;         // handed to the callback
  vesk_gui_timer_callback callback;  // may be null: the timer then only counts
};

struct vesk_gui_timer_stats {
  int deleted;  // freed timers still waiting in the lists
  int pending;  // started since the last tick
  int running;  // advanced by the tick
  int idle;     // the idle set plus finished timers still in the lists
};

// A new idle timer: finished, period 200 ms, no context and no callback. The caller sets
// context and callback directly.
vesk_gui_timer *gui_timer_create();
// The same initial values on a record in place; the record is not stored anywhere.
void gui_timer_init(vesk_gui_timer *timer);
// Makes repeat_count calls (0: until stopped), the first at the first tick after the start and
// then each time period_ms has accumulated. Restarting a running timer only resets its counts.
void gui_timer_start(vesk_gui_timer *timer, int repeat_count, int period_ms);
void gui_timer_start_forever(vesk_gui_timer *timer, int period_ms);
// Marks the timer running; an idle one moves to the pending list.
void gui_timer_activate(vesk_gui_timer *timer);
// Runs on with the current counts (unless freed).
void gui_timer_resume(vesk_gui_timer *timer);
// No further call is made; the next tick returns the timer to the idle set.
void gui_timer_stop(vesk_gui_timer *timer);
// Deletes an idle timer at once, otherwise marks it for the next tick.
void gui_timer_free(vesk_gui_timer *timer);
// Advances every timer by ms: pending timers join the running list, marked ones leave it.
void gui_timer_tick_all(int ms);
void gui_timer_get_stats(vesk_gui_timer_stats *stats);
