// Text of vesk_bitmap: glyphs copied from a vesk_font's coverage masks (DrawText and
// DrawTextTransparent) or from glyph bitmaps (DrawTextGlyph and DrawTextGlyphTransparent).
//
// Opaque text looks every coverage value up in a table of the 256 blended colours made once per
// call, so a run of glyphs costs one load and one store per pixel.
#include <algorithm>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/font.h"
#include "toolkit/pixel_access.h"

namespace {

void report_failure(const char *text) {
  if (debug_level > 1) debug_printf("%s", text);
}

// A coverage source: `width` x `height` values, `pitch` bytes between rows, `step` bytes between
// values of a row.
struct coverage_view {
  const uint8_t *base;
  int width, height, pitch, step;
};

// The 256 colours of opaque text: background at coverage 0, else the blend with divisor 256.
struct opaque_table {
  uint32_t words[256];
  opaque_table(const vesk_rgb &text, const vesk_rgb &background) {
    words[0] = vesk_pixel_word(background.red, background.green, background.blue, 0);
    for (int a = 1; a < 256; a++)
      words[a] = vesk_pixel_word((text.red * a + background.red * (255 - a)) >> 8,
                                 (text.green * a + background.green * (255 - a)) >> 8,
                                 (text.blue * a + background.blue * (255 - a)) >> 8, 0);
  }
};

// Clips the glyph at (x, y) against the destination; false when nothing shows.
bool clip_glyph(const vesk_pixel_access &dst, const coverage_view &g, int64_t x, int64_t y,
                int *sx, int *sy, int *dx, int *dy, int *w, int *h) {
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + g.width, dst.width);
  const int64_t bottom = std::min<int64_t>(y + g.height, dst.height);
  if (left >= right || top >= bottom) return false;
  *dx = static_cast<int>(left);
  *dy = static_cast<int>(top);
  *sx = static_cast<int>(left - x);
  *sy = static_cast<int>(top - y);
  *w = static_cast<int>(right - left);
  *h = static_cast<int>(bottom - top);
  return true;
}

void draw_opaque(const vesk_pixel_access &dst, const coverage_view &g, int64_t x, int64_t y,
                 const opaque_table &table) {
  int sx, sy, dx, dy, w, h;
  if (!clip_glyph(dst, g, x, y, &sx, &sy, &dx, &dy, &w, &h)) return;
  const uint32_t keep = vesk_pixel_alpha_mask();
  for (int row = 0; row < h; row++) {
    uint32_t *d = reinterpret_cast<uint32_t *>(dst.at(dx, dy + row));
    const uint8_t *s = g.base + static_cast<ptrdiff_t>(sy + row) * g.pitch +
                       static_cast<ptrdiff_t>(sx) * g.step;
    for (int i = 0; i < w; i++, s += g.step) d[i] = (d[i] & keep) | table.words[*s];
  }
}

void draw_transparent(const vesk_pixel_access &dst, const coverage_view &g, int64_t x, int64_t y,
                      const vesk_rgb &text) {
  int sx, sy, dx, dy, w, h;
  if (!clip_glyph(dst, g, x, y, &sx, &sy, &dx, &dy, &w, &h)) return;
  for (int row = 0; row < h; row++) {
    uint8_t *d = dst.at(dx, dy + row);
    const uint8_t *s = g.base + static_cast<ptrdiff_t>(sy + row) * g.pitch +
                       static_cast<ptrdiff_t>(sx) * g.step;
    for (int i = 0; i < w; i++, s += g.step, d += 4) {
      const int a = *s;
      if (a == 0) continue;
      const int rest = 255 - a;
      d[0] = static_cast<uint8_t>((text.red * a + d[0] * rest) >> 8);
      d[1] = static_cast<uint8_t>((text.green * a + d[1] * rest) >> 8);
      d[2] = static_cast<uint8_t>((text.blue * a + d[2] * rest) >> 8);
    }
  }
}

coverage_view mask_view(const vesk_glyph_mask &m) {
  return {m.coverage.data(), m.width, m.height, m.width, 1};
}

// Draws every glyph of the text along one row of glyphs.
// Glyphs wholly past the right edge would be clipped away, so the walk stops there.
template <typename DrawGlyph>
void draw_text_run(const vesk_font &font, const char *text, int64_t x, int width, DrawGlyph draw) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p && x < width; p++) {
    const vesk_glyph_mask *m = font.glyph_mask(*p);
    if (!m) continue;
    draw(*m, x);
    x += m->width;
  }
}

}  // namespace

void vesk_bitmap::DrawTextGlyph(vesk_bitmap &glyph, int x, int y, const vesk_rgb &text,
                                const vesk_rgb &background) {
  vesk_pixel_access dst(*this);
  if (!dst.ok()) return report_failure("Error in vesk_bitmap::DrawTextGlyph(), pixel data dest failed?\n");
  vesk_pixel_access src(glyph, true);
  if (!src.ok()) return report_failure("Error in vesk_bitmap::DrawTextGlyph(), pixel data src failed?\n");
  const coverage_view g{src.base + 1, src.width, src.height, src.stride, src.pixel_bytes};
  draw_opaque(dst, g, x, y, opaque_table(text, background));
}

void vesk_bitmap::DrawTextGlyphTransparent(vesk_bitmap &glyph, int x, int y, const vesk_rgb &text) {
  vesk_pixel_access dst(*this);
  if (!dst.ok())
    return report_failure("Error in vesk_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n");
  vesk_pixel_access src(glyph, true);
  if (!src.ok())
    return report_failure("Error in vesk_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n");
  const coverage_view g{src.base + 1, src.width, src.height, src.stride, src.pixel_bytes};
  draw_transparent(dst, g, x, y, text);
}

void vesk_bitmap::DrawText(const vesk_font &font, const char *text, int x, int y,
                           const vesk_rgb &color, const vesk_rgb &background) {
  if (!text || y > GetHeight() || x > GetWidth()) return;
  vesk_pixel_access dst(*this);
  if (!dst.ok()) return;
  const opaque_table table(color, background);
  draw_text_run(font, text, x, dst.width, [&](const vesk_glyph_mask &m, int64_t at) {
    draw_opaque(dst, mask_view(m), at, y, table);
  });
}

void vesk_bitmap::DrawTextTransparent(const vesk_font &font, const char *text, int x, int y,
                                      const vesk_rgb &color) {
  if (!text || y > GetHeight() || x > GetWidth()) return;
  vesk_pixel_access dst(*this);
  if (!dst.ok()) return;
  draw_text_run(font, text, x, dst.width, [&](const vesk_glyph_mask &m, int64_t at) {
    draw_transparent(dst, mask_view(m), at, y, color);
  });
}

void vesk_bitmap::MeasureText(const vesk_font &font, const char *text, int *width, int *height) {
  if (!text) return;
  int64_t w = 0;
  int h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    const vesk_glyph_mask *m = font.glyph_mask(*p);
    if (!m) continue;
    w += m->width;
    h = m->height;
  }
  if (width) *width = static_cast<int>(std::min<int64_t>(w, INT32_MAX));
  if (height) *height = h;
}
