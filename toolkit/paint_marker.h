// The event a window sends itself after its pixels went to the X server from memory the two
// share. Once it is back, the connection knows the server is past the paint and that memory may
// be written again. It arrives by itself, with whatever the connection next reads; it is
// dropped there, before it is queued, so the main loop never wakes up just to throw it away.
#pragma once

struct _GdkWindow;

// Sends the marker to the toplevel window (an X11 window). The first call installs the filter
// on the window's display; only that display gets markers.
void vesk_send_paint_marker(_GdkWindow *toplevel);
