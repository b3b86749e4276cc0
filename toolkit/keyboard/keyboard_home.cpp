#include "toolkit/keyboard/keyboard_home.h"

#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#endif

#include "foundation/library_notify.h"
#include "toolkit/keyboard/gtk_widget_facts.h"
#include "toolkit/keyboard/key_route.h"
#include "toolkit/window_manager.h"

namespace {

wxWindow *home = nullptr;
int (*key_state_for_tests)(unsigned key) = nullptr;

#ifdef __WXGTK3__

// A watched top-level window: what the rules know of it, and what GTK's side needs besides.
struct watched {
  key_window rules;
  GtkWidget *widget = nullptr;
  // Made an output-only frame before it was first watched.
  bool output_only = false;
  // Asked for its answer (its response emitted); whether the answer came is seen afterwards.
  bool asked = false;
  // Given the keyboard as it mapped, because no window manager runs.
  bool given_keyboard = false;
  // When it began to settle: to decide, or to wait to be hidden once answered (monotonic
  // microseconds).
  gint64 settling_since = 0;
  // The key events kept back for it while it settles, in their order.
  std::deque<GdkEvent *> held;
  // Its kept events may be routed again.
  bool ready = false;
};

// A window destroyed while keys down still name it.
key_window gone_for_good = [] {
  key_window w;
  w.destroyed = true;
  return w;
}();

// For a control that is in no top-level window yet.
key_window loose;

std::map<GtkWidget *, std::unique_ptr<watched>> windows;
GtkWidget *home_top = nullptr;

// The record, which asks the watch where an event typed now goes.
class key_record : public vesk_held_presses {
 protected:
  input_origin origin_now(const GdkEvent *event) override;
};
key_record record;

// The copies of events this file is sending on itself, already routed.
std::vector<const GdkEvent *> in_flight;

// The last key event delivered to a window, and where it was typed, for the window's controls to
// ask (vesk_keyboard_origin).
struct routed_key {
  int type = 0;
  guint32 time = 0;
  guint keyval = 0;
  guint16 hardware = 0;
  guint state = 0;
  input_origin origin;
};
routed_key last_routed;

guint release_source = 0;
guint settling_source = 0;

bool same_key(const GdkEventKey *event, const routed_key &key) {
  return event->type == key.type && event->time == key.time && event->keyval == key.keyval &&
         event->hardware_keycode == key.hardware && event->state == key.state;
}

GtkWindow *toplevel_of(GtkWidget *widget) {
  GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

watched *find(GtkWidget *top) {
  const auto it = windows.find(top);
  return it == windows.end() ? nullptr : it->second.get();
}

// The watched window whose rules these are, or null.
watched *owner_entry(const key_window *rules) {
  for (auto &entry : windows)
    if (&entry.second->rules == rules) return entry.second.get();
  return nullptr;
}

watched *watch(GtkWindow *window);

// The window it belongs to: the one it is transient for.
key_window *owner_of(GtkWindow *window) {
  GtkWindow *owner = gtk_window_get_transient_for(window);
  watched *w = owner ? watch(owner) : nullptr;
  return w ? &w->rules : nullptr;
}

bool viewable(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  return window && gdk_window_is_viewable(window);
}

void window_destroyed(GtkWidget *widget, gpointer);
void focus_changed(GObject *object, GParamSpec *, gpointer);
void response_given(GtkDialog *dialog, gint, gpointer);

key_window::role_kind role_of(const watched *w) {
  if (w->widget == home_top) return key_window::HOME;
  return w->output_only ? key_window::OUTPUT_ONLY : key_window::TAKES_KEYS;
}

// Watches the top-level window from now on (once).
watched *watch(GtkWindow *window) {
  if (!window) return nullptr;
  GtkWidget *widget = GTK_WIDGET(window);
  if (watched *known = find(widget)) return known;
  auto w = std::make_unique<watched>();
  w->widget = widget;
  w->rules.shown = viewable(widget);
  w->rules.role = role_of(w.get());
  watched *added = w.get();
  windows[widget] = std::move(w);
  added->rules.owner = owner_of(window);
  g_signal_connect(widget, "destroy", G_CALLBACK(&window_destroyed), nullptr);
  g_signal_connect(widget, "notify::has-toplevel-focus", G_CALLBACK(&focus_changed), nullptr);
  if (GTK_IS_DIALOG(widget))
    g_signal_connect_after(widget, "response", G_CALLBACK(&response_given), nullptr);
  return added;
}

key_window *rules_of(GtkWidget *top) {
  watched *w = watch(top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  return w ? &w->rules : nullptr;
}

input_origin key_record::origin_now(const GdkEvent *event) {
  input_origin now;
  key_window *to = press_window_now(
      rules_of(GTK_WIDGET(toplevel_of(gtk_get_event_widget(const_cast<GdkEvent *>(event))))),
      rules_of(home_top));
  if (to) {
    now.side.prompt = to->side;
    now.edge = to->edges;
  }
  return now;
}

// An edge of the window: the keys down there repeat no further.
void pass_edge(watched *w) { w->rules.edges++; }

// The time of the event being handled: the player's act that moves the keyboard.
guint32 event_time() {
  const guint32 time = gtk_get_current_event_time();
  return time ? time : GDK_CURRENT_TIME;
}

#ifdef GDK_WINDOWING_X11
// Gives the X server's keyboard focus to the top-level widget, as of time (the event that caused
// it, or CurrentTime). Nothing while it does not show.
void give_keyboard(GtkWidget *widget, guint32 time) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_is_viewable(window)) return;
  GdkDisplay *display = gdk_window_get_display(window);
  // (An unmap already on its way can still make the window unfit for the focus.)
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// Whether the X server has left the keyboard to no window, or to the root window.
bool keyboard_on_root(GtkWidget *widget) {
  GdkWindow *window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  GdkDisplay *display = gdk_window_get_display(window);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  return focus == None ||
         focus == GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));
}

