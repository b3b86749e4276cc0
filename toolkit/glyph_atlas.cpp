/*
 * Turns a font's glyph masks, or plain test boxes, into coverage tables, resetting all 128 slots
 * on each build and then deriving the covered-pixel lists from them.
 */
#include "toolkit/glyph_atlas.h"

#include <algorithm>

#include "toolkit/font.h"

void vesk_glyph_atlas::build_from_font(const vesk_font &font) {
  max_height = 0;
  for (int c = 0; c < 128; c++) {
    width[c] = height[c] = 0;
    coverage[c].clear();
    // The range test guards the lookup: the font is asked only for 32 to 126. Other codes, like
    // missing or empty masks, keep size 0.
    const vesk_glyph_mask *mask = c >= 32 && c <= 126 ? font.glyph_mask(c) : nullptr;
    if (!mask || mask->width < 1 || mask->height < 1) continue;
    width[c] = mask->width;
    height[c] = mask->height;
    coverage[c] = mask->coverage;
    max_height = std::max(max_height, mask->height);
  }
  index_covered();
}

void vesk_glyph_atlas::index_covered() {
  for (int c = 0; c < 128; c++) {
    covered[c].clear();
    for (int y = 0; y < height[c]; y++)
      for (int x = 0; x < width[c]; x++) {
        const uint8_t a = coverage[c][static_cast<size_t>(y) * width[c] + x];
        if (a) covered[c].push_back(covered_pixel{static_cast<uint16_t>(x), static_cast<uint16_t>(y), a});
      }
  }
}

void vesk_glyph_atlas::build_blocks(int w, int h) {
  max_height = h;
  for (int c = 0; c < 128; c++) {
    width[c] = height[c] = 0;
    coverage[c].clear();
    if (c < 32 || c > 126) continue;
    width[c] = w;
    height[c] = h;
    coverage[c].assign(static_cast<size_t>(w) * h, 255);
    // Blanks the last column: with w = 3 and h = 2, bytes 2 and 5 become 0 and four covered pixels
    // remain.
    for (int y = 0; y < h; y++) coverage[c][y * w + w - 1] = 0;
  }
  index_covered();
}
