/*
 * Builds, copies, fills, shades and combines 32-bit bitmaps by writing straight into the
 * platform's pixel memory. The drawing methods share one path: open a vesk_pixel_access on the
 * bitmap, give up if it is not ok, clip in coordinates, then write rows through pointers that
 * carry no further bounds checks. Clipping must therefore come before any call to at(). Solid
 * fills go through fill_words as whole pixel words, ramps go through channel_ramp in fixed point,
 * and the two bitmap copies share clip_copy. Construction and assignment from another bitmap go
 * through deep_copy_from, except for the constructor that shares pixels on purpose.
 */
#include "toolkit/bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/pixel_access.h"
#include "toolkit/pixel_fill.h"

namespace {
constexpr int kDefaultSide = 16;
// The drawing loops step through a row four bytes at a time, so they depend on this depth.
constexpr int kBitsPerPixel = 32;
constexpr int64_t kHugePageBytes = int64_t(2) << 20;
}  // namespace

vesk_bitmap::vesk_bitmap() : vesk_bitmap(kDefaultSide, kDefaultSide) {}

// Delegates the allocation, then clears; GetWidth() may exceed the width asked for, since zero and
// negative sizes become 1.
vesk_bitmap::vesk_bitmap(int width, int height) : vesk_bitmap(width, height, vesk_bitmap_unfilled) {
  Clear(vesk_color_black);
}

vesk_bitmap::vesk_bitmap(int width, int height, vesk_bitmap_unfilled_t)
    : wxBitmap(std::max(width, 1), std::max(height, 1), kBitsPerPixel) {
  // The pixels of a large bitmap are fresh memory, each page of which costs the system a fault
  // when first written: where the system has pages of 2 MB, those take a few hundred faults
  // where small ones take tens of thousands. Nothing is written here.
  if (static_cast<int64_t>(GetWidth()) * GetHeight() * 4 < kHugePageBytes * 2) return;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  // The advice can cover only whole 2 MB pages, so the start is rounded up and the end down.
  // Pixels running from 1 MB to 7 MB past a boundary give the range 2 MB to 6 MB. The partial
  // pages at both ends may hold other data and are left out.
  const uintptr_t start = reinterpret_cast<uintptr_t>(pixels.base);
  const uintptr_t end = start + static_cast<uintptr_t>(pixels.stride) * static_cast<uintptr_t>(pixels.height);
  const uintptr_t from = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
  const uintptr_t to = end & ~uintptr_t(kHugePageBytes - 1);
  // The call is only a hint, so its result is ignored: if the system refuses, the bitmap works the
  // same on small pages.
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

vesk_bitmap::vesk_bitmap(const wxImage &image) : wxBitmap(image) {}

vesk_bitmap::vesk_bitmap(const wxBitmap &source) : wxBitmap() { deep_copy_from(source); }

// Must be written out although it looks like the default: wxBitmap's own copy shares
// reference-counted pixels, and drawing into one copy could then show in the other.
vesk_bitmap::vesk_bitmap(const vesk_bitmap &source) : wxBitmap() { deep_copy_from(source); }

vesk_bitmap::vesk_bitmap(vesk_bitmap_shared_t, const wxBitmap &source) : wxBitmap(source) {}

// Self-assignment is skipped because the pixels are already this object's own and a copy would
// only cost time.
vesk_bitmap &vesk_bitmap::operator=(const wxBitmap &source) {
  if (&source != this) deep_copy_from(source);
  return *this;
}

vesk_bitmap &vesk_bitmap::operator=(const vesk_bitmap &source) {
  if (&source != this) deep_copy_from(source);
  return *this;
}

void vesk_bitmap::deep_copy_from(const wxBitmap &source) {
  // A source without valid data has no area to take a sub-bitmap of, so this bitmap becomes
  // invalid too and its old pixels are let go.
  if (!source.IsOk()) {
    wxBitmap::operator=(wxBitmap());
    return;
  }
  // The base class operator is named in full on purpose. A plain assignment would pick
  // vesk_bitmap::operator=, which calls this method again without end. The sub-bitmap is a fresh
  // one, so taking it over by reference leaves nothing shared with the source.
  wxBitmap::operator=(source.GetSubBitmap(wxRect(0, 0, source.GetWidth(), source.GetHeight())));
}

int vesk_bitmap::GetWidth() const { return wxBitmap::GetWidth(); }

int vesk_bitmap::GetHeight() const { return wxBitmap::GetHeight(); }

void vesk_bitmap::GetSize(int *width, int *height) const {
  if (width) *width = GetWidth();
  if (height) *height = GetHeight();
}

namespace {

// Returns void so that callers can report and leave in a single return statement.
void report_failure(const char *text) {
  if (debug_level > 1) debug_printf("%s", text);
}

// Wraps rather than clamps: 300 becomes 44 and -1 becomes 255.
uint8_t low_byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// Fills columns x1..x2 of rows y1..y2 (already clipped) with one pixel word.
void fill_words(const vesk_pixel_access &pixels, int x1, int y1, int x2, int y2, uint32_t word) {
  // The bounds are inclusive, hence the + 1 on both counts; x1 <= x2 and y1 <= y2 must already
  // hold.
  vesk_fill_rows(pixels.at(x1, y1), pixels.stride, y2 - y1 + 1, x2 - x1 + 1, word);
}

}  // namespace

void vesk_bitmap::Clear(const vesk_rgb &color) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return report_failure("Error in vesk_bitmap::Clear(), pixel data failed?\n");
  fill_words(pixels, 0, 0, pixels.width - 1, pixels.height - 1,
             vesk_pixel_word(color.red, color.green, color.blue, 255));
}

