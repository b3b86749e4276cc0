#include "toolkit/row_painter.h"

#include <cairo.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>

#include "foundation/library_notify.h"
#include "toolkit/paint_errors.h"
#include "toolkit/on_screen.h"
#include "toolkit/paint_marker.h"
#include "toolkit/paint_region.h"
#include "toolkit/region_parts.h"

namespace {

// Bytes of one band: a paint's rows go a band at a time, so that the rows being worked out and
// the memory they go to stay in the processor's cache.
constexpr int64_t kBandBytes = int64_t(1) << 20;
// Bytes of the region shared with the X server: room for all a paint of the whole screen puts,
// so that a paint waits for the server once at the most (for what the paints before it put),
// and at least for several bands in flight at once, so that the server reads one while the
// next is written. Its pages cost memory only once written.
constexpr size_t kLeastSharedBytes = size_t(4) << 20;
constexpr size_t kMostSharedBytes = size_t(512) << 20;
// The part of the region whose pages stay with the process for good (most paints are smaller).
// Beyond it, the pages that paints of the last quarter to half second did not reach go back
// to the system, but for those a paint of the largest window of the process that shows needs
// (see shown_window_bytes).
constexpr size_t kKeptBytes = size_t(kBandBytes);
constexpr auto kRecentPaints = std::chrono::milliseconds(250);
// The longest a paint waits for the X server to be done with the region. Any longer, and the
// client's main loop (its game connection with it) would wait as long as the server takes,
// which behind a compositor filling gigabytes has been well over a minute: the paint gives up
// instead, and its window is painted again once the server has caught up.
constexpr auto kLongestWait = std::chrono::milliseconds(500);
// The largest width, height or coordinate the protocol carries for an image (16 bits, signed
// where a coordinate).
constexpr int kMaxSide = 32767;

int band_rows(int width) {
  return static_cast<int>(std::clamp<int64_t>(kBandBytes / (int64_t(std::max(width, 1)) * 4), 1, kMaxSide));
}

vesk_pixel_rect intersection(const vesk_pixel_rect &a, const vesk_pixel_rect &b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
  const int y1 = std::min(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
  if (x0 >= x1 || y0 >= y1) return vesk_pixel_rect{};
  return vesk_pixel_rect{x0, y0, x1 - x0, y1 - y0};
}

// The band through which a paint onto a surface that is no X11 drawable goes: memory of the
// process's own, which cairo copies from while it paints, so it is free again at once. It is kept
// for the next paint while it holds no more than two bands' worth; a band of another shape is
// made anew, so that a narrow tall paint followed by a wide one never makes one as wide as the
// one and as tall as the other.
constexpr int64_t kMostKeptCairoBand = 2 * kBandBytes;

struct cairo_band {
  cairo_surface_t *image = nullptr;
  int width = 0, rows = 0;
};
cairo_band kept_cairo_band;

cairo_surface_t *band_image(int width, int rows) {
  cairo_band &band = kept_cairo_band;
  if (band.image && band.width >= width && band.rows >= rows &&
      int64_t(band.width) * band.rows * 4 <= std::max<int64_t>(kMostKeptCairoBand, int64_t(width) * rows * 4))
    return band.image;
  if (band.image) cairo_surface_destroy(band.image);
  band = cairo_band{};
  cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, rows);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  band = cairo_band{image, width, rows};
  return image;
}

#ifdef GDK_WINDOWING_X11

// What the painter keeps of the one X display it paints on.
struct display_state {
  Display *display = nullptr;
  GdkDisplay *gdk = nullptr;
  // Whether 32-bit pixels in the host's byte order make an image of depth 24 and of depth 32.
  int image_depth_24 = 0, image_depth_32 = 0;
  GC gc_24 = nullptr, gc_32 = nullptr;

