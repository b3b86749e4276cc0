// Key events as GDK queues what comes from the X display, for the tests that type into windows
// without a window manager's help.
#pragma once

#include <gtk/gtk.h>
#include <wx/window.h>

#include <cstring>

// A press or a release for the top-level window's GDK window: GTK hands it to the widget that has
// the focus within that window. key is a keyval name ("x", "Return", "BackSpace"); a press
// without its release is the press that a held key repeats.
inline void queue_key_event(wxWindow *top, const char *key, GdkEventType type) {
  static guint32 time = 1000;
  GdkWindow *window = gtk_widget_get_window(top->GetHandle());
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