void vesk_bitmap::ClearAlpha() {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return report_failure("Error in vesk_bitmap::ClearAlpha(), pixel data failed?\n");
  // OR with the alpha mask sets that byte to 255 whatever it held and leaves the colour bits
  // alone, so no pixel has to be taken apart.
  vesk_or_rows(pixels.base, pixels.stride, pixels.height, pixels.width, vesk_pixel_alpha_mask());
}

long vesk_bitmap::GetPixelRGB(int x, int y) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return -1;
  const uint8_t *p = pixels.at(x, y);
  // Red ends up in the highest of the three bytes: (80, 32, 16) gives 0x502010. The result is
  // never negative, so -1 stays free to mean failure.
  return (long(p[0]) << 16) | (long(p[1]) << 8) | long(p[2]);
}

int vesk_bitmap::GetPixelAlpha(int x, int y) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return -1;
  return pixels.at(x, y)[3];
}

void vesk_bitmap::SetPixel(int x, int y, const vesk_rgb &color) {
  SetPixelRGB(x, y, color.red, color.green, color.blue);
}

void vesk_bitmap::SetPixelRGB(int x, int y, int red, int green, int blue) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  uint8_t *p = pixels.at(x, y);
  p[0] = low_byte(red);
  p[1] = low_byte(green);
  p[2] = low_byte(blue);
}

void vesk_bitmap::LightenPixel(int x, int y, const vesk_rgb &color) {
  LightenPixelRGB(x, y, color.red, color.green, color.blue);
}

void vesk_bitmap::LightenPixelRGB(int x, int y, int red, int green, int blue) {
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
  vesk_pixel_access pixels(*this);
  if (!pixels.ok()) return;
  uint8_t *p = pixels.at(x, y);
  // The argument is cut to its low byte before the comparison, so 300 counts as 44 and leaves an
  // old value of 50 as it is.
  p[0] = std::max(p[0], low_byte(red));
  p[1] = std::max(p[1], low_byte(green));
  p[2] = std::max(p[2], low_byte(blue));
}

void vesk_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawFilledRectangle(), pixel data failed?\n");
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Rectangles wholly outside must be dropped before clamping. With right = -5 the clamped columns
  // would run from 0 to -5, a negative count for the fill.
  if (right < 0 || bottom < 0 || left >= pixels.width || top >= pixels.height) return;
  fill_words(pixels, std::max(left, 0), std::max(top, 0), std::min(right, pixels.width - 1),
             std::min(bottom, pixels.height - 1),
             vesk_pixel_word(color.red, color.green, color.blue, 255));
}

