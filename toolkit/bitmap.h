// The 32-bit pixel bitmap that every window of the toolkit renders into and copies to the screen
// on paint. Pixels are stored per row as red, green, blue, alpha (the platform's raw 32-bit
// access); pixel (0, 0) is the top-left corner. A new bitmap is opaque black, unless made
// unfilled for a caller that fills it whole itself.
//
// Every primitive clips to the bitmap and never writes outside it; coordinates far outside it
// (even near the int limits) cost no more than the visible part. Each call opens the pixel data
// once. When the platform gives no pixel data, nothing is drawn (and, with debug_level above 1,
// the fills, ramps, copies and glyphs say so through debug_printf).
//
// Alpha: Clear, filled rectangles and filled discs write alpha 255; single pixels, lines, ramps
// and text write only red, green and blue; DrawBitmapIgnoreAlpha copies the source's alpha.
//
// Threads: GUI thread only. Ownership: a value object; windows own theirs.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include "foundation/library_notify.h"
#include "foundation/named_colours.h"

class vesk_font;

// A point of a polygon.
struct vesk_point {
  int x;
  int y;
};

// Edge flags of DrawEdges.
enum vesk_edge_flags { VESK_EDGE_TOP = 1, VESK_EDGE_RIGHT = 2, VESK_EDGE_BOTTOM = 4, VESK_EDGE_LEFT = 8 };

// Selects the constructor that shares another bitmap's pixels instead of copying them.
struct vesk_bitmap_shared_t {};
constexpr vesk_bitmap_shared_t vesk_bitmap_shared{};
// Selects the constructor that leaves the pixels as the platform gives them.
struct vesk_bitmap_unfilled_t {};
constexpr vesk_bitmap_unfilled_t vesk_bitmap_unfilled{};

class vesk_bitmap : public wxBitmap {
 public:
  // 16 x 16 pixels.
  vesk_bitmap();
  // width x height pixels (each at least 1), every one opaque black (alpha 255).
  vesk_bitmap(int width, int height);
  // The same size with the pixels not set: for a bitmap that its maker fills whole (Clear, a
  // full repaint) before anything reads it, so that a large one is written once, not twice.
  vesk_bitmap(int width, int height, vesk_bitmap_unfilled_t);
  // The platform conversion of an image at the screen's depth.
  explicit vesk_bitmap(const wxImage &image);
  // Deep copies: the sub-bitmap covering the whole source.
  vesk_bitmap(const wxBitmap &source);
  vesk_bitmap(const vesk_bitmap &source);
  // Shares the source's pixels: for a bitmap that is only read, or replaced whole by assignment
  // (which copies into new pixels and leaves the source alone), never drawn into.
  vesk_bitmap(vesk_bitmap_shared_t, const wxBitmap &source);
  vesk_bitmap &operator=(const wxBitmap &source);
  vesk_bitmap &operator=(const vesk_bitmap &source);

  int GetWidth() const;
  int GetHeight() const;
  // Writes width and height into whichever pointer is not null.
  void GetSize(int *width, int *height) const;

  // Every pixel := the colour, alpha 255.
  void Clear(const vesk_rgb &color);
  // Alpha of every pixel := 255, colours kept.
  void ClearAlpha();
  // The colour of one pixel as 0x00RRGGBB, or -1 outside the bitmap (for checks and tests).
  long GetPixelRGB(int x, int y);
  // The alpha byte of one pixel, or -1 outside the bitmap.
  int GetPixelAlpha(int x, int y);

  // Single pixels; ignored outside the bitmap. The RGB forms store each int's low byte.
  void SetPixel(int x, int y, const vesk_rgb &color);
  void SetPixelRGB(int x, int y, int red, int green, int blue);
  // Each channel := the larger of the old value and the colour's.
  void LightenPixel(int x, int y, const vesk_rgb &color);
  void LightenPixelRGB(int x, int y, int red, int green, int blue);

