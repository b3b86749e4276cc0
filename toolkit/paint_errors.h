// Errors the X server reports for the requests that put a paint's pixels. The painter makes them
// so that the server has no reason to refuse them; an error that comes anyway (a drawable gone
// under a paint, a region the server lost) is taken where the connection reads it, without a
// wait and without ending the client, and the first is said in the log once, in words.
//
// Threads: GUI thread only.
#pragma once

struct _XDisplay;

// Watches the errors of display from now on. Only one display is watched: 0 for any other.
int vesk_watch_paint_errors(_XDisplay *display);
// The requests with serials first to last (both included) are a paint's own: an error of one of
// them is taken and, the first time, said in the log. The server's answers to requests before
// it has caught up with are no longer looked for.
void vesk_paint_requests(_XDisplay *display, unsigned long first, unsigned long last);
// Forgets that an error was said, so that the next is said again: for a test program, whose
// tests run in one process, each test that provokes an error reading it in the log.
void vesk_paint_errors_forget_said();
