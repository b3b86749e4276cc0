// Key events as GDK queues what comes from the X display, for the tests that type into windows
// without a window manager's help.
#pragma once

#include <gtk/gtk.h>
#include <wx/window.h>

#include <cstring>
#include <set>

#include "toolkit/keyboard/key_record.h"

// A press or a release for a top-level GDK window: GTK hands it to the widget that has the focus
// within that window. key is a keyval name ("x", "Return", "BackSpace"); a press without its
// release is the press that a held key repeats.
inline void queue_key_event(GdkWindow *window, const char *key, GdkEventType type) {
  static guint32 time = 1000;
  const guint keyval = gdk_keyval_from_name(key);
  GdkKeymapKey *keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                    &keys, &count);
  GdkEvent *event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.keyval = keyval;
  event->key.time = ++time;
  event->key.state = count > 0 && keys[0].level == 1 ? GDK_SHIFT_MASK : 0;
  event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
  event->key.group = count > 0 ? guint8(keys[0].group) : 0;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  char utf8[8] = "";
  if (c >= 0x20) utf8[g_unichar_to_utf8(c, utf8)] = 0;
  event->key.string = g_strdup(utf8);
  event->key.length = gint(strlen(utf8));
  gdk_event_set_device(event, gdk_seat_get_keyboard(
                                  gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_display_put_event(gdk_display_get_default(), event);
  gdk_event_free(event);
  g_free(keys);
}

// The same for a top-level window.
inline void queue_key_event(wxWindow *top, const char *key, GdkEventType type) {
  queue_key_event(gtk_widget_get_window(top->GetHandle()), key, type);
}

// The top-level window gains (in) or loses the keyboard, as GDK queues the X server's word of it.
inline void queue_focus_event(wxWindow *top, bool in) {
  GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top->GetHandle())));
  event->focus_change.in = in;
  event->focus_change.send_event = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(
                                  gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_display_put_event(gdk_display_get_default(), event);
  gdk_event_free(event);
}

// The X key code of a key named as for queue_key_event, or 0.
inline guint16 keycode_of(const char *key) {
  GdkKeymapKey *keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                    gdk_keyval_from_name(key), &keys, &count);
  const guint16 code = count > 0 ? guint16(keys[0].keycode) : 0;
  g_free(keys);
  return code;
}

// While it lives, the keys named are down as the X server says when the keyboard comes back to a
// window of the program (a queued press leaves the X server's keys up); no other key is.
struct keys_down_at_the_server {
  explicit keys_down_at_the_server(std::initializer_list<const char *> keys) {
    down().clear();
    for (const char *key : keys) down().insert(keycode_of(key));
    vesk_keyboard_key_state_for_tests([](unsigned key) { return int(down().count(key)); });
  }
  ~keys_down_at_the_server() { vesk_keyboard_key_state_for_tests(nullptr); }
  static std::set<unsigned> &down() {
    static std::set<unsigned> keys;
    return keys;
  }
};
