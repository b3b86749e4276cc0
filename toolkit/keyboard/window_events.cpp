#include "toolkit/keyboard/window_events.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

#include "toolkit/emission_hook_object.h"
#include "toolkit/keyboard/focus_without_manager.h"
#include "toolkit/keyboard/gtk_widget_facts.h"
#include "toolkit/keyboard/key_record.h"
#include "toolkit/keyboard/settling_windows.h"
#include "toolkit/keyboard/top_windows.h"

namespace {

// A window destroyed while keys down still name it.
key_window gone_for_good = [] {
  key_window w;
  w.destroyed = true;
  return w;
}();

// An edge of the window: the keys down there repeat no further.
void pass_edge(top_window *w) { w->rules.edges++; }

// A top-level window maps (GTK has asked the X server to map it): it shows anew, with nothing
// answered.
gboolean window_mapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *window = vesk_hook_window(params);
  top_window *w = vesk_top_window_watch(window);
  if (!w) return TRUE;
  w->rules.shown = true;
  w->rules.answered = false;
  w->rules.deciding = false;
  w->rules.owner = vesk_top_window_owner_of(window);
  vesk_focus_window_mapped(w);
  return TRUE;
}

// A top-level window unmaps (GTK has asked the X server to unmap it): an edge of its keys, and
// what it kept goes on.
gboolean window_unmapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  top_window *w = vesk_top_window_find(GTK_WIDGET(vesk_hook_window(params)));
  if (!w) return TRUE;
  w->rules.shown = false;
  pass_edge(w);
  vesk_settle(w);
  vesk_focus_window_unmapped(w);
  return TRUE;
}

// A dialog is asked for its answer; response_given hears whether it came.
gboolean response_asked(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  if (top_window *w = vesk_top_window_watch(vesk_hook_window(params))) w->asked = true;
  return TRUE;
}

void response_given(GtkDialog *dialog, gint, gpointer) {
  top_window *w = vesk_top_window_find(GTK_WIDGET(dialog));
  if (!w) return;
  w->asked = false;
  w->rules.answered = true;
  w->rules.deciding = false;
  pass_edge(w);
  // Hidden as it answered (the GUI library's dialogs are), it has settled already.
  if (w->rules.shown) vesk_settling_watch(w);
}

// The time of the event being handled: the player's act.
guint32 event_time() {
  const guint32 time = gtk_get_current_event_time();
  return time ? time : GDK_CURRENT_TIME;
}

// A button is pressed from the keyboard (or on a key's behalf): it acts now rather than when a
// key comes up or a quarter of a second later.
gboolean button_activated(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GObject *object = vesk_hook_object(params);
  if (!object || !GTK_IS_BUTTON(object)) return TRUE;
  GtkWidget *button = GTK_WIDGET(object);
  if (!gtk_widget_get_window(button) || !gtk_widget_get_realized(button)) return TRUE;
  vesk_gtk_button_act_now(button, event_time());
  // The button may have set its window to work (Create Folder: the chooser makes the folder and
  // goes there): the keys typed after the one that pressed it wait, as after a dialog's answer,
  // until the window has settled, so that they reach it as it stands then (the name typed next
  // is saved into the new folder, its Return reaches Save).
  GtkWidget *top = gtk_widget_get_toplevel(button);
  top_window *w = GTK_IS_WINDOW(top) ? vesk_top_window_find(top) : nullptr;
  if (w && w->rules.role == key_window::TAKES_KEYS && w->rules.shown) w->asked = true;
  return TRUE;
}

void focus_changed(GObject *object, GParamSpec *, gpointer);

void window_destroyed(GtkWidget *widget, gpointer) {
  std::unique_ptr<top_window> gone = vesk_top_window_forget(widget);
  if (!gone) return;
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&focus_changed), nullptr);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&response_given),
                                       nullptr);
  key_window *rules = &gone->rules;
  vesk_key_record().window_destroyed(rules, &gone_for_good);
  // What belonged to it belongs to its owner now, and what it kept is kept there, after what
  // that one kept itself.
  top_window *heir = nullptr;
  for (auto &entry : vesk_top_windows()) {
    if (entry.second->rules.owner == rules) entry.second->rules.owner = rules->owner;
    if (&entry.second->rules == rules->owner) heir = entry.second.get();
  }
  if (!heir) heir = vesk_top_window_find(vesk_top_windows_home());
  for (GdkEvent *event : gone->held) {
    if (heir) {
      heir->held.push_back(event);
    } else {
      gdk_event_free(event);
    }
  }
  gone->held.clear();
  if (heir && !heir->held.empty() && !heir->rules.deciding && !heir->rules.answered)
    vesk_settle(heir);
}

// The keyboard comes to the window or leaves it. Leaving is an edge of its keys; coming back from
// another program, the X server says which keys are still down (one released there was never
// seen to go up here).
void focus_changed(GObject *object, GParamSpec *, gpointer) {
  top_window *w = vesk_top_window_find(GTK_WIDGET(object));
  if (!w) return;
  if (!gtk_window_has_toplevel_focus(GTK_WINDOW(object))) {
    pass_edge(w);
    return;
  }
  vesk_key_record_keep_keys_down_now();
}

// The signals of the window's own, from its first watch.
void connect_window(top_window *w) {
  g_signal_connect(w->widget, "destroy", G_CALLBACK(&window_destroyed), nullptr);
  g_signal_connect(w->widget, "notify::has-toplevel-focus", G_CALLBACK(&focus_changed), nullptr);
  if (GTK_IS_DIALOG(w->widget))
    g_signal_connect_after(w->widget, "response", G_CALLBACK(&response_given), nullptr);
}

}  // namespace

void vesk_window_events_watch() {
  static bool started = false;
  if (started) return;
  started = true;
  vesk_top_windows_on_watch(&connect_window);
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
  for (GList *t = tops; t; t = t->next) vesk_top_window_watch(GTK_WINDOW(t->data));
  g_list_free(tops);
}

#else
void vesk_window_events_watch() {}
#endif
