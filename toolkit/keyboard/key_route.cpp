#include "toolkit/keyboard/key_route.h"

namespace {

// Gone for the keyboard: destroyed, hidden, or its answer taken.
bool gone(const key_window *w) { return w->destroyed || !w->shown || w->answered; }

// Still showing while it takes its answer: what comes for it waits until it has settled.
bool settling(const key_window *w) {
  return !w->destroyed && w->shown && (w->answered || w->deciding);
}

key_route deliver(key_window *window, int edge) {
  key_route route;
  route.window = window;
  route.edge = edge;
  return route;
}

key_route hold(key_window *holder) {
  key_route route;
  route.action = key_route::HOLD;
  route.window = holder;
  return route;
}

key_route drop(int stopped_repeat) {
  key_route route;
  route.action = key_route::DROP;
  route.stopped_repeat = stopped_repeat;
  return route;
}

}  // namespace

key_window *press_window_now(key_window *target, key_window *home) {
  if (!target) return nullptr;
  key_window *home_now = home && !gone(home) ? home : nullptr;
  // An output-only frame uses no keys: what is typed while it holds the keyboard (the player
  // clicked into the map or a popup's text, or the keyboard follows the pointer over it) is
  // typed for the home window's command line.
  if (target->role == key_window::OUTPUT_ONLY) return home_now;
  if (!gone(target)) return target;
  // A window that has gone or answered takes no more keys: one still on its way to it was typed
  // after it went, for where the keyboard goes next: the window it belongs to, while that takes
  // keys (a chooser's question answered, the chooser), else the home window.
  for (key_window *w = target->owner; w; w = w->owner)
    if (!gone(w) && w->role != key_window::OUTPUT_ONLY) return w;
  return home_now;
}

key_route route_key(const key_event &event, key_window *home) {
  key_window *target = event.target;
  // A modifier only changes what the keys around it mean: it goes where a press would, and
  // neither waits nor is kept from anyone.
  if (event.modifier) return deliver(press_window_now(target, home), 0);

  const key_down *down = event.down;
  // A release of an earlier press, kept back until now, has nothing to end: the press the record
  // holds goes on, and its repeats still belong to where it went.
  if (!event.press && down && event.before_press) return drop(0);
  // A press of a key whose repeats are over is the key pressed anew, whatever the record says:
  // its release went where it could not be seen, and taken as a repeat it would go nowhere, or
  // to a window that is gone, and the player's key would be lost.
  if (event.press && down && down->repeats_over) down = nullptr;
  // A window that is taking its answer keeps what comes for it until it has settled: a key typed
  // after the answering key must not change the answer (a file chooser reads the name only once
  // it has looked at the file), and once the answer is taken it belongs to where the keyboard
  // goes next, which the window still holding its grab would otherwise take. (The release of a
  // key whose press it keeps waits behind that press.)
  if (!down && target && settling(target)) return hold(target);
  if (event.press && !down) {
    key_window *to = press_window_now(target, home);
    // Not a window of the program's own watch: GTK's rules.
    if (!to) return deliver(nullptr, 0);
    if (to->deciding) return hold(to);
    return deliver(to, event.typed_edge >= 0 ? event.typed_edge : to->edges);
  }

  // A repeat or a release: it belongs to the window its press went to.
  key_window *w = down ? down->window : nullptr;
  // Its press was never seen (pressed while another program had the keyboard), or went by GTK's
  // own rules: so does this.
  if (!w) return deliver(nullptr, 0);
  // That window has gone, or has given its answer: the key has done there all it was pressed
  // for (held Escape closed a dialog; its repeats would clear the command line).
  if (w->destroyed || w->answered) return drop(0);
  // Whether its answer is taken decides where the key belongs.
  if (w->deciding) return hold(w);
  if (!w->shown) return drop(0);
  // Its release goes to its window: that window saw it go down.
  if (!event.press) return deliver(w, down->edge);
  // A repeat goes on only while nothing has changed since the press: the key has done its work
  // (the Enter of a secret would enter empty secrets, then the line set aside), the keyboard is
  // elsewhere now, or an edge has passed there (a letter held as a prompt ends would type into
  // the line that shows, Backspace held there would erase the line the prompt set aside). It
  // starts again only when pressed again.
  if (down->spent) return drop(1);
  if (press_window_now(target, home) != w) return drop(1);
  const int typed = event.typed_edge >= 0 ? event.typed_edge : w->edges;
  if (typed != down->edge) return drop(1);
  return deliver(w, down->edge);
}
