// The 32-bit pixel bitmap that every window of the toolkit renders into and copies to the screen
// on paint. Pixels are stored per row as red, green, blue, alpha (the platform's raw 32-bit
// access); pixel (0, 0) is the top-left corner. A new bitmap has alpha 255 everywhere.
//
// This file holds the bitmap itself: construction, deep copies and whole-bitmap fills. The
// drawing primitives are added beside it as the windows that draw need them.
//
// Threads: GUI thread only. Ownership: a value object; windows own theirs.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include "foundation/library_notify.h"
#include "foundation/named_colours.h"

class vesk_bitmap : public wxBitmap {
 public:
  // 16 x 16 pixels.
  vesk_bitmap();
  // width x height pixels (each at least 1), alpha 255; the colour bytes are the platform's.
  vesk_bitmap(int width, int height);
  // The platform conversion of an image at the screen's depth.
  explicit vesk_bitmap(const wxImage &image);
  // Deep copies: the sub-bitmap covering the whole source.
  vesk_bitmap(const wxBitmap &source);
  vesk_bitmap(const vesk_bitmap &source);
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

 private:
  void deep_copy_from(const wxBitmap &source);
};