  // The shared region, while the server has one of ours.
  int shared = 0;
  vesk_paint_region region;
  // Set once the server has no region of ours or refused one: the connection carries every band
  // from then on.
  int without = 0;
  Window marker_window = 0;
  int no_markers = 0;
  // The parts of the region the server may still read.
  vesk_region_parts parts;
  // The far end of what paints have written since pages were last given back, and of what
  // they wrote in the current and in the last stretch of kRecentPaints (which began at
  // recent_start).
  size_t far_end = 0;
  size_t recent_end = 0, last_end = 0;
  std::chrono::steady_clock::time_point recent_start;
  // The pages before this have been written since the region was made or last given back.
  size_t populated = 0;
  // When the server was last seen past a part, or a part was taken while none was in use.
  std::chrono::steady_clock::time_point progress;
  // Set when the server has been found behind (a paint gave up waiting for it, or it got past
  // nothing for kLongestWait while parts were in use), until it is past the requests made till
  // then (behind_serial the last of them): meanwhile paints put nothing.
  int behind = 0;
  unsigned long behind_serial = 0;
  // The request after the last move within a window (a marker): once the server is past it, all
  // the move could not fill is known.
  unsigned long move_serial = 0;
  int moved = 0;
};

display_state &state() {
  static auto *s = new display_state;
  return *s;
}

// The context for drawables of a depth, made on a pixmap of the painter's own. Made on a paint's
// drawable, it was never made when that drawable had gone by the time the server read the
// request (a window destroyed under the first paint of its depth), and the server refused every
// later paint of the depth.
GC context_for_depth(display_state &s, int depth) {
  GC &gc = depth == 24 ? s.gc_24 : s.gc_32;
  if (gc) return gc;
  const Pixmap own = XCreatePixmap(s.display, DefaultRootWindow(s.display), 1, 1, depth);
  gc = XCreateGC(s.display, own, 0, nullptr);
  XFreePixmap(s.display, own);
  return gc;
}

// Says once for the life of the process why the painter goes on without shared memory: every
// paint would say the same again.
void note_once(const char *why) {
  static int said = 0;
  if (said || debug_level <= 0) return;
  said = 1;
  debug_printf("Warning in vesk_row_painter - %s; painting through the connection.\n", why);
}

int pixel_format_is_32_bit(Display *display, int depth) {
  int count = 0;
  XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
  int found = 0;
  for (int i = 0; i < count; i++)
    if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad == 32;
  if (formats) XFree(formats);
  return found;
}

// The region's size for the screen as it is now: room for all a paint of the whole screen puts.
size_t region_bytes(Display *display) {
  const int screen = DefaultScreen(display);
  const size_t whole_screen = size_t(std::max(DisplayWidth(display, screen), 1)) *
                              size_t(std::max(DisplayHeight(display, screen), 1)) * 4;
  return std::clamp(whole_screen, kLeastSharedBytes, kMostSharedBytes);
}

// Lets the region go, with all that was known of its parts.
void release_region(display_state &s, Display *display) {
  vesk_release_paint_region(display, &s.region);
  s.shared = 0;
  s.parts.reset(0);
  s.far_end = s.recent_end = s.last_end = s.populated = 0;
  s.behind = 0;
}

// Readies the connection for markers, which the server sends back to a window of ours that
// nothing else uses once it is past a paint. 0 when the server cannot do so (then nothing is
// shared with it either).
int ready_markers(display_state &s) {
  if (s.marker_window) return 1;
  if (s.no_markers) return 0;
  gdk_x11_display_error_trap_push(s.gdk);
  XSetWindowAttributes none{};
  s.marker_window = XCreateWindow(s.display, DefaultRootWindow(s.display), -1, -1, 1, 1, 0,
                                  CopyFromParent, InputOnly, CopyFromParent, 0, &none);
  const int ready = vesk_paint_marker_ready(s.display);
  if (gdk_x11_display_error_trap_pop(s.gdk) || !ready) {
    s.marker_window = 0;
    s.no_markers = 1;
    return 0;
  }
  return 1;
}

// Makes the shared region at the screen's size and has the server attach it, confirmed with
// the server (a server that cannot reach our memory, or whose limits refuse it, refuses the
// attachment); said once in the log when there is none.
void share_region(display_state &s) {
  if (!ready_markers(s)) {
    s.without = 1;
    note_once("the X server does not tell when it is past a paint");
    return;
  }
  char why[256] = "";
  const int depth = s.image_depth_24 ? 24 : 32;
  if (!vesk_share_paint_region(s.display, s.gdk, region_bytes(s.display), depth, &s.region, why,
                               sizeof why)) {
    s.without = 1;
    note_once(why);
    return;
  }
  s.shared = 1;
  s.parts.reset(s.region.bytes);
}

display_state *state_for(Display *display, GdkDisplay *gdk) {
  display_state &s = state();
  if (s.display != display) {
    // Another display (a test's): what the old one had goes with its connection.
    release_region(s, nullptr);
    s = display_state{};
    s.display = display;
    s.gdk = gdk;
    const bool host_lsb = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    if ((ImageByteOrder(display) == LSBFirst) == host_lsb) {
      s.image_depth_24 = pixel_format_is_32_bit(display, 24);
      s.image_depth_32 = pixel_format_is_32_bit(display, 32);
    }
    vesk_watch_paint_errors(display);
    if (!s.image_depth_24 && !s.image_depth_32) s.without = 1;
  }
  // Paints through the connection are marked too: how long the server takes to answer is what
  // windows pace their frames by.
  ready_markers(s);
  if (s.without) return &s;
  // The region follows the screen: one made for a smaller screen (a monitor plugged in since)
  // would send most bands of a large window through the connection.
  if (s.shared && s.region.bytes != region_bytes(display)) release_region(s, display);
  if (!s.shared) share_region(s);
  return &s;
}

// Drops the parts the server is known to be done with, after taking in what the connection has
// brought meanwhile (without waiting for more).
void retire(display_state &s) {
  if (!s.parts.in_use()) return;
  const unsigned long oldest = s.parts.oldest_serial();
  if (!vesk_request_done(oldest, LastKnownRequestProcessed(s.display)))
    XEventsQueued(s.display, QueuedAfterReading);
  s.parts.server_past(LastKnownRequestProcessed(s.display));
  if (!s.parts.in_use() || s.parts.oldest_serial() != oldest)
    s.progress = std::chrono::steady_clock::now();
}

// Has the system give the region's pages up to at least end (and some way beyond) in one go:
// page by page, as the bands first write them, each costs a fault, which on a virtual machine
// is most of what a paint of a large window costs.
void populate(display_state &s, size_t end) {
#ifdef MADV_POPULATE_WRITE
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t from = s.populated / page * page;
  const size_t to = std::min((std::max(end, s.populated + size_t(kBandBytes)) + page - 1) / page * page, s.region.bytes);
  if (to > from && madvise(s.region.segment.shmaddr + from, to - from, MADV_POPULATE_WRITE) != 0) return;
  s.populated = std::max(s.populated, to);
#else
  (void)s;
  (void)end;
#endif
}

// The server is behind from here on, until it is past the requests made so far.
void fall_behind(display_state &s) {
  if (s.behind) return;
  s.behind = 1;
  s.behind_serial = NextRequest(s.display) - 1;
}

// The bytes a paint of the whole of the largest top-level window of the process that shows puts,
// as far as the region holds them. Their pages stay written: an expose of the whole window
// (another window over it taken away) is painted at once from the screen copies, and with the
// pages given back it first had both sides fault every page in again, one at a time: at
// 3840 x 2160 that took most of the 115 ms from the server's expose to the right pixels. Memory
// the window's own pixels already take twice over (its bitmap and its screen copy) in the process.
size_t shown_window_bytes(const display_state &s) {
  GdkScreen *screen = s.gdk ? gdk_display_get_default_screen(s.gdk) : nullptr;
  if (!screen) return 0;
  size_t most = 0;
  GList *windows = gdk_screen_get_toplevel_windows(screen);
  for (GList *w = windows; w; w = w->next) {
    GdkWindow *window = GDK_WINDOW(w->data);
    if (gdk_window_is_viewable(window))
      most = std::max(most, size_t(std::max(gdk_window_get_width(window), 0)) *
                                size_t(std::max(gdk_window_get_height(window), 0)) * 4);
  }
  g_list_free(windows);
  return std::min(most, s.region.bytes);
}

// Whether the server is past what was in use when a paint last gave up (found out without
// waiting); clears behind once it is.
int caught_up(display_state &s) {
  if (!s.behind) return 1;
  retire(s);
  // Past the marker, or past every part taken before it (the parts are given back in order).
  const int past = vesk_request_done(s.behind_serial, LastKnownRequestProcessed(s.display)) ||
                   !s.parts.in_use() ||
                   !vesk_request_done(s.parts.oldest_serial(), s.behind_serial);
  if (past) s.behind = 0;
  return past;
}

#endif

// The windows whose paint gave up, each with a reference held, to be repainted once the X
// server has caught up.
std::vector<GdkWindow *> &repaints_held() {
  static auto *held = new std::vector<GdkWindow *>;
  return *held;
}

}  // namespace

