#include "toolkit/bitmap.h"

#include <wx/rawbmp.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr int kDefaultSide = 16;
constexpr int kBitsPerPixel = 32;
}  // namespace

vesk_bitmap::vesk_bitmap() : vesk_bitmap(kDefaultSide, kDefaultSide) {}

vesk_bitmap::vesk_bitmap(int width, int height)
    : wxBitmap(std::max(width, 1), std::max(height, 1), kBitsPerPixel) {
  ClearAlpha();
}

vesk_bitmap::vesk_bitmap(const wxImage &image) : wxBitmap(image) {}

vesk_bitmap::vesk_bitmap(const wxBitmap &source) : wxBitmap() { deep_copy_from(source); }

vesk_bitmap::vesk_bitmap(const vesk_bitmap &source) : wxBitmap() { deep_copy_from(source); }

vesk_bitmap &vesk_bitmap::operator=(const wxBitmap &source) {
  if (&source != this) deep_copy_from(source);
  return *this;
}

vesk_bitmap &vesk_bitmap::operator=(const vesk_bitmap &source) {
  if (&source != this) deep_copy_from(source);
  return *this;
}

void vesk_bitmap::deep_copy_from(const wxBitmap &source) {
  if (!source.IsOk()) {
    wxBitmap::operator=(wxBitmap());
    return;
  }
  wxBitmap::operator=(source.GetSubBitmap(wxRect(0, 0, source.GetWidth(), source.GetHeight())));
}

int vesk_bitmap::GetWidth() const { return wxBitmap::GetWidth(); }

int vesk_bitmap::GetHeight() const { return wxBitmap::GetHeight(); }

void vesk_bitmap::GetSize(int *width, int *height) const {
  if (width) *width = GetWidth();
  if (height) *height = GetHeight();
}

void vesk_bitmap::Clear(const vesk_rgb &color) {
  wxAlphaPixelData data(*this);
  if (!data) {
    if (debug_level > 1) debug_printf("Error in vesk_bitmap::Clear(), pixel data failed?\n");
    return;
  }
  wxAlphaPixelData::Iterator row(data);
  for (int y = 0; y < data.GetHeight(); y++) {
    wxAlphaPixelData::Iterator p = row;
    for (int x = 0; x < data.GetWidth(); x++, ++p) {
      p.Red() = static_cast<uint8_t>(color.red);
      p.Green() = static_cast<uint8_t>(color.green);
      p.Blue() = static_cast<uint8_t>(color.blue);
      p.Alpha() = 255;
    }
    row.OffsetY(data, 1);
  }
}

void vesk_bitmap::ClearAlpha() {
  wxAlphaPixelData data(*this);
  if (!data) {
    if (debug_level > 1) debug_printf("Error in vesk_bitmap::ClearAlpha(), pixel data failed?\n");
    return;
  }
  wxAlphaPixelData::Iterator row(data);
  for (int y = 0; y < data.GetHeight(); y++) {
    wxAlphaPixelData::Iterator p = row;
    for (int x = 0; x < data.GetWidth(); x++, ++p) p.Alpha() = 255;
    row.OffsetY(data, 1);
  }
}

long vesk_bitmap::GetPixelRGB(int x, int y) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
  wxAlphaPixelData data(*this);
  if (!data) return -1;
  wxAlphaPixelData::Iterator p(data);
  p.MoveTo(data, x, y);
  return (long(p.Red()) << 16) | (long(p.Green()) << 8) | long(p.Blue());
}
