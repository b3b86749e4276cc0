// A window's pixels in the form the screen takes them: a cairo image surface (premultiplied
// 32-bit ARGB, native byte order) of the backing bitmap's size, kept in step with the backing
// for the rectangles that changed. A paint hands the screen only its update region from here;
// nothing of the whole bitmap is converted per paint.
//
// The conversion is the one the platform applies when it draws an RGBA bitmap (each channel
// premultiplied by alpha, rounded), so the screen shows exactly what drawing the backing bitmap
// would show, transparent pixels included.
//
// Threads: GUI thread only. Ownership: the embedded window owns one per backing bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class vesk_pixel_access;
class wxWindow;

// A rectangle of pixels: x, y of the top-left corner, width and height.
struct vesk_pixel_rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// One RGBA pixel as the screen's premultiplied ARGB word.
inline uint32_t vesk_screen_pixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (alpha == 255)
    return 0xff000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
  auto mult = [alpha](uint32_t c) {
    const uint32_t t = c * alpha + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  return static_cast<uint32_t>(alpha) << 24 | mult(red) << 16 | mult(green) << 8 | mult(blue);
}

// dst[i] := the screen word of the RGBA pixel src[i] (4 bytes each) drawn without its alpha:
// opaque, red and blue swapped. n pixels, many at a time.
void vesk_screen_words_opaque(const uint8_t *src, uint32_t *dst, int n);

// Paints the rectangle (x, y, width, height) onto context, within its clip, from rows of
// screen words (0xAARRGGBB, premultiplied) that row_words(y, words) writes for each row y (width
// words), a band of rows at a time: through a small image that the X server reads in place
// (made like the context's target, once, and kept), so that no more than the band ever has to
// be in memory the two share. 0, painting nothing, when no such image can be made.
int vesk_paint_rows(cairo_t *context, int x, int y, int width, int height,
                    const std::function<void(int row, uint32_t *words)> &row_words);

class vesk_screen_copy {
 public:
  // image: an ARGB32 image surface of this size to keep the pixels in, whose reference the copy
  // takes (one the display reads in place, say, so that a paint hands it no copy of its own);
  // null, or one of another form or size, and the copy makes a plain one (a large one in
  // memory of its own, painted through a shared strip: see vesk_screen_copy_for_window).
  vesk_screen_copy(int width, int height, cairo_surface_t *image = nullptr);
  // A given image's memory may belong to a pool that outlives it: its whole pages are handed
  // back to the system here, so that a copy made for a larger window costs nothing once gone.
  ~vesk_screen_copy();
  vesk_screen_copy(const vesk_screen_copy &) = delete;
  vesk_screen_copy &operator=(const vesk_screen_copy &) = delete;

  // 0 when the surface could not be made (then nothing is kept and paint draws nothing).
  int ok() const { return data != nullptr; }
  int width() const { return w; }
  // 1 when every pixel is opaque: then nothing beneath the window shows through it.
  int opaque() const { return data && translucent == 0; }
  int height() const { return h; }

  // Takes the area of the opened backing (clipped to both) into the surface and appends to
  // changed the rectangles whose pixels differ from what the surface held. Rows that changed
  // a few rows apart are joined into one rectangle, so a block of text gives one.
  void update(const vesk_pixel_access &backing, const vesk_pixel_rect &area,
              std::vector<vesk_pixel_rect> &changed);
  // The same for an area whose pixels the caller knows to be new (text that scrolled, rows
  // drawn again): converted without comparing, and the area (clipped) is appended whole.
  void replace(const vesk_pixel_access &backing, const vesk_pixel_rect &area,
               std::vector<vesk_pixel_rect> &changed);
  // Every pixel of the copy from the backing's top-left part (a copy just made holds nothing
  // worth comparing with, whatever its memory held before): converted once, appended whole.
  void take_whole(const vesk_pixel_access &backing, std::vector<vesk_pixel_rect> &changed);
  // The surface's own pixels, for a window that draws its changes straight into them: each
  // pixel a native-endian word 0xAARRGGBB (premultiplied; only opaque pixels may be written,
  // alpha 0xff). Null when there is no surface. end_direct must follow before the next paint;
  // covered_whole says that the drawer wrote every pixel, so that none is translucent now.
  uint8_t *begin_direct(int *row_bytes);
  void end_direct(int covered_whole = 0);
  // Paints the surface at the context's origin; the context's clip (the update region) limits
  // what reaches the screen.
  void paint(cairo_t *context) const;

  // The pixel word at (x, y) (for checks).
  uint32_t pixel(int x, int y) const;

 private:
  // The area clipped to the surface and the backing, and the surface ready for writing; 0 when
  // there is nothing to take.
  int begin_update(const vesk_pixel_access &backing, const vesk_pixel_rect &area, int *x0,
                   int *y0, int *x1, int *y1);

  // Paints a copy in memory of its own through vesk_paint_rows, within the context's clip; 0
  // when that cannot.
  int paint_in_bands(cairo_t *context) const;

  cairo_surface_t *surface = nullptr;
  int given = 0;  // the surface came from the caller
  int own = 0;    // the pixels lie in memory mapped for this copy alone
  uint8_t *data = nullptr;
  int stride = 0;
  // Pixels whose alpha is below 255: while there are none, a paint copies instead of blending.
  long translucent = 0;
  int w = 0;
  int h = 0;
};

// A copy for a window's pixels at width x height: on X11 in an image the X server reads in place
// (memory the two share), else a plain one. A large copy (4 MB and more) keeps its pixels in
// memory of its own, given back to the system when the copy goes, and reaches the screen
// through a small shared image kept for all such copies.
std::unique_ptr<vesk_screen_copy> vesk_screen_copy_for_window(wxWindow *window, int width,
                                                              int height);
