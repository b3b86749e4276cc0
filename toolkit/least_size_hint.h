// The least size a frame hints past GTK, carried by every write of the frame's size hints.
//
// GTK writes a frame's size hints (WM_NORMAL_HINTS) itself whenever it decides they changed: at
// its show, and after a layout when its least size, its gravity or its placement changed. Its
// least size is the frame's own (next to nothing with the menu bar held, see toolkit/frame.h),
// and a window manager that read the hints between GTK's write and the frame's answer would let
// the frame shrink below its bar. So the program has its own gdk_window_set_geometry_hints,
// which the dynamic linker finds before GDK's for every caller in the process, GTK's own
// included: a write for a window that has a least size registered carries that least size (at
// least; a larger one of GTK's stays) and a largest size no smaller, and is then handed on to
// GDK's. The window manager never reads a least size other than the frame's.
//
// GUI thread only.
#pragma once

#include <gdk/gdk.h>

// A window's registered least size, and the X request number of the last write of its hints
// that carried it (0: none yet).
struct vesk_least_size {
  int width = 0;
  int height = 0;
  unsigned long request = 0;
};

// Every later write of window's size hints carries least (which must outlive the registration);
// null clears the registration. Kept on the window itself: it goes with the window.
void vesk_least_size_register(GdkWindow *window, vesk_least_size *least);
// The least size registered for window, or null.
vesk_least_size *vesk_least_size_of(GdkWindow *window);

// out := in (or none) with a least size of at least width x height and a largest size (where
// in has one) no smaller than the least; *out_flags := flags with GDK_HINT_MIN_SIZE. A least
// size of 0 x 0 leaves in as it is.
void vesk_least_size_merge(const GdkGeometry *in, GdkWindowHints flags, int width, int height,
                           GdkGeometry *out, GdkWindowHints *out_flags);

// 1 when the program's gdk_window_set_geometry_hints is the one GDK's callers find.
int vesk_least_size_hint_is_the_programs();
// Whether GTK's own writes of a frame's hints carry its least size: 1 when the program's
// gdk_window_set_geometry_hints is the one the libraries find. Where another stands before it (a
// static or reordered link), the first call says so in the log ("Warning in
// vesk_least_size_hint - ..."), once for the process, and frames then write their least size
// again after GTK's own writes, as they did before the program had its own. Frames ask at their
// start.
int vesk_least_size_hint_carried();
// For a test: the lookup is taken to find found (null: what the dynamic linker finds again), and
// the next vesk_least_size_hint_carried asks anew.
void vesk_least_size_hint_suppose_found(void *found);
