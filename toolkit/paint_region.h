// The region of memory the painter shares with the X server (MIT-SHM), and how it is made so
// that the server reads this client's memory and no other's.
//
// A System V segment is named to the server by its number, which the server looks up in its own
// IPC namespace: a client in a namespace of its own (a container without the host's IPC) is
// handed low numbers under which the server's namespace may hold another program's segment, and
// the server would attach that one and show its content in our window. So:
// - Where the server takes the region as a file descriptor (MIT-SHM 1.2, on a connection through
//   a local socket), the region is memory of the process's own (memfd_create) handed over as the
//   descriptor itself: no number, nothing to confuse, and nothing that outlives the two mappings.
// - Elsewhere (an older server, a TCP connection, a server that refuses the descriptor) it is a
//   System V segment, marked for removal as soon as it is mapped, before anything waits for the
//   server, so that a client killed at any moment leaves nothing behind; the server's attachment
//   is then proven once by content: random words are put from the region's start into a pixmap
//   and read back through the connection, and a server that read anything else has attached
//   memory that is not ours and is detached at once.
//
// The server maps the region read-only: it only ever reads what we put.
//
// Threads: GUI thread only.
#pragma once

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

struct vesk_paint_region {
  // shmseg: the server's name for the region; shmaddr: where this process has it.
  XShmSegmentInfo segment{};
  size_t bytes = 0;
  // 1 when made from a file descriptor (else a System V segment).
  int from_descriptor = 0;
};

// Makes a region of bytes and has the server of display attach it, confirmed with the server
// (a few round trips, once). depth is one whose images take 32-bit words in the host's byte order
// (24 or 32), for the proof of a System V segment. 1 and the region in *region; 0 when there is
// none (then *region is empty and why, of why_size bytes, says in words what failed). A server
// that refused a descriptor is said once in the log; the caller says the rest.
int vesk_share_paint_region(Display *display, GdkDisplay *gdk, size_t bytes, int depth,
                            vesk_paint_region *region, char *why, size_t why_size);

// The server lets go of the region once it has done what it was asked before (the requests go
// in order), and this process unmaps it now: nothing of it is left. *region is emptied.
void vesk_release_paint_region(Display *display, vesk_paint_region *region);

// An image of width x height 32-bit words at data (rows packed), as the painter's drawables of
// depth 24 or 32 take them (red, green and blue in the low three bytes). 0 when the X library
// refuses it.
int vesk_word_image(Display *display, char *data, int width, int height, int depth, XImage *image);

// The X error code in words, as the X library names it ("BadAccess (attempt to access private
// resource denied)"), into text of size bytes.
void vesk_x_error_words(Display *display, int code, char *text, size_t size);
#endif