  // One-pixel line, both ends included (Bresenham, x-major when |dy| < |dx|).
  void DrawLine(int x1, int y1, int x2, int y2, const vesk_rgb &color);
  // The same path with the colour ramped in 8.8 fixed point from color1; the last pixel stops
  // one step short of color2.
  void DrawGradientLine(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                        const vesk_rgb &color2);

  // Corners in any order, both included; alpha 255.
  void DrawFilledRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color);
  // Ramps from color1 to color2 over columns (X) or rows (Y); the first visible column (row)
  // already carries one step. Only the colour bytes are written.
  void DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                              const vesk_rgb &color2);
  void DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                              const vesk_rgb &color2);
  // Bilinear shading between the four corner colours.
  void DrawGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &top_left,
                             const vesk_rgb &top_right, const vesk_rgb &bottom_left,
                             const vesk_rgb &bottom_right);

  // Discs and circle outlines. A radius above 44000 (1e12 for the float centre) draws nothing;
  // a negative radius draws the centre pixel only (integer centre).
  void DrawFilledCircle(int x, int y, const vesk_rgb &color, float radius);
  void DrawFilledCircle(const vesk_rgb &color, float x, float y, float radius);
  void DrawCircle(int x, int y, const vesk_rgb &color, float radius);
  void DrawCircle(const vesk_rgb &color, float x, float y, float radius);

  // Filled polygon of 3 to 1000 points, each offset by (offset_x, offset_y), then its outline.
  // Other counts draw nothing (and log when debug_level is above 0).
  void DrawPolygon(int count, const vesk_point *points, int offset_x, int offset_y,
                   const vesk_rgb &outline, const vesk_rgb &fill);
  static constexpr int MAX_POLYGON_POINTS = 1000;

  // A one-pixel frame on the outermost rows and columns, with black corner pixels.
  void DrawBorder(const vesk_rgb &color);
  // The edges chosen by vesk_edge_flags: left and right two columns wide (color1 outside,
  // color2 inside), top and bottom one row in color1. A null colour takes the other; both null
  // give white and grey.
  void DrawEdges(int flags, const vesk_rgb *color1, const vesk_rgb *color2);

  // Copies the source with its top-left corner at (x, y), clipped to both bitmaps: whole pixels,
  // alpha included.
  void DrawBitmapIgnoreAlpha(vesk_bitmap &source, int x, int y);
  // Each covered pixel := source colour * source alpha >> 8; the old colour is discarded and
  // this bitmap's alpha kept.
  void DrawBitmapUseAlpha(vesk_bitmap &source, int x, int y);

  // One glyph (white on black; green is the coverage A) with its top-left corner at (x, y).
  // Opaque: A = 0 gives the background exactly, else (text * A + background * (255 - A)) >> 8.
  void DrawTextGlyph(vesk_bitmap &glyph, int x, int y, const vesk_rgb &text,
                     const vesk_rgb &background);
  // Transparent: pixels with A > 0 become (text * A + old * (255 - A)) >> 8.
  void DrawTextGlyphTransparent(vesk_bitmap &glyph, int x, int y, const vesk_rgb &text);
  // A NUL-terminated byte string; byte b draws the font's glyph of b & 127, bytes without a
  // glyph are skipped without advancing. Nothing is drawn for a null text or when x > width or
  // y > height; glyphs past the right edge are clipped away.
  void DrawText(const vesk_font &font, const char *text, int x, int y, const vesk_rgb &color,
                const vesk_rgb &background);
  void DrawTextTransparent(const vesk_font &font, const char *text, int x, int y,
                           const vesk_rgb &color);
  // Width := sum of the glyph widths, height := the last glyph's height; 0, 0 without a glyph.
  // Nothing is written for a null text.
  static void MeasureText(const vesk_font &font, const char *text, int *width, int *height);

 private:
  void deep_copy_from(const wxBitmap &source);
};
