// A window's pixels in the form the screen takes them: a cairo image surface (premultiplied
// 32-bit ARGB, native byte order) of the backing bitmap's size, kept in step with the backing
// for the rectangles that changed. A paint hands the screen only its update region from here;
// nothing of the whole bitmap is converted per paint.
//
// The conversion is the one the platform applies when it draws an RGBA bitmap (each channel
// premultiplied by alpha, rounded), so the screen shows exactly what drawing the backing bitmap
// would show, transparent pixels included.
//
// The pixels lie in memory of the process's own, never shared with the X server: a paint hands
// the server the part it shows through vesk_row_painter, so the copy may be written again as
// soon as the paint returns, with no wait for the server.
//
// Threads: GUI thread only. Ownership: the embedded window owns one per backing bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/row_painter.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class vesk_pixel_access;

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

class vesk_screen_copy {
 public:
  // A large copy (4 MB and more) is made of whole huge pages where the system offers them: a
  // window-sized copy is written whole as soon as it is made, and so costs a fault for each 2 MB
  // rather than for each 4 KB. Its memory goes back to the system with it.
  vesk_screen_copy(int width, int height);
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
  // what reaches the screen. An opaque copy goes through vesk_row_painter; one with translucent
  // pixels is blended by cairo. 0 when the painter left some of it out (vesk_paint_rows).
  int paint(cairo_t *context) const;

  // The pixel word at (x, y) (for checks).
  uint32_t pixel(int x, int y) const;

 private:
  // The area clipped to the surface and the backing, and the surface ready for writing; 0 when
  // there is nothing to take.
  int begin_update(const vesk_pixel_access &backing, const vesk_pixel_rect &area, int *x0,
                   int *y0, int *x1, int *y1);

  cairo_surface_t *surface = nullptr;
  uint8_t *data = nullptr;
  int stride = 0;
  // Pixels whose alpha is below 255: while there are none, a paint copies instead of blending.
  long translucent = 0;
  int w = 0;
  int h = 0;
};