// Keeps in the record only the keys that the X server says are down now.
void keep_keys_down_now() {
  if (key_state_for_tests) {
    record.keep_only([](unsigned key) { return key_state_for_tests(key) != 0; });
    return;
  }
  GdkDisplay *display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  char keys[32] = {};
  XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
  record.keep_only([&](unsigned key) { return key > 255 || (keys[key / 8] & (1 << (key % 8))); });
}
// The X server's time now: a time it honours for a move of the keyboard, later than any move
// made before (a round trip).
guint32 server_time_now(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return GDK_CURRENT_TIME;
  return gdk_x11_get_server_time(window);
}

// Whether the X window is xid itself or a window around it (a window manager's frame).
bool is_or_frames(Display *x, Window focus, Window xid) {
  for (int depth = 0; xid && depth < 8; depth++) {
    if (xid == focus) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, xid, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    xid = parent;
  }
  return false;
}

bool in_chain(const watched *w, const watched *top);

// Whether the X server has the keyboard with a window of top's chain (top, or a window that
// belongs to it, shown or not), the frame a window manager put around one, or with no client's
// window: none, the root window, or the window manager's own (where some put it when no window
// is to have it).
bool keyboard_with_chain_or_nowhere(const watched *top) {
  GdkWindow *window = gtk_widget_get_window(top->widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  GdkDisplay *display = gdk_window_get_display(window);
  GdkScreen *screen = gdk_window_get_screen(window);
  Display *x = GDK_DISPLAY_XDISPLAY(display);
  Window focus = None;
  int revert = 0;
  gdk_x11_display_error_trap_push(display);
  XGetInputFocus(x, &focus, &revert);
  bool found = focus == None || focus == PointerRoot ||
               focus == GDK_WINDOW_XID(gdk_screen_get_root_window(screen)) ||
               focus == vesk_window_manager_window(screen);
  if (!found) {
    if (GdkWindow *known = gdk_x11_window_lookup_for_display(display, focus)) {
      gpointer data = nullptr;
      gdk_window_get_user_data(gdk_window_get_toplevel(known), &data);
      GtkWidget *widget = data && GTK_IS_WIDGET(data) ? GTK_WIDGET(data) : nullptr;
      const watched *w = widget ? find(gtk_widget_get_toplevel(widget)) : nullptr;
      found = w && in_chain(w, top);
    } else {
      for (const auto &entry : windows) {
        GdkWindow *own = gtk_widget_get_window(entry.first);
        if (own && GDK_IS_X11_WINDOW(own) && in_chain(entry.second.get(), top) &&
            is_or_frames(x, focus, GDK_WINDOW_XID(own))) {
          found = true;
          break;
        }
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found;
}

// Has the X server done what was asked of it: the events it sent before are in the queue.
void round_trip(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (window && GDK_IS_X11_WINDOW(window))
    XSync(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window)), False);
}
#else
void give_keyboard(GtkWidget *, guint32) {}
bool keyboard_on_root(GtkWidget *) { return false; }
guint32 server_time_now(GtkWidget *) { return GDK_CURRENT_TIME; }
bool keyboard_with_chain_or_nowhere(const watched *) { return false; }
void round_trip(GtkWidget *) {}
void keep_keys_down_now() {
  if (key_state_for_tests)
    record.keep_only([](unsigned key) { return key_state_for_tests(key) != 0; });
}
#endif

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

void schedule_release();

// Whether the key answers a window from the keyboard: Return or Enter (the default's activation).
bool answering_key(guint keyval) {
  return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

void watch_settling_of(watched *w);

// Whether the X server sent the event to the window whose rules these are, or to one that is
// still there for the keyboard (GTK delivers it to the grab's holder all the same).
bool sent_to_window_of(const GdkEvent *event, const key_window *rules) {
  const key_window *own =
      rules_of(GTK_WIDGET(toplevel_of(gtk_get_event_widget(const_cast<GdkEvent *>(event)))));
  return !own || own == rules || (own->shown && !own->answered && !own->destroyed);
}

// Routes the key event and carries the route out. target is the window GTK would deliver it to;
// in_snooper: GTK delivers it itself when it goes there unchanged (the answer is then 0), where
// otherwise this sends it on or keeps it (1). A kept event is copied.
int carry(const GdkEvent *event, key_window *target, bool in_snooper) {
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
    key_window *to = press_window_now(target, rules_of(home_top));
    watched *w = to && !to->deciding ? owner_entry(to) : nullptr;
    if (w && vesk_gtk_popover_checking_name(w->widget)) {
      w->rules.deciding = true;
      watch_settling_of(w);
    }
  }
  const key_route route = route_key(e, rules_of(home_top));
  if (route.action == key_route::HOLD) {
    if (watched *holder = owner_entry(route.window)) {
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
    last_routed.type = event->type;
    last_routed.time = key->time;
    last_routed.keyval = key->keyval;
    last_routed.hardware = key->hardware_keycode;
    last_routed.state = key->state;
    last_routed.origin = origin.paste ? origin : input_origin();
    if (!origin.paste) {
      last_routed.origin.side.prompt = route.window->side;
      last_routed.origin.edge = route.edge;
    }
  }
  const bool pressed_anew = e.press && (!e.down || e.down->repeats_over);
  if (pressed_anew && !e.modifier && answering_key(key->keyval)) {
    if (watched *answered = owner_entry(route.window))
      vesk_gtk_chooser_take_in_typed_name(answered->widget);
  }
  // Sent on where GTK would send it, or a copy to the window of its route. (An event kept back
  // is sent to that window whatever window the X server had sent it to: that one may be gone.
  // So is one the X server sent to a window that has hidden or answered since, which GTK would
  // hand to the window holding the grab, addressed still to the other: the chooser whose
  // question it was for let an Escape so addressed pass unheeded.)
  if (in_snooper && (!route.window || (route.window == target && sent_to_window_of(event, target))))
    return 0;
  watched *to = owner_entry(route.window);
  send_copy(event, to ? to->widget : nullptr);
  return 1;
}

void settle_asked();

// Routes again the events kept for windows that have settled, in their order. Each window is
// looked up anew after each event: one sent on may close it (its kept events then pass to the
// window it belonged to).
void release_ready() {
  for (;;) {
    GtkWidget *widget = nullptr;
    for (auto &entry : windows)
      if (entry.second->ready) widget = entry.first;
    if (!widget) return;
    find(widget)->ready = false;
    for (watched *w = find(widget); w && !w->held.empty(); w = find(widget)) {
      GdkEvent *event = w->held.front();
      w->held.pop_front();
      const size_t left = w->held.size();
      carry(event, &w->rules, false);
      gdk_event_free(event);
      // One sent on may have asked the window for its answer (a kept Return): what was kept after
      // it waits for that answer, as a key typed after it would.
      settle_asked();
      // Kept again by the same window: it has not settled after all.
      w = find(widget);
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

void schedule_release() {
  if (!release_source)
    release_source = g_idle_add_full(G_PRIORITY_DEFAULT, &release_later, nullptr, nullptr);
}

// The window has settled (hidden, answered and gone, or decided without answering): what it kept
// is routed again before the next key.
void settle(watched *w) {
  w->rules.deciding = false;
  w->settling_since = 0;
  if (w->held.empty()) return;
  w->ready = true;
  schedule_release();
}

// Whether a window of the program that belongs to it shows (a question it asks).
bool asks_question(const watched *w) {
  for (const auto &entry : windows)
    if (entry.second->rules.owner == &w->rules && entry.second->rules.shown) return true;
  return false;
}

// A file chooser asked for its answer looks at the file named before it gives it, and shows the
// busy cursor meanwhile; it may ask a question first (may the file be replaced?). One whose
// button made a folder goes there, with the busy cursor, until it has read the new folder, and
// only then saves into it; the popover that made it is closing meanwhile.
bool busy(const watched *w) {
  return vesk_gtk_window_shows_busy_cursor(w->widget) || asks_question(w) ||
         vesk_gtk_popover_closing(w->widget) || vesk_gtk_popover_checking_name(w->widget);
}

// The longest a window may be deciding without a question of its own, or wait to be hidden once
// answered: then its keys go to it rather than wait longer.
constexpr gint64 kLongestDecision = 3 * G_USEC_PER_SEC;
constexpr gint64 kLongestAnswer = 1 * G_USEC_PER_SEC;

gboolean watch_settling(gpointer) {
  bool any = false;
  const gint64 now = g_get_monotonic_time();
  for (auto &entry : windows) {
    watched *w = entry.second.get();
    if (w->rules.answered && w->rules.shown) {
      if (now - w->settling_since <= kLongestAnswer) {
        any = true;
        continue;
      }
      // It stays shown: its answer was not the end of it after all.
      w->rules.answered = false;
      settle(w);
    }
    if (!w->rules.deciding) continue;
    if (asks_question(w)) w->settling_since = now;
    if (!busy(w) || now - w->settling_since > kLongestDecision)
      settle(w);
    else
      any = true;
  }
  if (any) return G_SOURCE_CONTINUE;
  settling_source = 0;
  return G_SOURCE_REMOVE;
}

// The window begins to settle: it is watched until it has.
void watch_settling_of(watched *w) {
  w->settling_since = g_get_monotonic_time();
  if (!settling_source) settling_source = g_timeout_add(10, &watch_settling, nullptr);
}

// A window asked for its answer that did not give it at once is deciding while it is busy; one
// that is not busy refused (an empty name, a folder named: the chooser went there).
void settle_asked() {
  for (auto &entry : windows) {
    watched *w = entry.second.get();
    if (!w->asked) continue;
    w->asked = false;
    if (w->rules.answered || !w->rules.shown || !busy(w)) continue;
    w->rules.deciding = true;
    watch_settling_of(w);
  }
}

// Every key event of the program passes here before GTK delivers it; grab_widget is the widget
// GTK will deliver it to.
gint snoop_key(GtkWidget *grab_widget, GdkEventKey *event, gpointer) {
  const GdkEvent *as_event = reinterpret_cast<const GdkEvent *>(event);
  if (std::find(in_flight.begin(), in_flight.end(), as_event) != in_flight.end()) return FALSE;
  // What waited for a window that has settled goes first, in its order.
  release_ready();
  settle_asked();
  // In the X server's order, before any is kept back: a key going down ends the repeats of those
  // before it.
  if (event->type == GDK_KEY_PRESS && !event->is_modifier)
    record.went_down(event->hardware_keycode);
  GtkWidget *to =
      grab_widget ? grab_widget : gtk_get_event_widget(const_cast<GdkEvent *>(as_event));
  return carry(as_event, rules_of(GTK_WIDGET(toplevel_of(to))), true) ? TRUE : FALSE;
}

// The top-level window that maps or unmaps, or null for any other widget.
GtkWindow *toplevel_window(const GValue *params) {
  GObject *object =
      G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
  return object && GTK_IS_WINDOW(object) ? GTK_WINDOW(object) : nullptr;
}

// A top-level window maps (GTK has asked the X server to map it): it shows anew, with nothing
// answered; without a window manager, one that takes the keyboard as it maps is given it.
gboolean window_mapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *window = toplevel_window(params);
  watched *w = watch(window);
  if (!w) return TRUE;
  w->rules.shown = true;
  w->rules.answered = false;
  w->rules.deciding = false;
  w->rules.owner = owner_of(window);
  w->given_keyboard = false;
  if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
      w->rules.role != key_window::TAKES_KEYS || !gtk_window_get_accept_focus(window) ||
      !gtk_window_get_focus_on_map(window) ||
      vesk_window_manager_running(gtk_widget_get_screen(GTK_WIDGET(window))))
    return TRUE;
  // No other client decides where the keyboard goes; the X server maps the window before it
  // takes this request.
  give_keyboard(GTK_WIDGET(window), GDK_CURRENT_TIME);
  w->given_keyboard = true;
  return TRUE;
}

// A top-level window unmaps (GTK has asked the X server to unmap it): an edge of its keys, and
// what it kept goes on. One given the keyboard as it mapped hands it back when it holds it, or
// held it as it went (the X server has then given it to the root window): to the window it
// belongs to while that shows, as a window manager does, else to the home window.
gboolean window_unmapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  watched *w = find(GTK_WIDGET(toplevel_window(params)));
  if (!w) return TRUE;
  w->rules.shown = false;
  pass_edge(w);
  settle(w);
  if (!w->given_keyboard) return TRUE;
  w->given_keyboard = false;
  if (!gtk_window_has_toplevel_focus(GTK_WINDOW(w->widget)) && !keyboard_on_root(w->widget))
    return TRUE;
  watched *owner = owner_entry(w->rules.owner);
  give_keyboard(owner && owner->rules.shown ? owner->widget : home_top, GDK_CURRENT_TIME);
  return TRUE;
}

// A dialog is asked for its answer; response_given hears whether it came.
gboolean response_asked(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  if (watched *w = watch(toplevel_window(params))) w->asked = true;
  return TRUE;
}

void response_given(GtkDialog *dialog, gint, gpointer) {
  watched *w = find(GTK_WIDGET(dialog));
  if (!w) return;
  w->asked = false;
  w->rules.answered = true;
  w->rules.deciding = false;
  pass_edge(w);
  // Hidden as it answered (the GUI library's dialogs are), it has settled already.
  if (w->rules.shown) watch_settling_of(w);
}

// A button is pressed from the keyboard (or on a key's behalf): it acts now rather than when a
// key comes up or a quarter of a second later.
gboolean button_activated(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GObject *object =
      G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
  if (!object || !GTK_IS_BUTTON(object)) return TRUE;
  GtkWidget *button = GTK_WIDGET(object);
  if (!gtk_widget_get_window(button) || !gtk_widget_get_realized(button)) return TRUE;
  vesk_gtk_button_act_now(button, event_time());
  // The button may have set its window to work (Create Folder: the chooser makes the folder and
  // goes there): the keys typed after the one that pressed it wait, as after a dialog's answer,
  // until the window has settled, so that they reach it as it stands then (the name typed next
  // is saved into the new folder, its Return reaches Save).
  GtkWidget *top = gtk_widget_get_toplevel(button);
  watched *w = GTK_IS_WINDOW(top) ? find(top) : nullptr;
  if (w && w->rules.role == key_window::TAKES_KEYS && w->rules.shown) w->asked = true;
  return TRUE;
}

void window_destroyed(GtkWidget *widget, gpointer) {
  const auto it = windows.find(widget);
  if (it == windows.end()) return;
  std::unique_ptr<watched> gone = std::move(it->second);
  windows.erase(it);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&focus_changed), nullptr);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&response_given),
                                       nullptr);
  if (widget == home_top) home_top = nullptr;
  key_window *rules = &gone->rules;
  record.window_destroyed(rules, &gone_for_good);
  // What belonged to it belongs to its owner now, and what it kept is kept there, after what
  // that one kept itself.
  watched *heir = nullptr;
  for (auto &entry : windows) {
    if (entry.second->rules.owner == rules) entry.second->rules.owner = rules->owner;
    if (&entry.second->rules == rules->owner) heir = entry.second.get();
  }
  if (!heir) heir = find(home_top);
  for (GdkEvent *event : gone->held) {
    if (heir) {
      heir->held.push_back(event);
    } else {
      gdk_event_free(event);
    }
  }
  gone->held.clear();
  if (heir && !heir->held.empty() && !heir->rules.deciding && !heir->rules.answered)
    settle(heir);
}

