// A font that carries a ready-made glyph for every printable ASCII character, so that windows
// draw and measure text without a platform text call (vesk_bitmap::DrawText and friends).
//
// Each glyph exists twice: as a vesk_bitmap (white on black, alpha 255, exactly the platform's
// extent of the character) and as a bare coverage mask (one byte per pixel, the bitmap's green
// channel) that the text drawing reads directly. Both are remade together by rebuild_glyphs,
// which every mutating call of this class ends with; wxFont setters called directly leave the
// glyphs stale until the next rebuild.
//
// Threads: GUI thread only (rendering needs the display). Ownership: the font owns its glyphs.
#pragma once

#include <wx/font.h>

#include <cstdint>
#include <vector>

#include "toolkit/bitmap.h"

// The coverage of one glyph: width x height bytes, row after row, 0 (none) to 255 (full).
struct vesk_glyph_mask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;
};

class vesk_font : public wxFont {
 public:
  static constexpr int GLYPH_SLOTS = 128;
  static constexpr int FIRST_GLYPH = 32;
  static constexpr int LAST_GLYPH = 126;

  vesk_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
            bool underline = false, const wxString &face_name = wxEmptyString,
            wxFontEncoding encoding = wxFONTENCODING_DEFAULT);
  // Shares the given font's data; compact 0.
  explicit vesk_font(const wxFont &font);
  // The same font and compact flag, glyphs of its own.
  vesk_font(const vesk_font &font);
  ~vesk_font() override;

  // Takes over the font and rebuilds; the compact flag is kept.
  vesk_font &operator=(const wxFont &font);
  vesk_font &operator=(const vesk_font &font);
  // Takes over the font and its compact flag, then rebuilds.
  void copy_from(const vesk_font &font);

  void SetPointSize(int point_size) override;
  int GetPointSize() const override;

  // Renders the glyphs of codes 32..126 anew with the current font settings.
  void rebuild_glyphs();
  // The glyph's width and height for 32 <= code <= 126, else 0 and 0; null pointers are skipped.
  void get_glyph_size(int code, int *width, int *height) const;
  // Width := sum of the glyph widths of the bytes (glyph of byte & 127, bytes without a glyph
  // add nothing); height := the last glyph's height, 0 without one. A null text writes nothing.
  void measure_text(const char *text, int *width, int *height) const;

  // The glyph bitmap of slot code & 127, or null for a slot without one.
  vesk_bitmap *glyph(int code) const { return glyphs[code & 127]; }
  // The coverage mask of slot code & 127, or null for a slot without a glyph.
  const vesk_glyph_mask *glyph_mask(int code) const {
    const vesk_glyph_mask &m = masks[code & 127];
    return glyphs[code & 127] ? &m : nullptr;
  }

  // Slots 32..126 are filled by every rebuild; the others stay null.
  vesk_bitmap *glyphs[GLYPH_SLOTS] = {};
  // Not used by the font: text views draw lines one pixel closer when it is set.
  int compact = 0;

 private:
  void delete_glyphs();

  vesk_glyph_mask masks[GLYPH_SLOTS];
};
