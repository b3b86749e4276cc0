#include "toolkit/paint_marker.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
// The interface for extending the X library: how an event type is taken off the wire. (It defines
// min and max as macros: it comes after every header of the standard library.)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <X11/Xlibint.h>
#endif

#ifdef GDK_WINDOWING_X11
namespace {

using clock_type = std::chrono::steady_clock;

// The markers remembered: enough for every paint the server can reasonably be behind by.
constexpr unsigned long kRemembered = 64;

struct marker_record {
  unsigned long number = 0;
  clock_type::time_point sent;
  clock_type::time_point answered;
  bool back = false;
};

struct marker_filter {
  Display *display = nullptr;
  Atom type = None;
  Bool (*core_client_message)(Display *, XEvent *, xEvent *) = nullptr;
  Bool (*core_graphics_expose)(Display *, XEvent *, xEvent *) = nullptr;
  Bool (*core_no_expose)(Display *, XEvent *, xEvent *) = nullptr;
  unsigned long last = 0;
  marker_record records[kRemembered];
  // The drawables copies are made within, and what they could not fill.
  std::vector<unsigned long> copied_on;
  std::vector<vesk_copy_exposure> exposures;
};
marker_filter filter;

bool copied_on(unsigned long drawable) {
  return std::find(filter.copied_on.begin(), filter.copied_on.end(), drawable) !=
         filter.copied_on.end();
}

// Runs under the display's lock, for every client message read from the connection.
Bool drop_paint_marker(Display *display, XEvent *event, xEvent *wire) {
  if (display != filter.display || wire->u.clientMessage.u.l.type != filter.type)
    return filter.core_client_message(display, event, wire);
  // The number travels as 32 bits.
  const uint32_t number = static_cast<uint32_t>(wire->u.clientMessage.u.l.longs0);
  marker_record &r = filter.records[number % kRemembered];
  if (static_cast<uint32_t>(r.number) == number && !r.back) {
    r.back = true;
    r.answered = clock_type::now();
  }
  return False;
}

// Notes what a copy (a CopyArea request) within a window could not fill; the event goes on.
Bool note_graphics_expose(Display *display, XEvent *event, xEvent *wire) {
  if (display != filter.display || wire->u.graphicsExposure.majorEvent != X_CopyArea ||
      !copied_on(wire->u.graphicsExposure.drawable))
    return filter.core_graphics_expose(display, event, wire);
  const auto &e = wire->u.graphicsExposure;
  filter.exposures.push_back(
      vesk_copy_exposure{static_cast<unsigned long>(e.drawable), e.x, e.y, e.width, e.height});
  return filter.core_graphics_expose(display, event, wire);
}

// Drops the event that says a copy within a window was whole.
Bool drop_no_expose(Display *display, XEvent *event, xEvent *wire) {
  if (display != filter.display || wire->u.noExposure.majorEvent != X_CopyArea ||
      !copied_on(wire->u.noExposure.drawable))
    return filter.core_no_expose(display, event, wire);
  return False;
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
  filter.core_graphics_expose = XESetWireToEvent(display, GraphicsExpose, note_graphics_expose);
  filter.core_no_expose = XESetWireToEvent(display, NoExpose, drop_no_expose);
  return 1;
#else
  (void)display;
  return 0;
#endif
}

unsigned long vesk_send_paint_marker(_XDisplay *display, unsigned long window) {
#ifdef GDK_WINDOWING_X11
  if (filter.display != display || !window) return 0;
  const unsigned long number = ++filter.last;
  // The time counts from here, though the requests go to the server only when the connection is
  // next flushed: at the latest when the main loop next looks for events, right after the work
  // that painted. (Flushing here would also read what the server sent, and the paints' errors
  // are to be read where they can be told apart; see paint_errors.h.)
  marker_record &r = filter.records[number % kRemembered];
  r.number = number;
  r.sent = clock_type::now();
  r.back = false;
  XClientMessageEvent marker{};
  marker.type = ClientMessage;
  marker.window = window;
  marker.message_type = filter.type;
  marker.format = 32;
  marker.data.l[0] = static_cast<long>(number);
  XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent *>(&marker));
  return number;
#else
  (void)display;
  (void)window;
  return 0;
#endif
}

unsigned long vesk_paint_marker_last() {
#ifdef GDK_WINDOWING_X11
  return filter.last;
#else
  return 0;
#endif
}

long vesk_paint_marker_answer_us(unsigned long number) {
#ifdef GDK_WINDOWING_X11
  const marker_record &r = filter.records[number % kRemembered];
  if (number == 0 || r.number != number || !r.back) return -1;
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(r.answered - r.sent).count());
#else
  (void)number;
  return -1;
#endif
}

void vesk_paint_marker_watch_copies(_XDisplay *display, unsigned long drawable) {
#ifdef GDK_WINDOWING_X11
  if (filter.display != display || copied_on(drawable)) return;
  // A few drawables at the most (the top-level windows of the program): the oldest goes first.
  if (filter.copied_on.size() >= 16) filter.copied_on.erase(filter.copied_on.begin());
  filter.copied_on.push_back(drawable);
#else
  (void)display;
  (void)drawable;
#endif
}

std::vector<vesk_copy_exposure> vesk_take_copy_exposures() {
#ifdef GDK_WINDOWING_X11
  std::vector<vesk_copy_exposure> taken;
  taken.swap(filter.exposures);
  return taken;
#else
  return {};
#endif
}

int vesk_copy_exposures_waiting() {
#ifdef GDK_WINDOWING_X11
  return !filter.exposures.empty();
#else
  return 0;
#endif
}
