#include "toolkit/tooltip_gate.h"

#include <wx/window.h>
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK3__
namespace {

// Where and when the last pointer event that any window saw happened (before the first, where the
// pointer was when the gate began), and whether the pointer is where it is by moving rather than
// because a window came or went under it.
struct pointer_state {
  int known = 0;
  double x = 0, y = 0;
  guint32 time = GDK_CURRENT_TIME;
  int moved = 0;
};
pointer_state pointer;

// Sees every event the toolkit hands a widget, before the widget does. One move of the pointer
// gives its events one time stamp: the crossings out of one window and into the next, and the
// motion, which may not come at all (a warp). A crossing where the pointer got to by an earlier
// event is a window that came or went under a pointer at rest; one anywhere else, or one of the
// events of the move that brought the pointer there, is the pointer moving: a flick, a warp, or
// an arrival from another program's window.
gboolean follow_pointer(GSignalInvocationHint *, guint count, const GValue *values, gpointer) {
  if (count < 2 || !G_VALUE_HOLDS(&values[1], GDK_TYPE_EVENT)) return TRUE;
  const auto *event = static_cast<const GdkEvent *>(g_value_get_boxed(&values[1]));
  if (!event) return TRUE;
  double x = 0, y = 0;
  guint32 time = GDK_CURRENT_TIME;
  if (event->type == GDK_MOTION_NOTIFY) {
    x = event->motion.x_root;
    y = event->motion.y_root;
    time = event->motion.time;
  } else if (event->type == GDK_ENTER_NOTIFY || event->type == GDK_LEAVE_NOTIFY) {
    x = event->crossing.x_root;
    y = event->crossing.y_root;
    time = event->crossing.time;
  } else {
    return TRUE;
  }
  const int elsewhere = !pointer.known || x != pointer.x || y != pointer.y;
  if (event->type == GDK_MOTION_NOTIFY) {
    pointer.moved = pointer.moved || elsewhere;
  } else if (!pointer.known) {
    // Nothing known of where the pointer came from: taken for resting here.
    pointer.moved = 0;
  } else if (elsewhere) {
    pointer.moved = 1;
  } else if (time == GDK_CURRENT_TIME || time != pointer.time) {
    pointer.moved = 0;
  }
  pointer.known = 1;
  pointer.x = x;
  pointer.y = y;
  pointer.time = time;
  return TRUE;
}

// Where the pointer rests as the gate begins, before any window of the program has come under it:
// a first crossing there is a window coming to it, one anywhere else the pointer moving in.
void note_resting_pointer() {
  GdkDisplay *display = gdk_display_get_default();
  GdkSeat *seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice *device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device) return;
  gdk_device_get_position_double(device, nullptr, &pointer.x, &pointer.y);
  pointer.known = 1;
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
    note_resting_pointer();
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
