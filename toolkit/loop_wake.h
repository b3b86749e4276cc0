// A wake of the program's main loop between its ticks: when input comes on a watched descriptor
// (a connection's), or at the loop's next turn when asked (output queued for a connection), the
// loop calls one function of its owner's. A source of GLib's main loop of its own, at the
// priority of the program's tick: the function runs from the loop, never from inside the call
// that asked for it.
//
// Bounded by its owner: input wakes only while armed, and each wake disarms it (its descriptors
// are then not polled at all, so one that stays readable, hung up or failed costs nothing until
// the owner arms it again). The owner arms it when it wants the next input at once (after a
// quiet spell) and leaves it disarmed while input streams in and its tick takes it.
//
// Threads: GUI thread only (the default main context).
#pragma once

#include <glib.h>

#include <vector>

class vesk_loop_wake {
 public:
  typedef void (*wake_function)(void *context);
  vesk_loop_wake();
  // No wake comes after.
  ~vesk_loop_wake();
  vesk_loop_wake(const vesk_loop_wake &) = delete;
  vesk_loop_wake &operator=(const vesk_loop_wake &) = delete;

  // What each wake calls (none until set: the wakes then do nothing).
  void set_wake(wake_function function, void *function_context) {
    wake = function;
    context = function_context;
  }
  // The descriptors whose input wakes the loop while armed (replacing the last set).
  void watch(const std::vector<int> &descriptors);
  // Input on a watched descriptor wakes the loop (once: the wake disarms it), or no longer.
  void arm(int armed);
  int is_armed() const { return armed_; }
  // The loop wakes at its next turn (once, however often asked before it does).
  void wake_soon();
  // A wake asked for with wake_soon is no longer wanted (input still wakes while armed).
  void forget_wake();
  int wake_asked() const;
  // Wakes so far (for checks).
  long wakes() const { return wake_count; }

 private:
  static gboolean dispatch(GSource *source, GSourceFunc, gpointer);
  void poll_descriptors(int poll);

  GSource *source = nullptr;
  std::vector<int> descriptors;
  // The tags of the descriptors the source polls (empty while disarmed).
  std::vector<gpointer> polled;
  int armed_ = 0;
  long wake_count = 0;
  wake_function wake = nullptr;
  void *context = nullptr;
};