namespace {

// Per-channel 8.8 fixed-point ramp: start * 256 and the step per column or row over `span`.
struct channel_ramp {
  int start[3];
  int step[3];
  // The span must not be zero. Callers pass the last index minus the first plus 2, one more than
  // the number of columns or rows, so it is at least 2 and the final step stops short of the end
  // colour.
  channel_ramp(const vesk_rgb &from, const vesk_rgb &to, int64_t span) {
    const int a[3] = {from.red, from.green, from.blue};
    const int b[3] = {to.red, to.green, to.blue};
    for (int c = 0; c < 3; c++) {
      start[c] = a[c] * 256;
      // The product is formed in 64 bits before dividing. Going from 0 to 255 over 11 columns, the
      // span is 12 and the step 65280 / 12 = 5440, so one step gives 21 and eleven give 233.
      // Division truncates towards zero, so rising and falling ramps alike never pass their end
      // colour.
      step[c] = static_cast<int>(static_cast<int64_t>(b[c] - a[c]) * 256 / span);
    }
  }
  // The colour bytes after `steps` steps.
  void at(int64_t steps, uint8_t out[3]) const {
    for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((start[c] + steps * step[c]) >> 8);
  }
};

// Both forms are kept because a ramp's slope comes from the full rectangle while painting covers
// only the visible part.
struct clipped_rect {
  int64_t left, top, right, bottom;  // unclipped, ordered
  int x1, y1, x2, y2;                // visible part
};

// Orders the corners and clips; false when nothing is visible.
bool clip_rect(int x1, int y1, int x2, int y2, int width, int height, clipped_rect *r) {
  r->left = std::min(x1, x2);
  r->right = std::max(x1, x2);
  r->top = std::min(y1, y2);
  r->bottom = std::max(y1, y2);
  // On false the visible fields stay unset, so callers must return at once. On true, 0 <= x1 <= x2
  // < width holds, and likewise for the rows.
  if (r->right < 0 || r->bottom < 0 || r->left >= width || r->top >= height) return false;
  r->x1 = static_cast<int>(std::max<int64_t>(r->left, 0));
  r->y1 = static_cast<int>(std::max<int64_t>(r->top, 0));
  r->x2 = static_cast<int>(std::min<int64_t>(r->right, width - 1));
  r->y2 = static_cast<int>(std::min<int64_t>(r->bottom, height - 1));
  return true;
}

// Leaves the fourth byte alone, which is how the ramps keep the existing alpha.
void put_rgb(uint8_t *p, const uint8_t rgb[3]) {
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
}

}  // namespace

void vesk_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                                         const vesk_rgb &color2) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawXGradientRectangle(), pixel data failed?\n");
  clipped_rect r;
  if (!clip_rect(x1, y1, x2, y2, pixels.width, pixels.height, &r)) return;
  const channel_ramp ramp(color1, color2, r.right - r.left + 2);
  // One row of colours, copied down every row.
  const int columns = r.x2 - r.x1 + 1;
  std::vector<uint8_t> colours(static_cast<size_t>(columns) * 3);
  // Steps are counted from the first visible column, not from the unclipped left edge. A rectangle
  // from -10 to 9 has a span of 21, and column 0 gets step 1, not step 11.
  for (int k = 0; k < columns; k++) ramp.at(k + 1, &colours[static_cast<size_t>(k) * 3]);
  for (int y = r.y1; y <= r.y2; y++) {
    uint8_t *p = pixels.at(r.x1, y);
    for (int k = 0; k < columns; k++, p += 4) put_rgb(p, &colours[static_cast<size_t>(k) * 3]);
  }
}

void vesk_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &color1,
                                         const vesk_rgb &color2) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawYGradientRectangle(), pixel data failed?\n");
  clipped_rect r;
  if (!clip_rect(x1, y1, x2, y2, pixels.width, pixels.height, &r)) return;
  const channel_ramp ramp(color1, color2, r.bottom - r.top + 2);
  for (int y = r.y1; y <= r.y2; y++) {
    uint8_t rgb[3];
    // A row has a single colour, so it is worked out once per row and needs no buffer; as in the X
    // ramp, counting starts at the first visible row.
    ramp.at(y - r.y1 + 1, rgb);
    uint8_t *p = pixels.at(r.x1, y);
    for (int x = r.x1; x <= r.x2; x++, p += 4) put_rgb(p, rgb);
  }
}

void vesk_bitmap::DrawGradientRectangle(int x1, int y1, int x2, int y2, const vesk_rgb &top_left,
                                        const vesk_rgb &top_right, const vesk_rgb &bottom_left,
                                        const vesk_rgb &bottom_right) {
  vesk_pixel_access pixels(*this);
  if (!pixels.ok())
    return report_failure("Error in vesk_bitmap::DrawGradientRectangle(), pixel data failed?\n");
  clipped_rect r;
  if (!clip_rect(x1, y1, x2, y2, pixels.width, pixels.height, &r)) return;
  // Vertical ramps run down the left and right edges first; each row is then shaded between the
  // two edge values it reaches.
  const int64_t span = r.bottom - r.top + 2;
  const channel_ramp left_edge(top_left, bottom_left, span);
  const channel_ramp right_edge(top_right, bottom_right, span);
  const int columns = r.x2 - r.x1 + 1;
  for (int y = r.y1; y <= r.y2; y++) {
    const int64_t k = y - r.y1 + 1;
    uint8_t *p = pixels.at(r.x1, y);
    int value[3], step[3];
    for (int c = 0; c < 3; c++) {
      const int left = static_cast<int>(left_edge.start[c] + k * left_edge.step[c]);
      const int right = static_cast<int>(right_edge.start[c] + k * right_edge.step[c]);
      value[c] = left;
      // The horizontal step divides by the visible columns plus one, unlike the vertical span,
      // which uses the unclipped height. With edge values of 0 and 100 and 9 columns the step is
      // 25600 / 10 = 2560: the first column shows 0, exactly the left edge, and the last 80.
      step[c] = (right - left) / (columns + 1);
    }
    for (int x = 0; x < columns; x++, p += 4)
      for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((value[c] + x * step[c]) >> 8);
  }
}