#ifdef GDK_WINDOWING_X11
struct vesk_row_painter::x_target {
  display_state *s;
  GdkDisplay *gdk;
  cairo_surface_t *surface;
  Drawable drawable;
  int depth;
  GC gc;
  // User space to the drawable's pixels.
  int dx, dy;
  // The clip, in the drawable's pixels.
  std::vector<vesk_pixel_rect> clips;
  // Rows that go through the connection.
  std::vector<uint32_t> band;
  // Bytes put from the shared region since the last marker.
  size_t unmarked = 0;
  // Whether the paint has put a band from the shared region.
  int begun = 0;
  // Whether the paint has put anything at all.
  int put_any = 0;
};
#else
struct vesk_row_painter::x_target {};
#endif

vesk_row_painter::vesk_row_painter(cairo_t *painted) : context(painted) {
#ifdef GDK_WINDOWING_X11
  cairo_surface_t *surface = context ? cairo_get_target(context) : nullptr;
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_XLIB) return;
  Display *display = cairo_xlib_surface_get_display(surface);
  GdkDisplay *gdk = display ? gdk_x11_lookup_xdisplay(display) : nullptr;
  Visual *visual = cairo_xlib_surface_get_visual(surface);
  const int depth = cairo_xlib_surface_get_depth(surface);
  if (!gdk || !visual || visual->c_class != TrueColor || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff || (depth != 24 && depth != 32))
    return;
  // Pixels go to the drawable as they are: only a context that maps user space onto them one
  // to one, moved by whole pixels, and clipped by whole pixels.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  cairo_matrix_t m;
  cairo_get_matrix(context, &m);
  // Device space is the surface's once its device offset is added (a double buffer's, say).
  double ox = 0, oy = 0, offset_x = 0, offset_y = 0;
  cairo_user_to_device(context, &ox, &oy);
  cairo_surface_get_device_offset(surface, &offset_x, &offset_y);
  ox += offset_x;
  oy += offset_y;
  if (sx != 1 || sy != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 ||
      ox != std::floor(ox) || oy != std::floor(oy) || std::fabs(ox) > kMaxSide || std::fabs(oy) > kMaxSide)
    return;
  cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(context);
  if (!list) return;
  std::vector<vesk_pixel_rect> clips;
  int whole = list->status == CAIRO_STATUS_SUCCESS;
  const vesk_pixel_rect drawable_area{0, 0, kMaxSide, kMaxSide};
  for (int i = 0; whole && i < list->num_rectangles; i++) {
    const cairo_rectangle_t &r = list->rectangles[i];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height) && std::fabs(r.x) < INT_MAX / 2 &&
            std::fabs(r.y) < INT_MAX / 2 && r.width < INT_MAX / 2 && r.height < INT_MAX / 2;
    const vesk_pixel_rect c = intersection(
        vesk_pixel_rect{int(r.x + ox), int(r.y + oy), int(r.width), int(r.height)}, drawable_area);
    if (whole && !c.empty()) clips.push_back(c);
  }
  cairo_rectangle_list_destroy(list);
  if (!whole) return;
  display_state *s = state_for(display, gdk);
  if (!(depth == 24 ? s->image_depth_24 : s->image_depth_32)) return;
  // Whatever cairo still holds for the surface goes to the server before our pixels do.
  cairo_surface_flush(surface);
  gdk_x11_display_error_trap_push(gdk);
  const GC gc = context_for_depth(*s, depth);
  const Drawable drawable = cairo_xlib_surface_get_drawable(surface);
  x.reset(new x_target{s, gdk, surface, drawable, depth, gc, int(ox), int(oy),
                       std::move(clips), {}, 0, 0, 0});
