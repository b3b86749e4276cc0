// How a paint hands the screen pixels that the client works out row by row (a window's screen
// copy, the main window's background): rows of screen words, a band of rows at a time.
//
// On X11 each band is written into a part of one region of memory shared with the X server (kept
// for the whole process, as large as the screen, and made again when the screen changes size;
// see paint_region.h for how it is made so that the server reads this client's memory and no
// other's) that the server is done with, and put from there onto the paint's drawable. The
// connection learns how far the server has got from what it reads anyway (a paint sends events
// the server sends back as it goes and at its end), so a paint waits for the server only when
// the part it needs is still in use, and then once: after that wait all of the region is free,
// which holds all a paint of the whole screen puts. A band that would need a second wait (a
// paint that puts more than the screen) goes through the connection itself, as it does where
// the server offers no shared memory. A paint therefore never waits band by band, however the
// server is loaded.
//
// Nor does it wait long: a server that is not done within half a second (one behind a compositor
// that fills gigabytes may take minutes) is left to catch up. The paint leaves out what it has
// not put (it says so, and its caller names its window to vesk_row_painter_repaint_later); from
// then on, and also once the server has got past nothing the paints put for half a second, the
// server is behind: paints put nothing, windows ask the platform for no repaints
// (vesk_row_painter_server_behind), and the windows named are repainted once the server is past
// the requests made till then. The client sends the server next to nothing meanwhile, so it
// neither waits for it nor fills the connection, and its main loop (the game connection with it)
// goes on while the X server is slow.
//
// Every request of ours that the server could refuse is checked where it is made: making and
// attaching the shared region is confirmed with the server; should it fail, the painter says why
// once in the log and paints through the connection from then on. The bands' own requests are
// made so that the server cannot refuse them (sizes and offsets within what the protocol and the
// region hold); an error that comes anyway is taken as the connection reads it, rather than
// ending the client, and the first is said in the log (paint_errors.h).
//
// A context that is no X11 drawable, or that is scaled, or clipped other than by rectangles, is
// painted through cairo instead, a band at a time from memory of the process's own.
//
// Threads: GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;
typedef struct _GdkWindow GdkWindow;

// A rectangle of pixels: x, y of the top-left corner, width and height.
struct vesk_pixel_rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// Writes the screen words (0xAARRGGBB, opaque) of the pixels x .. x + width - 1 of row y into
// words.
typedef std::function<void(int x, int y, int width, uint32_t *words)> vesk_row_source;

class vesk_row_painter {
 public:
  // One paint onto context: its clip and its translation hold; its operator holds only where
  // the paint goes through cairo (the rows are opaque, so copying and blending agree).
  explicit vesk_row_painter(cairo_t *context);
  // Ends the paint: what it drew on the context's surface is known to cairo again.
  ~vesk_row_painter();
  vesk_row_painter(const vesk_row_painter &) = delete;
  vesk_row_painter &operator=(const vesk_row_painter &) = delete;

  // Paints the rectangle (in the context's user space), within the clip, with the words rows
  // writes; asks rows only for pixels within the clip. 0 when it could not put all of it: no
  // memory, or the paint left the rest out for an X server that is behind (left_out).
  int paint(const vesk_pixel_rect &rect, const vesk_row_source &rows);
  // How often this paint waited for the X server: 0 or 1.
  int waits() const { return waited; }
  // 1 once the paint has left out what it had still to put, the X server being behind: its
  // window is to be repainted later (vesk_row_painter_repaint_later).
  int left_out_some() const { return left_out; }

 private:
  struct x_target;
  int paint_through_cairo(const vesk_pixel_rect &rect, const vesk_row_source &rows);
  int put_piece(const vesk_pixel_rect &device, int dx, int dy, const vesk_row_source &rows);
  // Waits, at most the bound, for bytes of the region to be free: their offset, or -1.
  long wait_for_part(size_t bytes);

  cairo_t *context;
  std::unique_ptr<x_target> x;
  int waited = 0;
  int left_out = 0;
};

// The window, whose paint left some out, is repainted whole (with its windows within) once the X
// server has caught up, by the first vesk_row_painter_tick after it; a reference is held till
// then. Naming a window again before that does nothing more.
void vesk_row_painter_repaint_later(GdkWindow *window);

// 1 while the X server is behind the paints (see above), found out without waiting: a window
// then leaves its changes to the repaint that vesk_row_painter_repaint_later brings.
int vesk_row_painter_server_behind();

// Called on every tick of the client (from vesk_embedded_window::flush_pending): the windows
// left to repaint are repainted once the server has caught up (found out without waiting), and
// the pages of the shared region beyond its first megabyte that no paint of the last quarter to
// half second reached go back to the system. Cheap when there is nothing to do.
void vesk_row_painter_tick();

// Moving what a window already shows, rather than painting it again: the X server copies the
// pixels within the window. The window must show there exactly what it last painted, which
// vesk_row_painter_can_move tells; what a copy cannot fill (its source lay under another program's
// window) comes back from the server, and the platform is asked to paint it again from what the
// window holds, before anything moves further.
//
// 1 when pixels of window may be moved now: the server is not behind and no window waits for its
// repaint, the server is past the last move (found out without waiting), and no part of the
// window waits for the platform's paint.
int vesk_row_painter_can_move(GdkWindow *window);
// Each rectangle of region (in the window's own coordinates) takes the pixels dy rows below it
// (dy > 0), where both lie on what of the window can be drawn on and on the screen. The part of
// region so moved (the caller destroys it; empty when nothing could move), or null when no move
// was made.
cairo_region_t *vesk_row_painter_move(GdkWindow *window, const cairo_region_t *region, int dy);
// Moves made so far, each one of vesk_row_painter_move that copied something (for checks).
long vesk_row_painter_moves_made();

// Bytes of the band kept for paints through cairo (for checks).
size_t vesk_row_painter_cairo_band_bytes();
// For a test program: the contexts the paints of each depth share are made anew by the next
// paint of the depth, as by the first of the process, whatever paints came before.
void vesk_row_painter_forget_contexts();

// The nearest native window of window (window itself when it is one; null when none), and where
// window lies in it.
GdkWindow *vesk_native_window_of(GdkWindow *window, int *x, int *y);

// A drawing context for a window's own pixels that draws straight onto the surface of its
// nearest native window (through which the painter reaches the X drawable): user space is the
// window's own, clipped to what of the window can be drawn on and lies on the screen. Null
// without a native window.
// The caller destroys it.
cairo_t *vesk_window_context(GdkWindow *window);

// Paints one rectangle in a paint of its own (see vesk_row_painter); 0 when it left some out.
int vesk_paint_rows(cairo_t *context, const vesk_pixel_rect &rect, const vesk_row_source &rows);
