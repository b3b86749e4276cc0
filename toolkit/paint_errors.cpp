#include "toolkit/paint_errors.h"

#include <cstdio>
#include <deque>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include "foundation/library_notify.h"
#include "toolkit/paint_region.h"
#include "toolkit/region_parts.h"

#include <X11/Xlib.h>
// The interface for extending the X library: how errors are seen as they are read. (It defines
// min and max as macros: it comes after every header of the standard library.)
#include <X11/Xlibint.h>
#include <X11/extensions/shmproto.h>
#endif

#ifdef GDK_WINDOWING_X11
namespace {

// A paint's own requests: the serials first to last, both included.
struct serials {
  unsigned long first, last;
};

struct error_watch {
  Display *display = nullptr;
  // Oldest first; those the server is known to be past are dropped as new ones come.
  std::deque<serials> requests;
  // Whether an error was said in the log.
  int said = 0;
};
error_watch watch;

// Far more than the paints the server can be behind by; should it be further behind, the
// oldest are no longer told apart from other requests' (their errors go where all others go).
constexpr size_t kMostRanges = 1024;

void say_once(Display *display, const xError *error) {
  if (watch.said) return;
  watch.said = 1;
  if (debug_level <= 0) return;
  char words[160];
  vesk_x_error_words(display, error->errorCode, words, sizeof words);
  // A paint's requests are core PutImage, or the shared memory extension's (opcodes from 128 on)
  // ShmPutImage; its markers and its one wait draw no errors.
  char request[64];
  if (error->majorCode == X_PutImage)
    snprintf(request, sizeof request, "PutImage");
  else if (error->majorCode >= 128 && error->minorCode == X_ShmPutImage)
    snprintf(request, sizeof request, "ShmPutImage");
  else
    snprintf(request, sizeof request, "request %d.%d", error->majorCode, error->minorCode);
  debug_printf("Warning in vesk_row_painter - the X server refused a band of a paint (%s): %s; "
               "the band is not shown.\n", request, words);
}

// Runs under the display's lock for every error read from the connection, before the error
// handler: 1 takes the error.
int take_paint_error(Display *display, xError *error, XExtCodes *, int *result) {
  if (display != watch.display) return 0;
  // The error carries the low 16 bits of its request's serial; the request was sent, and fewer
  // than 65536 are ever outstanding.
  const unsigned long sent = NextRequest(display) - 1;
  const unsigned long serial = sent - ((sent - error->sequenceNumber) & 0xffff);
  for (const serials &r : watch.requests) {
    if (vesk_request_done(r.first, serial) && vesk_request_done(serial, r.last)) {
      say_once(display, error);
      *result = 0;
      return 1;
    }
  }
  return 0;
}

}  // namespace
#endif

int vesk_watch_paint_errors(_XDisplay *display) {
#ifdef GDK_WINDOWING_X11
  if (watch.display) return watch.display == display;
  XExtCodes *codes = XAddExtension(display);
  if (!codes) return 0;
  XESetError(display, codes->extension, take_paint_error);
  watch.display = display;
  return 1;
#else
  (void)display;
  return 0;
#endif
}

void vesk_paint_requests(_XDisplay *display, unsigned long first, unsigned long last) {
#ifdef GDK_WINDOWING_X11
  if (display != watch.display || !vesk_request_done(first, last)) return;
  const unsigned long processed = LastKnownRequestProcessed(display);
  while (!watch.requests.empty() &&
         (vesk_request_done(watch.requests.front().last, processed) || watch.requests.size() >= kMostRanges))
    watch.requests.pop_front();
  if (!watch.requests.empty() && watch.requests.back().last + 1 == first)
    watch.requests.back().last = last;
  else
    watch.requests.push_back(serials{first, last});
#else
  (void)display;
  (void)first;
  (void)last;
#endif
}

void vesk_paint_errors_forget_said() {
#ifdef GDK_WINDOWING_X11
  watch.said = 0;
#endif
}