#endif
}

vesk_row_painter::~vesk_row_painter() {
#ifdef GDK_WINDOWING_X11
  if (!x) return;
  // The server sends this back once it is past the paint: reading it, the connection learns
  // that the region may be written again, before any paint asks, and when it came back tells
  // what the paint cost the server.
  if (x->unmarked || x->put_any) vesk_send_paint_marker(x->s->display, x->s->marker_window);
  gdk_x11_display_error_trap_pop_ignored(x->gdk);
  cairo_surface_mark_dirty(x->surface);
#endif
}

int vesk_row_painter::paint(const vesk_pixel_rect &rect, const vesk_row_source &rows) {
  if (rect.empty()) return 1;
  if (!x) return paint_through_cairo(rect, rows);
#ifdef GDK_WINDOWING_X11
  // Nothing more for a server that is behind: what the paint would put waits for it to catch up.
  if (x->s->shared && x->s->behind && !caught_up(*x->s)) left_out = 1;
  const vesk_pixel_rect device{rect.x + x->dx, rect.y + x->dy, rect.w, rect.h};
  int ok = 1;
  for (const vesk_pixel_rect &clip : x->clips) {
    if (left_out) break;
    const vesk_pixel_rect piece = intersection(device, clip);
    if (!piece.empty()) ok &= put_piece(piece, x->dx, x->dy, rows);
  }
  return ok && !left_out;
#else
  return 1;
#endif
}

