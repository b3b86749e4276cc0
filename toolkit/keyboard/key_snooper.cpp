#include "toolkit/keyboard/key_snooper.h"

#include <wx/defs.h>

#include <algorithm>
#include <vector>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "foundation/library_notify.h"
#include "toolkit/keyboard/gtk_widget_facts.h"
#include "toolkit/keyboard/key_record.h"
#include "toolkit/keyboard/settling_windows.h"
#include "toolkit/keyboard/top_windows.h"

namespace {

// The copies of events this file is sending on itself, already routed.
std::vector<const GdkEvent *> in_flight;

// The last key event delivered to a window, and where it was typed, for the window's controls to
// ask (vesk_keyboard_origin).
delivered_input last_routed;
input_origin last_routed_origin;

guint release_source = 0;

key_window *home_rules() { return vesk_top_window_rules(vesk_top_windows_home()); }

// The rules of the top-level window of the event's widget.
key_window *rules_of_event(const GdkEvent *event) {
  return vesk_top_window_rules(
      GTK_WIDGET(vesk_toplevel_of(gtk_get_event_widget(const_cast<GdkEvent *>(event)))));
}

// Sends a copy of the event to the window, where its route took it: to is its top-level widget,
// or null for where it was sent. The copy passes the snooper unrouted.
void send_copy(const GdkEvent *event, GtkWidget *to) {
  GdkEvent *copy = gdk_event_copy(event);
  if (to) {
    if (GdkWindow *window = gtk_widget_get_window(to)) {
      if (copy->key.window) g_object_unref(copy->key.window);
      copy->key.window = GDK_WINDOW(g_object_ref(window));
    }
  }
  in_flight.push_back(copy);
  gtk_main_do_event(copy);
  in_flight.pop_back();
  gdk_event_free(copy);
}

// Whether the key answers a window from the keyboard: Return or Enter (the default's activation).
bool answering_key(guint keyval) {
  return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// Whether the X server sent the event to the window whose rules these are, or to one that is
// still there for the keyboard (GTK delivers it to the grab's holder all the same).
bool sent_to_window_of(const GdkEvent *event, const key_window *rules) {
  const key_window *own = rules_of_event(event);
  return !own || own == rules || (own->shown && !own->answered && !own->destroyed);
}

// Routes the key event and carries the route out. target is the window GTK would deliver it to;
// in_snooper: GTK delivers it itself when it goes there unchanged (the answer is then 0), where
// otherwise this sends it on or keeps it (1). A kept event is copied.
int carry(const GdkEvent *event, key_window *target, bool in_snooper) {
  vesk_held_presses &record = vesk_key_record();
  const GdkEventKey *key = &event->key;
  key_event e;
  e.press = event->type == GDK_KEY_PRESS;
  e.modifier = key->is_modifier;
  e.target = target;
  e.down = record.down(key->hardware_keycode);
  e.before_press = !e.press && e.down && gint32(key->time - e.down->time) < 0;
  input_origin origin;
  if (e.press && !e.modifier) {
    origin = record.take(event);
    if (origin.paste) e.typed_edge = origin.edge;
  }
  // Return typed for a popover still taking in the name typed answers once it has: the window
  // decides meanwhile, and keeps this key and those after it. (Keys kept already are sent on
  // as they come: the window has decided, or waited its longest.)
  if (in_snooper && e.press && !e.modifier && (!e.down || e.down->repeats_over) &&
      answering_key(key->keyval)) {
    key_window *to = press_window_now(target, home_rules());
    top_window *w = to && !to->deciding ? vesk_top_window_of(to) : nullptr;
    if (w && vesk_gtk_popover_checking_name(w->widget)) {
      w->rules.deciding = true;
      vesk_settling_watch(w);
    }
  }
  const key_route route = route_key(e, home_rules());
  if (route.action == key_route::HOLD) {
    if (top_window *holder = vesk_top_window_of(route.window)) {
      holder->held.push_back(gdk_event_copy(event));
      return 1;
    }
  }
  if (route.action == key_route::DROP) {
    if (!e.press && !e.before_press) record.released(key->hardware_keycode);
    if (debug_level > 1)
      debug_printf(route.stopped_repeat
                       ? "vesk_keyboard - a held key's repeat stopped: its window's keys changed "
                         "since it went down.\n"
                       : "vesk_keyboard - a key went nowhere: its window has gone.\n");
    return 1;
  }
  if (!e.modifier) {
    if (!e.press)
      record.released(key->hardware_keycode);
    else if (!e.down || e.down->repeats_over)
      record.pressed(key->hardware_keycode, route.window, route.edge, key->time);
    else if (debug_level > 1)
      debug_printf("vesk_keyboard - a held key repeats.\n");
  }
  if (route.window) {
    delivered_input_of(event, &last_routed);
    last_routed_origin = origin.paste ? origin : input_origin();
    if (!origin.paste) {
      last_routed_origin.side.prompt = route.window->side;
      last_routed_origin.edge = route.edge;
    }
  }
  const bool pressed_anew = e.press && (!e.down || e.down->repeats_over);
  if (pressed_anew && !e.modifier && answering_key(key->keyval)) {
    if (top_window *answered = vesk_top_window_of(route.window))
      vesk_gtk_chooser_take_in_typed_name(answered->widget);
  }
  // Sent on where GTK would send it, or a copy to the window of its route. (An event kept back
  // is sent to that window whatever window the X server had sent it to: that one may be gone.
  // So is one the X server sent to a window that has hidden or answered since, which GTK would
  // hand to the window holding the grab, addressed still to the other: the chooser whose
  // question it was for let an Escape so addressed pass unheeded.)
  if (in_snooper && (!route.window || (route.window == target && sent_to_window_of(event, target))))
    return 0;
  top_window *to = vesk_top_window_of(route.window);
  send_copy(event, to ? to->widget : nullptr);
  return 1;
}

// Routes again the events kept for windows that have settled, in their order. Each window is
// looked up anew after each event: one sent on may close it (its kept events then pass to the
// window it belonged to).
void release_ready() {
  for (;;) {
    GtkWidget *widget = nullptr;
    for (auto &entry : vesk_top_windows())
      if (entry.second->ready) widget = entry.first;
    if (!widget) return;
    vesk_top_window_find(widget)->ready = false;
    for (top_window *w = vesk_top_window_find(widget); w && !w->held.empty();
         w = vesk_top_window_find(widget)) {
      GdkEvent *event = w->held.front();
      w->held.pop_front();
      const size_t left = w->held.size();
      carry(event, &w->rules, false);
      gdk_event_free(event);
      // One sent on may have asked the window for its answer (a kept Return): what was kept after
      // it waits for that answer, as a key typed after it would.
      vesk_settle_asked();
      // Kept again by the same window: it has not settled after all.
      w = vesk_top_window_find(widget);
      if (w && w->held.size() > left) {
        std::rotate(w->held.begin(), w->held.end() - 1, w->held.end());
        break;
      }
    }
  }
}

gboolean release_later(gpointer) {
  release_source = 0;
  release_ready();
  return G_SOURCE_REMOVE;
}

// A window with keys kept has settled: they are routed again before the next key.
void schedule_release() {
  if (!release_source)
    release_source = g_idle_add_full(G_PRIORITY_DEFAULT, &release_later, nullptr, nullptr);
}

// Every key event of the program passes here before GTK delivers it; grab_widget is the widget
// GTK will deliver it to.
gint snoop_key(GtkWidget *grab_widget, GdkEventKey *event, gpointer) {
  const GdkEvent *as_event = reinterpret_cast<const GdkEvent *>(event);
  if (std::find(in_flight.begin(), in_flight.end(), as_event) != in_flight.end()) return FALSE;
  // What waited for a window that has settled goes first, in its order.
  release_ready();
  vesk_settle_asked();
  // In the X server's order, before any is kept back: a key going down ends the repeats of those
  // before it.
  if (event->type == GDK_KEY_PRESS && !event->is_modifier)
    vesk_key_record().went_down(event->hardware_keycode);
  GtkWidget *to =
      grab_widget ? grab_widget : gtk_get_event_widget(const_cast<GdkEvent *>(as_event));
  return carry(as_event, vesk_top_window_rules(GTK_WIDGET(vesk_toplevel_of(to))), true) ? TRUE
                                                                                        : FALSE;
}

}  // namespace

void vesk_key_snooper_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  vesk_settling_on_ready(&schedule_release);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The one place GTK shows every key event before it delivers it, also one for a window that no
  // longer shows (which GTK itself would drop unseen), with the widget it goes to. GDK's event
  // handler is no such place: the GUI library puts in its own while it yields.
  gtk_key_snooper_install(&snoop_key, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

int vesk_key_snooper_routed_origin(const GdkEvent *event, input_origin *origin) {
  delivered_input key;
  if (!delivered_input_of(event, &key) || !(key == last_routed)) return 0;
  *origin = last_routed_origin;
  return 1;
}

#else
void vesk_key_snooper_install() {}
int vesk_key_snooper_routed_origin(const GdkEvent *, input_origin *) { return 0; }
#endif