namespace {

// Where a source of size sw x sh placed at (x, y) meets a destination of dw x dh.
struct copy_area {
  int src_x, src_y, dst_x, dst_y, width, height;
};

// Right and bottom are exclusive here, and the sums are 64-bit so that a position near the int
// limit cannot overflow. A 10 x 10 source at (-3, 4) on a 16 x 8 destination gives source (3, 0),
// destination (0, 4) and size 7 x 4. On false the area is not filled in.
bool clip_copy(int sw, int sh, int dw, int dh, int x, int y, copy_area *a) {
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + sw, dw);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + sh, dh);
  if (left >= right || top >= bottom) return false;
  a->dst_x = static_cast<int>(left);
  a->dst_y = static_cast<int>(top);
  a->src_x = static_cast<int>(left - x);
  a->src_y = static_cast<int>(top - y);
  a->width = static_cast<int>(right - left);
  a->height = static_cast<int>(bottom - top);
  return true;
}

}  // namespace

void vesk_bitmap::DrawBitmapIgnoreAlpha(vesk_bitmap &source, int x, int y) {
  // Drawing a bitmap onto itself would read pixels already overwritten, and memcpy does not allow
  // overlapping rows. The deep copy has another address, so the call goes only one level further.
  if (&source == this) {
    vesk_bitmap copy(source);
    return DrawBitmapIgnoreAlpha(copy, x, y);
  }
  vesk_pixel_access dst(*this);
  if (!dst.ok())
    return report_failure("Error in vesk_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n");
  vesk_pixel_access src(source, true);
  if (!src.ok())
    return report_failure("Error in vesk_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n");
  copy_area a;
  if (!clip_copy(src.width, src.height, dst.width, dst.height, x, y, &a)) return;
  for (int row = 0; row < a.height; row++) {
    uint8_t *d = dst.at(a.dst_x, a.dst_y + row);
    const uint8_t *s = src.at(a.src_x, a.src_y + row);
    // A source with alpha has the same four-byte layout as the destination and is copied row by
    // row; one without has three bytes per pixel and is widened, each pixel becoming opaque.
    if (src.has_alpha()) {
      std::memcpy(d, s, static_cast<size_t>(a.width) * 4);
    } else {
      for (int i = 0; i < a.width; i++, d += 4, s += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
    }
  }
}

void vesk_bitmap::DrawBitmapUseAlpha(vesk_bitmap &source, int x, int y) {
  if (&source == this) {
    vesk_bitmap copy(source);
    return DrawBitmapUseAlpha(copy, x, y);
  }
  vesk_pixel_access dst(*this);
  if (!dst.ok())
    return report_failure("Error in vesk_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n");
  vesk_pixel_access src(source, true);
  if (!src.ok())
    return report_failure("Error in vesk_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n");
  copy_area a;
  if (!clip_copy(src.width, src.height, dst.width, dst.height, x, y, &a)) return;
  // The source advances by its own pixel size, while the destination always advances by 4.
  const int step = src.pixel_bytes;
  for (int row = 0; row < a.height; row++) {
    uint8_t *d = dst.at(a.dst_x, a.dst_y + row);
    const uint8_t *s = src.at(a.src_x, a.src_y + row);
    for (int i = 0; i < a.width; i++, d += 4, s += step) {
      // The shift divides by 256, not 255, so even full alpha lowers a nonzero channel by one: 255
      // becomes 254 and 100 becomes 99. At alpha 128 a value of 200 becomes 100, and alpha 0 gives
      // black.
      const int alpha = src.has_alpha() ? s[3] : 255;
      d[0] = static_cast<uint8_t>((s[0] * alpha) >> 8);
      d[1] = static_cast<uint8_t>((s[1] * alpha) >> 8);
      d[2] = static_cast<uint8_t>((s[2] * alpha) >> 8);
    }
  }
}