int vesk_row_painter::put_piece(const vesk_pixel_rect &piece, int dx, int dy,
                                const vesk_row_source &rows) {
#ifdef GDK_WINDOWING_X11
  display_state &s = *x->s;
  const int w = piece.w;
  const int most = band_rows(w);
  for (int top = piece.y; top < piece.y + piece.h;) {
    const int n = std::min(most, piece.y + piece.h - top);
    const size_t bytes = size_t(w) * 4 * size_t(n);
    long offset = -1;
    if (s.shared) {
      retire(s);
      if (!x->begun) s.parts.begin_paint(bytes);
      x->begun = 1;
      offset = s.parts.free_part(bytes);
      if (offset < 0 && (!waited || s.behind)) {
        // The whole region is still in use: this paint waits for the server once, and a band
        // that would need a second wait goes through the connection. A server that is not done
        // within the bound (or was not when a paint last gave up, and still is not) is left to
        // catch up: the rest of the paint is left out, to be painted again then.
        if (!s.behind) {
          waited = 1;
          offset = wait_for_part(bytes);
        }
        if (offset < 0) {
          left_out = 1;
          fall_behind(s);
          return 1;
        }
      }
    }
    uint32_t *words;
    if (offset >= 0) {
      if (size_t(offset) + bytes > s.populated) populate(s, size_t(offset) + bytes);
      words = reinterpret_cast<uint32_t *>(s.region.segment.shmaddr + offset);
    } else {
      if (x->band.size() < size_t(w) * size_t(n)) {
        x->band.clear();
        x->band.shrink_to_fit();
        x->band.resize(size_t(w) * size_t(n));
      }
      words = x->band.data();
    }
    for (int r = 0; r < n; r++) rows(piece.x - dx, top + r - dy, w, words + size_t(r) * size_t(w));
    XImage image;
    if (!vesk_word_image(s.display, reinterpret_cast<char *>(words), w, n, x->depth, &image)) return 0;
    const unsigned long first = NextRequest(s.display);
    if (offset >= 0) {
      image.obdata = reinterpret_cast<char *>(&s.region.segment);
      XShmPutImage(s.display, x->drawable, x->gc, &image, 0, 0, piece.x, top, w, n, False);
      if (!s.parts.in_use()) s.progress = std::chrono::steady_clock::now();
      s.parts.take(size_t(offset), bytes, first);
      s.far_end = std::max(s.far_end, size_t(offset) + bytes);
      s.recent_end = std::max(s.recent_end, size_t(offset) + bytes);
    } else {
      // (The X library cuts a band larger than a request may be into several.)
      XPutImage(s.display, x->drawable, x->gc, &image, 0, 0, piece.x, top, w, n);
    }
    vesk_paint_requests(s.display, first, NextRequest(s.display) - 1);
    x->put_any = 1;
    if (offset >= 0) {
      // A long paint learns as it goes how far the server has got, from markers along the way.
      x->unmarked += bytes;
      if (x->unmarked >= s.region.bytes / 4) {
        vesk_send_paint_marker(s.display, s.marker_window);
        x->unmarked = 0;
      }
    }
    top += n;
  }
  return 1;
#else
  (void)piece, (void)dx, (void)dy, (void)rows;
  return 1;
#endif
}

