#include "toolkit/keyboard/settling_windows.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/gtk_widget_facts.h"
#include "toolkit/keyboard/top_windows.h"

namespace {

void (*on_ready)() = nullptr;
guint settling_source = 0;

// The longest a window may be deciding without a question of its own, or wait to be hidden once
// answered: then its keys go to it rather than wait longer.
constexpr gint64 kLongestDecision = 3 * G_USEC_PER_SEC;
constexpr gint64 kLongestAnswer = 1 * G_USEC_PER_SEC;

// A window that decides or goes somewhere is busy while it shows the busy cursor, asks a question
// of its own, or has a popover closing or still taking in a name.
bool busy(const top_window *w) {
  return vesk_gtk_window_shows_busy_cursor(w->widget) || vesk_top_window_asks_question(w) ||
         vesk_gtk_popover_closing(w->widget) || vesk_gtk_popover_checking_name(w->widget);
}

gboolean watch_settling(gpointer) {
  bool any = false;
  const gint64 now = g_get_monotonic_time();
  for (auto &entry : vesk_top_windows()) {
    top_window *w = entry.second.get();
    if (w->rules.answered && w->rules.shown) {
      if (now - w->settling_since <= kLongestAnswer) {
        any = true;
        continue;
      }
      // It stays shown: its answer was not the end of it after all.
      w->rules.answered = false;
      vesk_settle(w);
    }
    if (!w->rules.deciding) continue;
    if (vesk_top_window_asks_question(w)) w->settling_since = now;
    if (!busy(w) || now - w->settling_since > kLongestDecision)
      vesk_settle(w);
    else
      any = true;
  }
  if (any) return G_SOURCE_CONTINUE;
  settling_source = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace

void vesk_settling_on_ready(void (*ready)()) { on_ready = ready; }

void vesk_settle(top_window *w) {
  w->rules.deciding = false;
  w->settling_since = 0;
  if (w->held.empty()) return;
  w->ready = true;
  if (on_ready) on_ready();
}

void vesk_settling_watch(top_window *w) {
  w->settling_since = g_get_monotonic_time();
  if (!settling_source) settling_source = g_timeout_add(10, &watch_settling, nullptr);
}

void vesk_settle_asked() {
  for (auto &entry : vesk_top_windows()) {
    top_window *w = entry.second.get();
    if (!w->asked) continue;
    w->asked = false;
    if (w->rules.answered || !w->rules.shown || !busy(w)) continue;
    w->rules.deciding = true;
    vesk_settling_watch(w);
  }
}

#endif
