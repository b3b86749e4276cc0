// A frame's repaint of a native window, in pieces the X server pays for by their own size.
//
// GDK paints what changed in a native window (the top-level's widgets and the windows within it)
// in one frame, through one new buffer as large as the bounding box of all of it: a change to
// the command line and one to the main display's scroll bar, far apart, went through a buffer
// nearly the size of the window (at 7680 x 4320 some 124 MB the X server made, filled and
// copied after every typed line), and a resize or an expose of the whole window through one of
// the whole window. GDK hands each such repaint to the program as one expose event, which GTK
// paints in one go (begin the frame's buffer for the event's region, draw the whole widget tree
// clipped to it, copy the buffer to the window).
//
// So the program has its own gdk_event_handler_set, which the dynamic linker finds before GDK's
// for every caller in the process (GTK's start, and wxWidgets' yield, which puts its own handler
// in and GTK's back after): whatever handler is set is called through the program's, which
// hands an expose of a native window on in pieces: the region's rectangles that lie near one
// another form one piece, and a piece larger than a bounded number of pixels goes in bands of
// rows. Each piece is an expose of its own: GTK paints the whole widget tree clipped to it,
// through a buffer of the piece's own bounding box. The pieces are disjoint and together are the
// region, so the window then holds the pixels one repaint of the whole region would have drawn.
// Before that, the windows that paint every pixel of theirs themselves (see
// vesk_expose_split_set_direct) paint their parts of the region at once, straight onto the
// window, and only the rest goes to GTK: a resize or an expose of the whole window buffers only
// what GTK draws.
//
// GUI thread only.
#pragma once

#include <vector>

typedef struct _cairo_region cairo_region_t;
typedef struct _GdkWindow GdkWindow;

// The largest buffer, in pixels, a piece of an expose is painted through (8 MB at 32 bits).
constexpr long kVeskExposeLargestPiece = 2L << 20;

// Splits region as above (pieces of at most largest pixels of bounding box, unless a single
// row of a rectangle is wider); out gets new regions, which the caller destroys. An empty region
// gives none; a region that needs no splitting gives one copy.
void vesk_expose_split(const cairo_region_t *region, long largest,
                       std::vector<cairo_region_t *> &out);

// Before an expose of native is split, direct paints at once what it can of region (in native's
// coordinates: the parts that windows painting every pixel of theirs hold) and takes that out of
// it; only the rest goes to GTK. Null: nothing is painted so. Returns the one set before.
typedef void (*vesk_expose_direct_painter)(GdkWindow *native, cairo_region_t *region);
vesk_expose_direct_painter vesk_expose_split_set_direct(vesk_expose_direct_painter direct);

// For checks: the exposes go in pieces of at most pixels (0: kVeskExposeLargestPiece again).
void vesk_expose_split_set_largest(long pixels);

// 1 when the program's gdk_event_handler_set is the one the libraries find, so that every
// handler set comes through the split. Where another stands before it, the first call says so
// in the log once, and the split is put in front of GTK's own handler there and then (until
// something else sets one).
int vesk_expose_split_in_front();