long vesk_row_painter::wait_for_part(size_t bytes) {
#ifdef GDK_WINDOWING_X11
  display_state &s = *x->s;
  // The server sends something back once it is past this paint's bands so far (each paint
  // before it sent its marker at its end); all of it goes now.
  if (x->unmarked) {
    vesk_send_paint_marker(s.display, s.marker_window);
    x->unmarked = 0;
  }
  XFlush(s.display);
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    retire(s);
    const long offset = s.parts.free_part(bytes);
    if (offset >= 0) return offset;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return -1;
    // Until the connection brings more (read without waiting by the next retire), or the bound.
    pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
    const int ready = poll(
        &connection, 1,
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
    if (ready > 0 && (connection.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
  }
#else
  (void)bytes;
  return -1;
#endif
}

int vesk_row_painter::paint_through_cairo(const vesk_pixel_rect &rect, const vesk_row_source &rows) {
  if (!context) return 0;
  double x1, y1, x2, y2;
  cairo_clip_extents(context, &x1, &y1, &x2, &y2);
  const vesk_pixel_rect clip{int(std::floor(x1)), int(std::floor(y1)),
                             int(std::ceil(x2)) - int(std::floor(x1)),
                             int(std::ceil(y2)) - int(std::floor(y1))};
  const vesk_pixel_rect area = intersection(rect, clip);
  if (area.empty()) return 1;
  const int most = band_rows(area.w);
  cairo_surface_t *band = band_image(area.w, std::min(most, area.h));
  if (!band) return 0;
  uint8_t *data = cairo_image_surface_get_data(band);
  const int stride = cairo_image_surface_get_stride(band);
  cairo_save(context);
  for (int top = area.y; top < area.y + area.h;) {
    const int n = std::min(most, area.y + area.h - top);
    // Cairo has copied the last band by the time its fill returned; this only lets go of it.
    cairo_surface_flush(band);
    for (int r = 0; r < n; r++)
      rows(area.x, top + r, area.w, reinterpret_cast<uint32_t *>(data + size_t(r) * size_t(stride)));
    cairo_surface_mark_dirty(band);
    cairo_set_source_surface(context, band, area.x, top);
    cairo_rectangle(context, area.x, top, area.w, n);
    cairo_fill(context);
    top += n;
  }
  cairo_restore(context);
  return 1;
}

void vesk_row_painter_repaint_later(GdkWindow *window) {
  std::vector<GdkWindow *> &held = repaints_held();
  if (!window || std::find(held.begin(), held.end(), window) != held.end()) return;
  held.push_back(static_cast<GdkWindow *>(g_object_ref(window)));
}

namespace {
long moves_made = 0;
}  // namespace

#ifdef GDK_WINDOWING_X11
namespace {

// Has the platform paint again, from what the windows hold, whatever moves within them could not
// fill.
void repaint_exposures(display_state &s) {
  for (const vesk_copy_exposure &e : vesk_take_copy_exposures()) {
    GdkWindow *native = gdk_x11_window_lookup_for_display(s.gdk, e.drawable);
    if (!native || gdk_window_is_destroyed(native)) continue;
    const GdkRectangle rect{e.x, e.y, e.w, e.h};
    gdk_window_invalidate_rect(native, &rect, TRUE);
  }
}

}  // namespace
#endif

int vesk_row_painter_can_move(GdkWindow *window) {
#ifdef GDK_WINDOWING_X11
  if (!window || !GDK_IS_X11_WINDOW(window) || gdk_window_is_destroyed(window)) return 0;
  display_state &s = state();
  if (s.display != GDK_WINDOW_XDISPLAY(window) || !s.marker_window) return 0;
  // A window that waits for its repaint shows what it held some time ago.
  if (!repaints_held().empty() || (s.behind && !caught_up(s))) return 0;
  if (s.moved) {
    // The server is past the last move, so all it could not fill has been read: painted again
    // by the platform before anything moves further.
    if (!vesk_request_done(s.move_serial, LastKnownRequestProcessed(s.display)))
      XEventsQueued(s.display, QueuedAfterReading);
    if (!vesk_request_done(s.move_serial, LastKnownRequestProcessed(s.display))) return 0;
    s.moved = 0;
  }
  repaint_exposures(s);
  return 1;
#else
  (void)window;
  return 0;
#endif
}

cairo_region_t *vesk_row_painter_move(GdkWindow *window, const cairo_region_t *region, int dy) {
#ifdef GDK_WINDOWING_X11
  if (!window || dy <= 0 || !region || cairo_region_is_empty(region) || !GDK_IS_X11_WINDOW(window))
    return nullptr;
  int ox = 0, oy = 0;
  GdkWindow *native = vesk_native_window_of(window, &ox, &oy);
  if (!native || gdk_window_is_destroyed(native)) return nullptr;
  Display *display = GDK_WINDOW_XDISPLAY(native);
  GdkDisplay *gdk = gdk_window_get_display(native);
  display_state *s = state_for(display, gdk);
  const int depth = gdk_visual_get_depth(gdk_window_get_visual(native));
  if (!s->marker_window || (depth != 24 && depth != 32)) return nullptr;
  // Both ends of each copy lie where the window can be drawn on and on the screen: what lies
  // elsewhere (under a sibling, beyond the screen's edge) is not the window's to move.
  cairo_region_t *area = gdk_window_get_clip_region(window);
  cairo_rectangle_int_t shown;
  if (vesk_window_on_screen(native, &shown)) {
    shown.x -= ox;
    shown.y -= oy;
    cairo_region_intersect_rectangle(area, &shown);
  }
  const cairo_rectangle_int_t coordinates{-ox, -oy, kMaxSide, kMaxSide};
  cairo_region_intersect_rectangle(area, &coordinates);
  cairo_region_t *moved = cairo_region_copy(region);
  cairo_region_intersect(moved, area);
  cairo_region_translate(area, 0, -dy);
  cairo_region_intersect(moved, area);
  cairo_region_destroy(area);
  // A part the platform is still to paint shows something else than the window holds there:
  // nothing moves from there or to there. (The area is taken to be looked at, and given back.)
  if (cairo_region_t *waiting = gdk_window_get_update_area(window)) {
    cairo_region_t *ends = cairo_region_copy(moved);
    cairo_region_translate(ends, 0, dy);
    cairo_region_union(ends, moved);
    cairo_region_intersect(ends, waiting);
    const int clear = cairo_region_is_empty(ends);
    cairo_region_destroy(ends);
    gdk_window_invalidate_region(window, waiting, FALSE);
    cairo_region_destroy(waiting);
    if (!clear) {
      cairo_region_destroy(moved);
      return nullptr;
    }
  }
  const int n = cairo_region_num_rectangles(moved);
  if (n == 0) return moved;
  const Drawable drawable = GDK_WINDOW_XID(native);
  gdk_x11_display_error_trap_push(gdk);
  const GC gc = context_for_depth(*s, depth);
  // (A new context makes exposure events: what a copy cannot fill is told.)
  vesk_paint_marker_watch_copies(display, drawable);
  const unsigned long first = NextRequest(display);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(moved, i, &r);
    XCopyArea(display, drawable, drawable, gc, r.x + ox, r.y + oy + dy, r.width, r.height,
              r.x + ox, r.y + oy);
  }
  vesk_paint_requests(display, first, NextRequest(display) - 1);
  moves_made++;
  s->move_serial = NextRequest(display);
  s->moved = 1;
  vesk_send_paint_marker(display, s->marker_window);
  gdk_x11_display_error_trap_pop_ignored(gdk);
  return moved;
#else
  (void)window, (void)region, (void)dy;
  return nullptr;
#endif
}

long vesk_row_painter_moves_made() { return moves_made; }

int vesk_row_painter_server_behind() {
#ifdef GDK_WINDOWING_X11
  display_state &s = state();
  if (!s.display || !s.shared) return 0;
  if (s.behind) return !caught_up(s);
  retire(s);
  if (!s.parts.in_use() || std::chrono::steady_clock::now() - s.progress < kLongestWait) return 0;
  fall_behind(s);
  return 1;
#else
  return 0;
#endif
}

void vesk_row_painter_tick() {
#ifdef GDK_WINDOWING_X11
  display_state &s = state();
  std::vector<GdkWindow *> &held = repaints_held();
  // The tick of an idle client: nothing to repaint and no pages beyond the kept part to give
  // back (the pages written are the first ones).
  if (held.empty() && s.far_end <= kKeptBytes && !vesk_copy_exposures_waiting()) return;
  // What moves could not fill is painted again soon, whether or not a move follows.
  if (s.display) repaint_exposures(s);
  if (!held.empty() && (!s.display || caught_up(s))) {
    // Each whole, its windows within included: the paint that gave up did not say what it left
    // out, and a window left behind meanwhile may have been too.
    std::vector<GdkWindow *> windows;
    windows.swap(held);
    for (GdkWindow *window : windows) {
      if (!gdk_window_is_destroyed(window)) gdk_window_invalidate_rect(window, nullptr, TRUE);
      g_object_unref(window);
    }
  }
  if (!s.shared) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - s.recent_start >= kRecentPaints) {
    s.last_end = s.recent_end;
    s.recent_end = 0;
    s.recent_start = now;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t needed = (std::max({kKeptBytes, s.recent_end, s.last_end}) + page - 1) / page * page;
  if (s.far_end <= needed) return;
  needed = std::max(needed, (shown_window_bytes(s) + page - 1) / page * page);
  if (s.far_end <= needed) return;
  // Once the server is past all of it (found out without waiting), what lies beyond the part
  // recent paints reached is given back for both sides: the pages a paint of a large window
  // wrote would otherwise stay with the process for good. Paints start again at the region's
  // beginning whenever the server is past all there, so small ones keep to the first part.
  retire(s);
  if (s.parts.in_use_end() > needed) return;
  const size_t to = std::min((s.far_end + page - 1) / page * page, s.region.bytes);
  if (to > needed) madvise(s.region.segment.shmaddr + needed, to - needed, MADV_REMOVE);
  s.far_end = needed;
  s.populated = std::min(s.populated, needed);
#endif
}

size_t vesk_row_painter_cairo_band_bytes() {
  return size_t(kept_cairo_band.width) * size_t(kept_cairo_band.rows) * 4;
}

void vesk_row_painter_forget_contexts() {
#ifdef GDK_WINDOWING_X11
  display_state &s = state();
  for (GC *gc : {&s.gc_24, &s.gc_32}) {
    if (*gc) XFreeGC(s.display, *gc);
    *gc = nullptr;
  }
#endif
}

GdkWindow *vesk_native_window_of(GdkWindow *window, int *x, int *y) {
  *x = *y = 0;
  GdkWindow *native = window;
  while (native && !gdk_window_has_native(native)) {
    int px = 0, py = 0;
    gdk_window_get_position(native, &px, &py);
    *x += px;
    *y += py;
    native = gdk_window_get_parent(native);
  }
  return native;
}

cairo_t *vesk_window_context(GdkWindow *window) {
  if (!window) return nullptr;
  // A window without a native one of its own draws on its nearest native ancestor's surface,
  // where it lies; gdk_cairo_create would hand out a surface of its own over that one.
  int x = 0, y = 0;
  GdkWindow *native = vesk_native_window_of(window, &x, &y);
  if (!native) return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  cairo_t *context = gdk_cairo_create(native);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Nothing is put where the native window lies off the screen.
  cairo_rectangle_int_t shown;
  if (vesk_window_on_screen(native, &shown)) {
    cairo_rectangle(context, shown.x, shown.y, shown.width, shown.height);
    cairo_clip(context);
  }
  cairo_translate(context, x, y);
  cairo_region_t *visible = gdk_window_get_clip_region(window);
  gdk_cairo_region(context, visible);
  cairo_clip(context);
  cairo_region_destroy(visible);
  return context;
}

int vesk_paint_rows(cairo_t *context, const vesk_pixel_rect &rect, const vesk_row_source &rows) {
  vesk_row_painter painter(context);
  return painter.paint(rect, rows);
}