// The keyboard comes to the window or leaves it. Leaving is an edge of its keys; coming back from
// another program, the X server says which keys are still down (one released there was never
// seen to go up here).
void focus_changed(GObject *object, GParamSpec *, gpointer) {
  watched *w = find(GTK_WIDGET(object));
  if (!w) return;
  if (!gtk_window_has_toplevel_focus(GTK_WINDOW(object))) {
    pass_edge(w);
    return;
  }
  keep_keys_down_now();
}

void start_watch() {
  static bool started = false;
  if (started) return;
  started = true;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The one place GTK shows every key event before it delivers it, also one for a window that no
  // longer shows (which GTK itself would drop unseen), with the widget it goes to. GDK's event
  // handler is no such place: the GUI library puts in its own while it yields.
  gtk_key_snooper_install(&snoop_key, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_type_class_ref(GTK_TYPE_DIALOG);
  g_type_class_ref(GTK_TYPE_BUTTON);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &window_mapped, nullptr,
                             nullptr);
  g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, &window_unmapped,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("response", GTK_TYPE_DIALOG), 0, &response_asked,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("activate", GTK_TYPE_BUTTON), 0, &button_activated,
                             nullptr, nullptr);
  // The windows that show already.
  GList *tops = gtk_window_list_toplevels();
  for (GList *t = tops; t; t = t->next) watch(GTK_WINDOW(t->data));
  g_list_free(tops);
}

