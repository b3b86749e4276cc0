#include "toolkit/paint_marker.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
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

int vesk_paint_marker_ready(_XDisplay *display) {
#ifdef GDK_WINDOWING_X11
  if (filter.display) return filter.display == display;
  const Atom type = XInternAtom(display, "_QUELLMOOR_PAINTED", False);
  if (type == None) return 0;
  filter.type = type;
  filter.display = display;
  filter.core_client_message = XESetWireToEvent(display, ClientMessage, drop_paint_marker);
  return 1;
#else
  (void)display;
  return 0;
#endif
}

void vesk_send_paint_marker(_XDisplay *display, unsigned long window) {
#ifdef GDK_WINDOWING_X11
  if (filter.display != display || !window) return;
  XClientMessageEvent marker{};
  marker.type = ClientMessage;
  marker.window = window;
  marker.message_type = filter.type;
  marker.format = 32;
  XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent *>(&marker));
#else
  (void)display;
  (void)window;
#endif
}
