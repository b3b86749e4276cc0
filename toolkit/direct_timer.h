// A periodic timer whose tick calls a function of its owner's straight away, rather than sending
// a timer event through the toolkit's event tables: the program's ticks come every 20 ms for as
// long as it runs, idle or not, and each would cost the dispatch (the event built, the tables
// searched for a handler) fifty times a second. It is a wxTimer in every other way.
//
// Threads: GUI thread only.
#pragma once

#include <wx/timer.h>

class vesk_direct_timer : public wxTimer {
 public:
  typedef void (*tick_function)(void *context);
  vesk_direct_timer() = default;
  vesk_direct_timer(wxEvtHandler *owner, int id) : wxTimer(owner, id) {}
  // What each tick calls (until set, the timer sends its event as any other does).
  void set_tick(tick_function function, void *function_context) {
    tick = function;
    context = function_context;
  }
  void Notify() override {
    if (tick)
      tick(context);
    else
      wxTimer::Notify();
  }

 private:
  tick_function tick = nullptr;
  void *context = nullptr;
};
