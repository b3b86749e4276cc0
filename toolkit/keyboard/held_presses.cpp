/*
 * Keeps two records: the keys that are down, with where and when each was pressed, and the presses
 * held back by a paste, in order, each with the origin it had when held. An event is boiled down
 * to a few plain values, so that a held press can be recognised by comparison when it is delivered
 * again; take then gives back its stored origin instead of the present one.
 */
#include "toolkit/keyboard/held_presses.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

const key_down *vesk_held_presses::down(unsigned key) const {
  const auto it = keys_down.find(key);
  return it == keys_down.end() ? nullptr : &it->second;
}

void vesk_held_presses::pressed(unsigned key, key_window *window, int edge, unsigned time) {
  key_down &d = keys_down[key];
  d.time = time;
  d.window = window;
  d.edge = edge;
  d.spent = false;
  d.repeats_over = false;
}

// Only the key that went down last may go on repeating: with A held, pressing B ends A's repeats.
// The key's own record is left alone; pressed is what clears its flag.
void vesk_held_presses::went_down(unsigned key) {
  for (auto &entry : keys_down)
    if (entry.first != key) entry.second.repeats_over = true;
}

void vesk_held_presses::spend(unsigned key) {
  const auto it = keys_down.find(key);
  if (it != keys_down.end()) it->second.spent = true;
}

// The record stays, since the key is still down, but no longer points at a window that is gone.
void vesk_held_presses::window_destroyed(key_window *window, key_window *gone_for_good) {
  for (auto &entry : keys_down)
    if (entry.second.window == window) entry.second.window = gone_for_good;
}

bool delivered_input::operator==(const delivered_input &other) const {
  return type == other.type && time == other.time && code == other.code &&
         hardware == other.hardware && state == other.state;
}

// On 0 for an event of another type, out has still been overwritten with its type and time; on a
// null event it is untouched.
int delivered_input_of(const GdkEvent *event, delivered_input *out) {
#ifdef __WXGTK3__
  if (!event) return 0;
  *out = delivered_input();
  out->type = event->type;
  out->time = gdk_event_get_time(event);
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    out->code = event->key.keyval;
    out->hardware = event->key.hardware_keycode;
    out->state = event->key.state;
    return 1;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    out->code = event->button.button;
    out->state = event->button.state;
    return 1;
  }
#else
  (void)event;
  (void)out;
#endif
  return 0;
}

int vesk_held_presses::press_of(const GdkEvent *event, delivered_input *out) {
#ifdef __WXGTK3__
  return event && event->type != GDK_KEY_RELEASE && delivered_input_of(event, out);
#else
  (void)event;
  (void)out;
  return 0;
#endif
}

void vesk_held_presses::input_held(const GdkEvent *event) {
  held_press held;
  if (!press_of(event, &held.key)) return;
  // Held again by a later paste, a press keeps the side it was typed for.
  for (const held_press &p : presses)
    if (p.key == held.key) return;
  // The origin has to be read now, because a prompt may come or go before the press is delivered.
  held.origin = origin_now(event);
  held.origin.paste = pastes;
  presses.push_back(held);
}

input_origin vesk_held_presses::take(const GdkEvent *event) {
  delivered_input key;
  if (!press_of(event, &key)) return origin_now(event);
  // Held presses are handled in their order, before anything typed after them: those before the
  // one found went elsewhere, and a press not held means that all of them have been handled.
  for (size_t i = 0; i < presses.size(); i++) {
    if (presses[i].key == key) {
      // The match itself stays at the front: with A, B, C held, taking B drops A and leaves B, C,
      // so asking again about B gives the same origin.
      presses.erase(presses.begin(), presses.begin() + long(i));
      return presses.front().origin;
    }
  }
  presses.clear();
  return origin_now(event);
}
