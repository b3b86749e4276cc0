// Direct access to a bitmap's 32-bit pixels for the drawing primitives: the bitmap's raw data
// is opened once when the accessor is made and released when it goes out of scope. Bytes of a
// pixel are red, green, blue, alpha; rows are `stride` bytes apart.
//
// A source bitmap without an alpha channel (an image converted at the screen's depth) is opened
// as 24-bit pixels and reads as alpha 255; only sources may be opened that way.
#pragma once

#include <wx/rawbmp.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/named_colours.h"

class vesk_pixel_access {
 public:
  // Opens the 32-bit data with alpha; ok() is false when the platform refuses. With
  // allow_24_bits (sources only), a bitmap without alpha is opened as 24-bit pixels instead.
  explicit vesk_pixel_access(wxBitmap &bitmap, bool allow_24_bits = false) {
    alpha_data.emplace(bitmap);
    if (*alpha_data) {
      base = reinterpret_cast<uint8_t *>(alpha_data->GetPixels().m_ptr);
      stride = alpha_data->GetRowStride();
      width = alpha_data->GetWidth();
      height = alpha_data->GetHeight();
      pixel_bytes = 4;
      return;
    }
    alpha_data.reset();
    if (!allow_24_bits) return;
    native_data.emplace(bitmap);
    if (!*native_data) {
      native_data.reset();
      return;
    }
    base = reinterpret_cast<uint8_t *>(native_data->GetPixels().m_ptr);
    stride = native_data->GetRowStride();
    width = native_data->GetWidth();
    height = native_data->GetHeight();
    pixel_bytes = 3;
  }

  vesk_pixel_access(const vesk_pixel_access &) = delete;
  vesk_pixel_access &operator=(const vesk_pixel_access &) = delete;

  bool ok() const { return base != nullptr; }
  bool has_alpha() const { return pixel_bytes == 4; }
  uint8_t *row(int y) const { return base + static_cast<ptrdiff_t>(y) * stride; }
  uint8_t *at(int x, int y) const { return row(y) + static_cast<ptrdiff_t>(x) * pixel_bytes; }

  uint8_t *base = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  int pixel_bytes = 0;

 private:
  std::optional<wxAlphaPixelData> alpha_data;
  std::optional<wxNativePixelData> native_data;
};

// A pixel word holding red, green, blue and alpha in memory order, whatever the byte order of
// the machine.
inline uint32_t vesk_pixel_word(int red, int green, int blue, int alpha) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                            static_cast<uint8_t>(blue), static_cast<uint8_t>(alpha)};
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// The word mask that keeps only the alpha byte.
inline uint32_t vesk_pixel_alpha_mask() { return vesk_pixel_word(0, 0, 0, 255); }

// A line on opened pixels, both ends included, with the path of vesk_bitmap::DrawLine. Only the
// part inside the bitmap is walked, so any coordinates cost at most one bitmap side.
void vesk_draw_line_on(const vesk_pixel_access &pixels, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, const vesk_rgb &color);
