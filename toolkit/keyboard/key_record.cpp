/*
 * Binds the general press record to the running program: one static instance resolves an event's
 * origin through the same press_window_now that route_key uses, so origin and route agree on the
 * window.
 */
#include "toolkit/keyboard/key_record.h"

#include <wx/event.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/keyboard/top_windows.h"
#include "toolkit/keyboard/x_keyboard_focus.h"
#endif

namespace {

int (*key_state_for_tests)(unsigned key) = nullptr;

#ifdef __WXGTK3__
// The record, which asks the windows where an event typed now goes.
class key_record : public vesk_held_presses {
 protected:
  input_origin origin_now(const GdkEvent *event) override {
    input_origin now;
    GtkWindow *top = vesk_toplevel_of(gtk_get_event_widget(const_cast<GdkEvent *>(event)));
    key_window *to = press_window_now(vesk_top_window_rules(GTK_WIDGET(top)),
                                      vesk_top_window_rules(vesk_top_windows_home()));
    // With no window to take the press, the origin stays at its defaults: side 0, edge 0.
    if (to) {
      now.side.prompt = to->side;
      now.edge = to->edges;
    }
    return now;
  }
};
#else
class key_record : public vesk_held_presses {
 protected:
  input_origin origin_now(const GdkEvent *) override { return input_origin(); }
};
#endif

key_record record;

}  // namespace

vesk_held_presses &vesk_key_record() { return record; }

void vesk_key_record_keep_keys_down_now() {
  if (key_state_for_tests) {
    record.keep_only([](unsigned key) { return key_state_for_tests(key) != 0; });
    return;
  }
#ifdef __WXGTK3__
  char keys[32] = {};
  // Without an answer from the X server the record stays as it was, rather than losing every key.
  if (!vesk_x_keys_down(keys)) return;
  // One bit per key code: key 38 is bit 6 of byte 4. Codes above 255 lie outside the 32 bytes, so
  // they are kept unread.
  record.keep_only([&](unsigned key) { return key > 255 || (keys[key / 8] & (1 << (key % 8))); });
#endif
}

void vesk_keyboard_key_spent(const wxKeyEvent &event) {
#ifdef __WXGTK3__
  // Under GTK the raw flags carry the hardware key code, which is what the record is keyed by.
  record.spend(event.GetRawKeyFlags());
#else
  (void)event;
#endif
}

void vesk_keyboard_key_state_for_tests(int (*is_down)(unsigned key)) {
  key_state_for_tests = is_down;
}
