#include "toolkit/tooltip_gate.h"

#include <wx/window.h>
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK3__
namespace {

// Where the pointer was at the last pointer event any window saw, and whether it got there by
// moving rather than by a window coming or going under it.
struct pointer_state {
  int known = 0;
  double x = 0, y = 0;
  int moved = 0;
};
pointer_state pointer;

// Sees every event the toolkit hands a widget, before the widget does. A crossing where the
// pointer was already is a window that came or went under it; motion elsewhere, or a crossing
// elsewhere (the pointer coming in from another program's window), is the player's.
gboolean follow_pointer(GSignalInvocationHint *, guint count, const GValue *values, gpointer) {
  if (count < 2 || !G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT)) return TRUE;
  const auto *event = static_cast<const GdkEvent *>(g_value_get_boxed(&values[1]));
  if (!event) return TRUE;
  double x = 0, y = 0;
  if (event->type == GDK_MOTION_NOTIFY) {
    x = event->motion.x_root;
    y = event->motion.y_root;
  } else if (event->type == GDK_ENTER_NOTIFY || event->type == GDK_LEAVE_NOTIFY) {
    x = event->crossing.x_root;
    y = event->crossing.y_root;
  } else {
    return TRUE;
  }
  const int elsewhere = !pointer.known || x != pointer.x || y != pointer.y;
  if (event->type == GDK_MOTION_NOTIFY)
    pointer.moved = pointer.moved || elsewhere;
  else
    pointer.moved = pointer.known && elsewhere;
  pointer.known = 1;
  pointer.x = x;
  pointer.y = y;
  return TRUE;
}

// Runs before the toolkit's own handler, which shows the tooltip text: stopping the emission
// here shows nothing.
gboolean hold_back_tooltip(GtkWidget *widget, gint, gint, gboolean keyboard_mode, GtkTooltip *,
                           gpointer) {
  if (!keyboard_mode && !pointer.moved) g_signal_stop_emission_by_name(widget, "query-tooltip");
  return FALSE;
}

constexpr const char *kGatedKey = "vesk-tooltip-gated";

void gate_widget(GtkWidget *widget) {
  if (!widget || !gtk_widget_get_has_tooltip(widget) ||
      g_object_get_data(G_OBJECT(widget), kGatedKey))
    return;
  g_object_set_data(G_OBJECT(widget), kGatedKey, widget);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(hold_back_tooltip), nullptr);
}

}  // namespace
#endif

void vesk_gate_tooltip(wxWindow *window) {
#ifdef __WXGTK3__
  static const gulong hook = [] {
    const guint event_signal = g_signal_lookup("event", GTK_TYPE_WIDGET);
    return event_signal ? g_signal_add_emission_hook(event_signal, 0, follow_pointer, nullptr,
                                                     nullptr)
                        : 0;
  }();
  if (!window || !hook) return;
  // The toolkit puts the tooltip on the widget that takes the window's events.
  gate_widget(window->GetConnectWidget());
  gate_widget(window->GetHandle());
#else
  (void)window;
#endif
}
