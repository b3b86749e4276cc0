// The event a client sends itself after its pixels went to the X server from memory the two
// share. Once it is back, the connection knows the server is past the paint and that memory may
// be written again. It arrives by itself, with whatever the connection next reads; it is
// dropped there, before it is queued, so the main loop never wakes up just to throw it away.
#pragma once

struct _XDisplay;

// Readies the display for markers (the name of the marker's type is asked of the server, so
// the first call waits for it). Only one display takes markers: 0 for any other, and when the
// server does not answer.
int vesk_paint_marker_ready(_XDisplay *display);
// Sends the marker to window, a window of this client on the readied display.
void vesk_send_paint_marker(_XDisplay *display, unsigned long window);
