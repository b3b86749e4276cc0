#include "toolkit/glyph_atlas.h"

#include <algorithm>

#include "toolkit/font.h"

void vesk_glyph_atlas::build_from_font(const vesk_font &font) {
  max_height = 0;
  for (int c = 0; c < 128; c++) {
    width[c] = height[c] = 0;
    coverage[c].clear();
    const vesk_glyph_mask *mask = c >= 32 && c <= 126 ? font.glyph_mask(c) : nullptr;
    if (!mask || mask->width < 1 || mask->height < 1) continue;
    width[c] = mask->width;
    height[c] = mask->height;
    coverage[c] = mask->coverage;
    max_height = std::max(max_height, mask->height);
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
    for (int y = 0; y < h; y++) coverage[c][y * w + w - 1] = 0;
  }
}
