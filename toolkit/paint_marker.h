// The event a client sends itself after its pixels went to the X server from memory the two
// share. Once it is back, the connection knows the server is past the paint and that memory may
// be written again. It arrives by itself, with whatever the connection next reads; it is
// dropped there, before it is queued, so the main loop never wakes up just to throw it away.
//
// Each marker carries a number, and the time it comes back is noted as it is read: how long the
// server took to answer it is what the paint before it cost the server (with whatever else the
// server had to do first), which windows pace their frames by.
//
// Copies within a window (vesk_row_painter_move) are answered by exposure events. The one that
// says a copy was whole is dropped before it is queued. What a copy could not fill (its source lay
// under another window or off the screen) is noted, as the X server names it, for the painter,
// which has it painted again before anything moves further; the event also goes on to the
// platform, which paints that part again on its own.
//
// Threads: GUI thread only (the X connection is read there).
#pragma once

#include <vector>

struct _XDisplay;

// Readies the display for markers (the name of the marker's type is asked of the server, so
// the first call waits for it). Only one display takes markers: 0 for any other, and when the
// server does not answer.
int vesk_paint_marker_ready(_XDisplay *display);
// Sends the marker to window, a window of this client on the readied display. Its number
// (counting up from 1), or 0 when none was sent.
unsigned long vesk_send_paint_marker(_XDisplay *display, unsigned long window);
// The number of the last marker sent (0 before the first).
unsigned long vesk_paint_marker_last();
// How long the server took to answer the marker of that number, from its sending until the
// connection read it back, in microseconds; -1 while it has not come back, and for one too old to
// be remembered (the last 64 are).
long vesk_paint_marker_answer_us(unsigned long number);

// A rectangle of drawable that a copy within it could not fill.
struct vesk_copy_exposure {
  unsigned long drawable;
  int x, y, w, h;
};
// Copies are to be made within drawable: their exposure events are taken from now on.
void vesk_paint_marker_watch_copies(_XDisplay *display, unsigned long drawable);
// The rectangles copies could not fill, read since the last call (and forgotten here).
std::vector<vesk_copy_exposure> vesk_take_copy_exposures();
// 1 when there are such rectangles to take.
int vesk_copy_exposures_waiting();