// Whether w is top or belongs to it (a question top asks, or one of that question's).
bool in_chain(const watched *w, const watched *top) {
  for (const key_window *r = &w->rules; r; r = r->owner)
    if (r == &top->rules) return true;
  return false;
}

// Where the keyboard goes after the window: the nearest window it belongs to that takes keys and
// shows (a question's chooser), else the home window (the last window of a chain).
GtkWidget *next_holder(const watched *w) {
  for (const key_window *r = w->rules.owner; r; r = r->owner) {
    if (r->role != key_window::TAKES_KEYS || !r->shown || r->destroyed) continue;
    if (const watched *owner = owner_entry(r)) return owner->widget;
  }
  return home_top;
}

// The top-level window is about to hide (see the header).
void before_hide(GtkWidget *top) {
  watched *w = top ? find(top) : nullptr;
  if (!w || !home_top || top == home_top || w->rules.role != key_window::TAKES_KEYS ||
      !viewable(top) || !keyboard_with_chain_or_nowhere(w))
    return;
  GtkWidget *next = next_holder(w);
  give_keyboard(next, server_time_now(next));
}

gboolean destroy_later(gpointer data) {
  GtkWidget *widget = GTK_WIDGET(data);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  return G_SOURCE_REMOVE;
}

GtkWidget *top_widget_of(wxWindow *window) {
  GtkWindow *top = window ? toplevel_of(window->GetHandle()) : nullptr;
  return top ? GTK_WIDGET(top) : nullptr;
}

