// The glyphs of a font as coverage bytes, ready for the text view's painter: one grey level
// (0..255) per pixel for each printable ASCII character, with its width and height. Copied from
// the masks the glyph font keeps, so the painter's pixels match text drawn with the bitmap's
// text primitives. A copy, so that tests and benchmarks can paint without a font.
//
// Threads: any; the font must not be rebuilt while it is copied.
#pragma once

#include <cstdint>
#include <vector>

class vesk_font;

struct vesk_glyph_atlas {
  int width[128] = {};
  int height[128] = {};
  // Row-major coverage of each glyph, width x height bytes; empty for codes without a glyph.
  std::vector<uint8_t> coverage[128];
  // The covered pixels of each glyph only (coverage above 0), in row order: what painting
  // over plain background has to touch.
  struct covered_pixel {
    uint16_t x, y;
    uint8_t coverage;
  };
  std::vector<covered_pixel> covered[128];
  // The largest glyph height (0 when there is none).
  int max_height = 0;

  // Fills covered from coverage (the builders call it).
  void index_covered();

  // The glyphs of the characters 32..126 of the font.
  void build_from_font(const vesk_font &font);
  // Monospaced boxes for tests without a font: each glyph a w x h block of coverage 255 with
  // one column of 0 on its right.
  void build_blocks(int w, int h);
};
