#include "toolkit/dialog_placement.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "toolkit/emission_hook_object.h"

int vesk_monitor_of(GdkWindow *window, GdkRectangle *monitor) {
  if (!window) return 0;
  GdkMonitor *shown_on = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
  if (!shown_on) return 0;
  gdk_monitor_get_geometry(shown_on, monitor);
  return monitor->width > 0 && monitor->height > 0;
}

void vesk_keep_within(const GdkRectangle &monitor, int width, int height, int *x, int *y) {
  *x = std::max(monitor.x, std::min(*x, monitor.x + monitor.width - width));
  *y = std::max(monitor.y, std::min(*y, monitor.y + monitor.height - height));
}

namespace {

// On a dialog moved onto its monitor, while the move is being made: the position last asked.
const char kAsked[] = "vesk-placement-asked";
struct asked_position {
  int x;
  int y;
  int tries;
};

// Where the dialog's frame must go to lie within the monitor of the window it belongs to; false
// when it lies there (or its monitor is not known).
bool place_on_monitor(GtkWindow *dialog, GdkRectangle *frame, int *x, int *y) {
  GtkWindow *owner = gtk_window_get_transient_for(dialog);
  GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(dialog));
  GdkWindow *owner_window = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  GdkRectangle monitor{};
  if (gtk_window_get_window_type(dialog) != GTK_WINDOW_TOPLEVEL || !window || !owner_window ||
      !vesk_monitor_of(owner_window, &monitor))
    return false;
  gdk_window_get_frame_extents(window, frame);
  *x = frame->x;
  *y = frame->y;
  vesk_keep_within(monitor, frame->width, frame->height, x, y);
  return *x != frame->x || *y != frame->y;
}

// A dialog has mapped (the window manager has framed it): its frame is read from the X server.
// The position asked of a window is that of its frame's top-left corner (the gravity GTK gives
// every window), under a window manager and without one alike.
gboolean dialog_mapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *dialog = vesk_hook_window(params);
  GdkRectangle frame{};
  int x = 0, y = 0;
  if (!dialog) return TRUE;
  g_object_set_data(G_OBJECT(dialog), kAsked, nullptr);
  if (!place_on_monitor(dialog, &frame, &x, &y)) return TRUE;
  g_object_set_data_full(G_OBJECT(dialog), kAsked, new asked_position{x, y, 1},
                         [](gpointer p) { delete static_cast<asked_position *>(p); });
  gtk_window_move(dialog, x, y);
  return TRUE;
}

// The dialog moved: a window manager that reads the move of a mapped window otherwise (fluxbox
// puts the frame a border's width from where it was asked) is asked again, by what it missed,
// twice at most.
gboolean dialog_configured(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *dialog = vesk_hook_window(params);
  auto *asked = dialog ? static_cast<asked_position *>(g_object_get_data(G_OBJECT(dialog), kAsked))
                       : nullptr;
  if (!asked) return TRUE;
  GdkRectangle frame{};
  int x = 0, y = 0;
  if (!place_on_monitor(dialog, &frame, &x, &y) || asked->tries >= 3) {
    g_object_set_data(G_OBJECT(dialog), kAsked, nullptr);
    return TRUE;
  }
  asked->x += x - frame.x;
  asked->y += y - frame.y;
  asked->tries++;
  gtk_window_move(dialog, asked->x, asked->y);
  return TRUE;
}

}  // namespace

void vesk_keep_dialogs_on_monitor() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, &dialog_mapped,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("configure-event", GTK_TYPE_WIDGET), 0,
                             &dialog_configured, nullptr, nullptr);
}