#endif

}  // namespace

void vesk_keyboard_watch() {
#ifdef __WXGTK3__
  start_watch();
#endif
}

void vesk_keyboard_set_home(wxWindow *window) {
  home = window;
#ifdef __WXGTK3__
  start_watch();
  if (watched *before = find(home_top)) before->rules.role = key_window::TAKES_KEYS;
  home_top = top_widget_of(window);
  if (home_top) watch(GTK_WINDOW(home_top))->rules.role = key_window::HOME;
#endif
}

wxWindow *vesk_keyboard_home() { return home; }

void vesk_keyboard_output_only(wxWindow *frame) {
#ifdef __WXGTK3__
  GtkWidget *widget = frame ? frame->GetHandle() : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  start_watch();
  watched *w = watch(GTK_WINDOW(widget));
  w->output_only = true;
  w->rules.role = role_of(w);
  // No window manager gives it the keyboard, as it maps or when the player clicks into it.
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
#else
  (void)frame;
#endif
}

void vesk_keyboard_hand_home(wxWindow *window) {
#ifdef __WXGTK3__
  before_hide(top_widget_of(window));
#else
  (void)window;
#endif
}

void vesk_keyboard_window_hidden(wxWindow *window) {
#ifdef __WXGTK3__
  round_trip(top_widget_of(window));
#else
  (void)window;
#endif
}

