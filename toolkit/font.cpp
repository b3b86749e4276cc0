/*
 * Renders each printable character once into a bitmap and copies its coverage into a mask, so
 * later size queries only read stored numbers. Constructors, assignments and size changes all end
 * in rebuild_glyphs, which replaces every slot from 32 to 126 with the current font's glyph.
 */
#include "toolkit/font.h"

#include <wx/dcmemory.h>

#include "toolkit/pixel_access.h"

vesk_font::vesk_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
                     bool underline, const wxString &face_name, wxFontEncoding encoding)
    : wxFont(point_size, family, style, weight, underline, face_name, encoding) {
  rebuild_glyphs();
}

vesk_font::vesk_font(const wxFont &font) : wxFont(font) { rebuild_glyphs(); }

vesk_font::vesk_font(const vesk_font &font) : wxFont(font), compact(font.compact) {
  // The glyph pointers are not copied: each font deletes its own, so sharing them would free them
  // twice.
  rebuild_glyphs();
}

vesk_font::~vesk_font() { delete_glyphs(); }

vesk_font &vesk_font::operator=(const wxFont &font) {
  if (&font != this) wxFont::operator=(font);
  rebuild_glyphs();
  return *this;
}

vesk_font &vesk_font::operator=(const vesk_font &font) {
  // The cast picks the wxFont overload, which leaves compact alone; copy_from is the one that
  // takes it over.
  return *this = static_cast<const wxFont &>(font);
}

void vesk_font::copy_from(const vesk_font &font) {
  compact = font.compact;
  if (&font != this) wxFont::operator=(font);
  rebuild_glyphs();
}

void vesk_font::SetPointSize(int point_size) {
  wxFont::SetPointSize(point_size);
  rebuild_glyphs();
}

int vesk_font::GetPointSize() const { return wxFont::GetPointSize(); }

void vesk_font::delete_glyphs() {
  for (int c = 0; c < GLYPH_SLOTS; c++) {
    delete glyphs[c];
    glyphs[c] = nullptr;
    masks[c] = vesk_glyph_mask();
  }
}

void vesk_font::rebuild_glyphs() {
  vesk_bitmap scratch(16, 16);
  wxMemoryDC measure(scratch);
  measure.SetFont(*this);
  for (int c = FIRST_GLYPH; c <= LAST_GLYPH; c++) {
    const wxString text(static_cast<wxChar>(c));
    wxCoord w = 0, h = 0;
    measure.GetTextExtent(text, &w, &h);
    auto *glyph = new vesk_bitmap(w, h);
    glyph->Clear(vesk_color_black);
    {
      wxMemoryDC dc(*glyph);
      dc.SetFont(*this);
      dc.SetTextForeground(*wxWHITE);
      dc.SetTextBackground(*wxBLACK);
      dc.DrawText(text, 0, 0);
      // Deselected before the pixels are read below, since a bitmap should not be accessed while a
      // DC holds it.
      dc.SelectObject(wxNullBitmap);
    }
    vesk_glyph_mask mask;
    mask.width = w;
    mask.height = h;
    mask.coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 0)), 0);
    vesk_pixel_access pixels(*glyph);
    if (pixels.ok()) {
      // Bounds the copy by both sizes; mask pixels beyond the bitmap keep coverage 0.
      const int rows = std::min(h, pixels.height), cols = std::min(w, pixels.width);
      for (int y = 0; y < rows; y++) {
        // Byte 1 of each four-byte pixel is the green channel.
        const uint8_t *p = pixels.row(y) + 1;
        for (int x = 0; x < cols; x++, p += 4) mask.coverage[static_cast<size_t>(y) * w + x] = *p;
      }
    }
    delete glyphs[c];
    glyphs[c] = glyph;
    masks[c] = std::move(mask);
  }
  measure.SelectObject(wxNullBitmap);
}

void vesk_font::get_glyph_size(int code, int *width, int *height) const {
  int w = 0, h = 0;
  // Codes are not masked here: 193 gives 0 by 0, whereas glyph(193) returns slot 65.
  if (code >= FIRST_GLYPH && code <= LAST_GLYPH && glyphs[code]) {
    w = masks[code].width;
    h = masks[code].height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void vesk_font::measure_text(const char *text, int *width, int *height) const {
  vesk_bitmap::MeasureText(*this, text, width, height);
}
