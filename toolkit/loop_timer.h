// The program's tick timer: a periodic timeout source of GLib's main loop, of the program's own,
// whose tick calls one function of its owner's and then makes the toolkit's idle request as a
// toolkit timer does, unless the tick declines it (vesk_wx_tick_needs_no_idle, which calls
// vesk_loop_timer_decline_idle) and no window waits to be deleted. It ticks as a wxTimer would
// (the same kind of source, at the priority and period the toolkit's timers use), but a
// wxTimer's tick costs more each time, fifty times a second for as long as the program runs:
// the toolkit takes the GDK lock around it, reaches the timer through its implementation, asks
// it again whether it runs after the tick, and makes the idle request through the application
// object, which looks up the loop's current source to decline it.
//
// Threads: GUI thread only (the default main context).
#pragma once

#include <glib.h>

class vesk_loop_timer {
 public:
  typedef void (*tick_function)(void *context);
  vesk_loop_timer() = default;
  // Stops the timer: no tick comes after.
  ~vesk_loop_timer();
  vesk_loop_timer(const vesk_loop_timer &) = delete;
  vesk_loop_timer &operator=(const vesk_loop_timer &) = delete;

  // What each tick calls (none until set: the ticks then only make the idle request).
  void set_tick(tick_function function, void *function_context) {
    tick = function;
    context = function_context;
  }
  // Ticks every ms milliseconds from now on, the first ms from now; a running timer starts over
  // with the new period. ms <= 0 starts nothing and leaves the timer as it was (0).
  int start(int ms);
  void stop();
  int is_running() const { return source_id != 0; }
  // The period of the last start.
  int interval() const { return period_ms; }
  // One tick as the loop runs it: the function, then the idle request unless the function
  // declined it. The function may stop, restart or destroy the timer.
  void notify();

 private:
  static gboolean dispatch(gpointer timer);

  guint source_id = 0;
  int period_ms = 0;
  tick_function tick = nullptr;
  void *context = nullptr;
};

// Inside a loop timer's tick: the idle request after it is left out (unless windows wait to be
// deleted, which the idle pass does), and 1. Anywhere else: 0, and nothing changes. A wxTimer's
// handler that runs in a loop nested in the tick (a modal dialog's) declines for the tick; its
// own request is then made, an idle pass more, never one less than asked for.
int vesk_loop_timer_decline_idle();