void vesk_keyboard_close_window(GtkWidget *window) {
#ifdef __WXGTK3__
  if (!window) return;
  start_watch();
  before_hide(window);
  gtk_widget_hide(window);
  round_trip(window);
  // After the events now queued (the GUI's events come before what waits for an idle loop).
  g_idle_add_full(G_PRIORITY_LOW, &destroy_later, g_object_ref(window), nullptr);
#else
  (void)window;
#endif
}

int vesk_keyboard_prompt_edge(wxWindow *within, int comes) {
#ifdef __WXGTK3__
  start_watch();
  GtkWidget *top = top_widget_of(within);
  key_window *w = top ? rules_of(top) : &loose;
#else
  static key_window loose;
  key_window *w = &loose;
  (void)within;
#endif
  w->edges++;
  w->side = comes ? w->edges : 0;
  return w->side;
}

input_origin vesk_keyboard_origin(wxWindow *within) {
  input_origin now;
#ifdef __WXGTK3__
  start_watch();
  GdkEvent *event = gtk_get_current_event();
  if (event && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) &&
      same_key(&event->key, last_routed)) {
    now = last_routed.origin;
  } else if (event && event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) {
    now = record.take(event);
  } else {
    GtkWidget *top = top_widget_of(within);
    const key_window *w = top ? rules_of(top) : &loose;
    now.side.prompt = w->side;
    now.edge = w->edges;
  }
  if (event) gdk_event_free(event);
#else
  (void)within;
#endif
  return now;
}

held_input_listener *vesk_keyboard_paste_begins(int *paste) {
#ifdef __WXGTK3__
  start_watch();
  *paste = record.begin_paste();
  return &record;
#else
  *paste = 0;
  return nullptr;
#endif
}

void vesk_keyboard_key_spent(const wxKeyEvent &event) {
#ifdef __WXGTK3__
  record.spend(event.GetRawKeyFlags());
#else
  (void)event;
#endif
}

void vesk_keyboard_key_state_for_tests(int (*is_down)(unsigned key)) {
  key_state_for_tests = is_down;
}
