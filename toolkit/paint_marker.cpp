#include "toolkit/paint_marker.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// The interface for extending the X library: how an event type is taken off the wire.
#include <X11/Xlibint.h>
#endif

#ifdef GDK_WINDOWING_X11
namespace {

struct marker_filter {
  Display *display = nullptr;
  Atom type = None;
  Bool (*core_client_message)(Display *, XEvent *, xEvent *) = nullptr;
};
marker_filter filter;

// Runs under the display's lock, for every client message read from the connection.
Bool drop_paint_marker(Display *display, XEvent *event, xEvent *wire) {
  if (display == filter.display && wire->u.clientMessage.u.l.type == filter.type) return False;
  return filter.core_client_message(display, event, wire);
}

}  // namespace
#endif

void vesk_send_paint_marker(_GdkWindow *toplevel) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay *gdk_display = gdk_window_get_display(toplevel);
  Display *display = GDK_DISPLAY_XDISPLAY(gdk_display);
  if (!filter.display) {
    filter.type = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_QUELLMOOR_PAINTED");
    filter.display = display;
    filter.core_client_message = XESetWireToEvent(display, ClientMessage, drop_paint_marker);
  }
  if (filter.display != display) return;
  XClientMessageEvent marker{};
  marker.type = ClientMessage;
  marker.window = gdk_x11_window_get_xid(toplevel);
  marker.message_type = filter.type;
  marker.format = 32;
  XSendEvent(display, marker.window, False, NoEventMask, reinterpret_cast<XEvent *>(&marker));
#else
  (void)toplevel;
#endif
}
