#include "toolkit/loop_timer.h"

#include <wx/app.h>

namespace {

// Loop timer ticks now running (more than one in loops nested in a tick), and whether the
// innermost has declined the idle request.
int ticks_running = 0;
int idle_declined = 0;

}  // namespace

int vesk_loop_timer_decline_idle() {
  if (ticks_running == 0) return 0;
  idle_declined = 1;
  return 1;
}

vesk_loop_timer::~vesk_loop_timer() { stop(); }

int vesk_loop_timer::start(int ms) {
  if (ms <= 0) return 0;
  stop();
  period_ms = ms;
  // The priority of the toolkit's own timers (g_timeout_add's), so that the tick keeps its place
  // among the loop's sources.
  source_id =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), dispatch, this, nullptr);
  return 1;
}

void vesk_loop_timer::stop() {
  if (!source_id) return;
  g_source_remove(source_id);
  source_id = 0;
}

void vesk_loop_timer::notify() {
  const int outer_declined = idle_declined;
  ticks_running++;
  idle_declined = 0;
  // Nothing of the timer's is read after the function: it may have destroyed the timer.
  if (tick) tick(context);
  const int declined = idle_declined;
  ticks_running--;
  idle_declined = outer_declined;
  if (!declined || !wxPendingDelete.IsEmpty()) wxWakeUpIdle();
}

gboolean vesk_loop_timer::dispatch(gpointer timer) {
  static_cast<vesk_loop_timer *>(timer)->notify();
  // A timer stopped, restarted or destroyed by its tick has removed this source already; the
  // loop then drops it whatever is returned here.
  return G_SOURCE_CONTINUE;
}
