/*
 * Follows a wxWindow down through its GTK widget and GDK window to its X window, then reads the
 * named property from the X server as raw bytes.
 */
#include "tests/client/main_window/window_title_property.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <gdk/gdkx.h>

std::string x_window_property(wxWindow *window, const char *property) {
  GtkWidget *widget = window ? static_cast<GtkWidget *>(window->GetHandle()) : nullptr;
  GdkWindow *gdk_window = widget ? gtk_widget_get_window(widget) : nullptr;
  // A widget that is not realized yet has no GDK window, so it ends here too.
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return "(no window)";
  Display *display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk_window));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  // The request goes out after everything the window's own code asked of the X server.
  if (XGetWindowProperty(display, gdk_x11_window_get_xid(gdk_window),
                         XInternAtom(display, property, False), 0, 65536, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success ||
      type == 0) {
    if (data) XFree(data);
    return "(no property)";
  }
  // Xlib counts items, which are bytes only in format 8; 16-bit or 32-bit data gives an empty
  // string.
  std::string value(reinterpret_cast<const char *>(data), format == 8 ? count : 0);
  XFree(data);
  return value;
}
