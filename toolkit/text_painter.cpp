#include "toolkit/text_painter.h"

#include <algorithm>
#include <cstring>

#include "toolkit/glyph_atlas.h"
#include "toolkit/pixel_fill.h"
#include "toolkit/text_store.h"

struct vesk_text_painter::context {
  const vesk_text_store &store;
  const vesk_glyph_atlas &atlas;
  const vesk_text_paint_params &p;
  vesk_pixels &px;
  // 1 when glyphs land on plain background only (rows do not overlap): the blend can then be
  // looked up per colour instead of computed per pixel.
  int over_background;
};

namespace {

const vesk_rgb kSelectionBackground = vesk_color_dark_grey;

uint32_t pack(const vesk_pixels &px, int r, int g, int b) {
  return static_cast<uint32_t>(r & 255) << (8 * px.red) |
         static_cast<uint32_t>(g & 255) << (8 * px.green) |
         static_cast<uint32_t>(b & 255) << (8 * px.blue) | 255u << (8 * px.alpha);
}

uint32_t pack(const vesk_pixels &px, const vesk_rgb &c) { return pack(px, c.red, c.green, c.blue); }

// The four channel offsets in one number: buffers with equal numbers take equal pixel words.
int channel_order(const vesk_pixels &px) {
  return px.red | px.green << 2 | px.blue << 4 | px.alpha << 6;
}

// Fills [x0, x1) x [y0, y1), clipped to the buffer and to the band [b0, b1).
void fill(vesk_pixels &px, int x0, int y0, int x1, int y1, int b0, int b1, const vesk_rgb &c) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, px.width);
  y0 = std::max({y0, b0, 0});
  y1 = std::min({y1, b1, px.height});
  if (x0 >= x1 || y0 >= y1) return;
  vesk_fill_rows(px.data + static_cast<size_t>(y0) * px.stride + static_cast<size_t>(x0) * 4,
                 px.stride, y1 - y0, x1 - x0, pack(px, c));
}

// An inclusive rectangle as the border drawing states its corners.
void rect(vesk_pixels &px, int x1, int y1, int x2, int y2, int b0, int b1, const vesk_rgb &c) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  fill(px, x1, y1, x2 + 1, y2 + 1, b0, b1, c);
}

struct glyph_clip {
  int gx0, gx1, gy0, gy1;
};

bool clip_glyph(const vesk_pixels &px, int w, int h, int x, int y, int b0, int b1, glyph_clip &c) {
  c.gx0 = std::max(0, -x);
  c.gx1 = std::min(w, px.width - x);
  c.gy0 = std::max({0, b0 - y, -y});
  c.gy1 = std::min({h, b1 - y, px.height - y});
  return c.gx0 < c.gx1 && c.gy0 < c.gy1;
}

// One glyph at (x, y), rows clipped to [b0, b1). Transparent: covered pixels blend the colour
// over what is there, uncovered ones stay. Opaque: uncovered pixels take the background.
void blit(vesk_pixels &px, const vesk_glyph_atlas &atlas, int code, int x, int y, int b0, int b1,
          const vesk_rgb &color, const vesk_rgb *background) {
  const int w = atlas.width[code];
  glyph_clip c;
  if (!clip_glyph(px, w, atlas.height[code], x, y, b0, b1, c)) return;
  const uint8_t *cov = atlas.coverage[code].data();
  const int R = px.red, G = px.green, B = px.blue;
  for (int gy = c.gy0; gy < c.gy1; gy++) {
    uint8_t *d = px.data + static_cast<size_t>(y + gy) * px.stride + static_cast<size_t>(x + c.gx0) * 4;
    const uint8_t *a = cov + gy * w + c.gx0;
    for (int gx = c.gx0; gx < c.gx1; gx++, d += 4, a++) {
      const int A = *a;
      if (A == 0) {
        if (background) {
          d[R] = static_cast<uint8_t>(background->red);
          d[G] = static_cast<uint8_t>(background->green);
          d[B] = static_cast<uint8_t>(background->blue);
        }
        continue;
      }
      const int inv = 255 - A;
      const int br = background ? background->red : d[R];
      const int bg = background ? background->green : d[G];
      const int bb = background ? background->blue : d[B];
      d[R] = static_cast<uint8_t>((color.red * A + br * inv) >> 8);
      d[G] = static_cast<uint8_t>((color.green * A + bg * inv) >> 8);
      d[B] = static_cast<uint8_t>((color.blue * A + bb * inv) >> 8);
    }
  }
}

// The same as a transparent blit onto plain background, with the blend looked up.
void blit_table(vesk_pixels &px, const vesk_glyph_atlas &atlas, int code, int x, int y, int b0,
                int b1, const uint32_t *table) {
  const int w = atlas.width[code];
  const int h = atlas.height[code];
  if (x >= 0 && x + w <= px.width && y >= std::max(b0, 0) && y + h <= std::min(b1, px.height)) {
    // Wholly inside: touch only the covered pixels.
    uint8_t *origin = px.data + static_cast<size_t>(y) * px.stride + static_cast<size_t>(x) * 4;
    for (const vesk_glyph_atlas::covered_pixel &cp : atlas.covered[code])
      *reinterpret_cast<uint32_t *>(origin + static_cast<size_t>(cp.y) * px.stride + cp.x * 4) =
          table[cp.coverage];
    return;
  }
  glyph_clip c;
  if (!clip_glyph(px, w, h, x, y, b0, b1, c)) return;
  const uint8_t *cov = atlas.coverage[code].data();
  for (int gy = c.gy0; gy < c.gy1; gy++) {
    uint32_t *d = reinterpret_cast<uint32_t *>(px.data + static_cast<size_t>(y + gy) * px.stride) +
                  x + c.gx0;
    const uint8_t *a = cov + gy * w + c.gx0;
    for (int gx = c.gx0; gx < c.gx1; gx++, d++, a++)
      if (*a) *d = table[*a];
  }
}

// Top of row k, counted from the bottom (or from the top when top-anchored).
int row_top(const vesk_text_paint_params &p, int k) {
  if (p.top_anchored) return p.margin + k * p.line_height;
  return p.height - p.line_height - 1 - p.margin - k * p.line_height;
}

}  // namespace

void vesk_text_painter::draw_line(const context &c, int index, int x, int y, int y0, int y1) {
  const vesk_textctrl_render_line *line = c.store.get_line(index);
  if (!line) return;
  const int *cw = c.store.get_char_widths();
  const vesk_text_paint_params &p = c.p;
  // Selected bytes of this line: [sel_from, sel_to).
  int sel_from = 0;
  int sel_to = 0;
  if (p.has_selection && index >= p.sel_start_line && index <= p.sel_end_line) {
    sel_from = index == p.sel_start_line ? p.sel_start_offset : 0;
    sel_to = index == p.sel_end_line ? p.sel_end_offset + 1 : line->length;
  }
  int offset = 0;
  for (const vesk_textctrl_chunk *ch = line->first; ch; ch = ch->next) {
    if (x >= c.px.width) return;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(ch->text);
    if (x + ch->width <= 0) {
      x += ch->width;
      offset += ch->length;
      continue;
    }
    const uint32_t *table =
        c.over_background ? table_for(c.px, ch->color, p.background) : nullptr;
    for (int i = 0; i < ch->length; i++, offset++) {
      const int code = t[i] & 127;
      const int w = cw[t[i]];
      if (w == 0 || c.atlas.width[code] == 0) continue;
      const bool selected = offset >= sel_from && offset < sel_to;
      if (selected)
        blit(c.px, c.atlas, code, x, y, y0, y1, ch->color, &kSelectionBackground);
      else if (table)
        blit_table(c.px, c.atlas, code, x, y, y0, y1, table);
      else
        blit(c.px, c.atlas, code, x, y, y0, y1, ch->color, nullptr);
      x += w;
    }
  }
}

const uint32_t *vesk_text_painter::table_for(const vesk_pixels &px, const vesk_rgb &color,
                                             const vesk_rgb &bg) {
  if (tables.empty()) tables.resize(TABLES);
  const int order = channel_order(px);
  for (color_table &t : tables)
    if (t.valid && t.color == color && t.background == bg && t.order == order) return t.word;
  color_table &t = tables[next_table];
  next_table = (next_table + 1) % TABLES;
  t.valid = 1;
  t.color = color;
  t.background = bg;
  t.order = order;
  for (int A = 0; A < 256; A++) {
    const int inv = 255 - A;
    t.word[A] = pack(px, (color.red * A + bg.red * inv) >> 8, (color.green * A + bg.green * inv) >> 8,
                     (color.blue * A + bg.blue * inv) >> 8);
  }
  return t.word;
}

void vesk_text_painter::paint_band(const context &c, int y0, int y1, int x1) {
  const vesk_text_paint_params &p = c.p;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, c.px.height);
  if (y0 >= y1) return;
  fill(c.px, 0, y0, x1, y1, y0, y1, p.background);
  const int lh = p.line_height;
  const int M = p.margin;
  const int reach = std::max(c.atlas.max_height, lh);
  if (!p.top_anchored) {
    int y = row_top(p, 0);
    if (y > M - lh) {
      for (int n = p.bottom_line; n >= 0; n--) {
        if (y < y1 && y + reach > y0) draw_line(c, n, M, y, y0, y1);
        if (y <= M) break;
        y -= lh;
      }
    }
  } else if (M < p.height - M) {
    int y = M;
    for (int n = std::max(p.bottom_line, 0); n <= p.last_line && y < p.height - M; n++) {
      if (y < y1 && y + reach > y0) draw_line(c, n, M, y, y0, y1);
      y += lh;
    }
  }
  draw_borders(c, y0, y1);
}

// Each row's old text erased and its new line drawn; the rest of the view is background
// already. Only while rows do not overlap.
void vesk_text_painter::paint_rows(const context &c) {
  const vesk_text_paint_params &p = c.p;
  const int lh = p.line_height;
  const int M = p.margin;
  int k = 0;
  int n = p.bottom_line;
  for (int y = row_top(p, 0);; k++, n--, y -= lh) {
    const bool drawn = n >= 0;
    const int old_extent = k < static_cast<int>(rows.size()) ? rows[k].extent : 0;
    if (!drawn && k >= static_cast<int>(rows.size())) break;
    if (old_extent > M) fill(c.px, M, y, old_extent, y + lh, y, y + lh, p.background);
    if (drawn) draw_line(c, n, M, y, y, y + lh);
    if (y <= M) break;
  }
  draw_borders(c, 0, c.px.height);
}

void vesk_text_painter::draw_borders(const context &c, int y0, int y1) {
  const vesk_text_paint_params &p = c.p;
  if (!p.border_visible) return;
  const int W = p.width;
  const int H = p.height;
  const int o = p.outer_width;
  const int i = p.inner_width;
  if (o == 1) {
    rect(c.px, 0, 0, W - 1, 0, y0, y1, p.outer_color);
    rect(c.px, 0, H - 1, W - 1, H - 1, y0, y1, p.outer_color);
    rect(c.px, 0, 0, 0, H - 1, y0, y1, p.outer_color);
    rect(c.px, W - 1, 0, W - 1, H - 1, y0, y1, p.outer_color);
  } else if (o > 1) {
    rect(c.px, 0, 0, W - 1, o - 1, y0, y1, p.outer_color);
    rect(c.px, 0, H - o, W - 1, H - 1, y0, y1, p.outer_color);
    rect(c.px, 0, o, o - 1, H - 1 - o, y0, y1, p.outer_color);
    rect(c.px, W - o, o, W - 1, H - 1 - o, y0, y1, p.outer_color);
  }
  const int oo = std::max(o, 0);
  if (i == 1) {
    rect(c.px, oo, oo, W - oo - 1, oo, y0, y1, p.inner_color);
    rect(c.px, oo, H - oo - 1, W - oo - 1, H - oo - 1, y0, y1, p.inner_color);
    rect(c.px, oo, oo, oo, H - oo - 1, y0, y1, p.inner_color);
    rect(c.px, W - oo - 1, oo, W - oo - 1, H - oo - 1, y0, y1, p.inner_color);
  } else if (i > 1) {
    rect(c.px, oo, oo, W - oo - 1, oo + i - 1, y0, y1, p.inner_color);
    rect(c.px, oo, H - oo - i, W - oo - 1, H - oo - 1, y0, y1, p.inner_color);
    rect(c.px, oo, oo + i, oo + i - 1, H - oo - i - 1, y0, y1, p.inner_color);
    rect(c.px, W - oo - i, oo + i, W - oo - 1, H - oo - i - 1, y0, y1, p.inner_color);
  }
}

int vesk_text_painter::same_frame(const vesk_text_paint_params &a,
                                  const vesk_text_paint_params &b) const {
  return a.width == b.width && a.height == b.height && a.margin == b.margin &&
         a.line_height == b.line_height && a.top_anchored == b.top_anchored &&
         a.background == b.background && a.has_selection == b.has_selection &&
         (!a.has_selection ||
          (a.sel_start_line == b.sel_start_line && a.sel_start_offset == b.sel_start_offset &&
           a.sel_end_line == b.sel_end_line && a.sel_end_offset == b.sel_end_offset)) &&
         a.border_visible == b.border_visible && a.inner_width == b.inner_width &&
         a.outer_width == b.outer_width && a.inner_color == b.inner_color &&
         a.outer_color == b.outer_color;
}

void vesk_text_painter::remember(const vesk_text_store &store,
                                 const vesk_text_paint_params &params,
                                 const vesk_glyph_atlas &atlas, const vesk_pixels &pixels) {
  valid = 1;
  last = params;
  last_generation = store.layout_generation;
  last_atlas = &atlas;
  last_stride = pixels.stride;
  last_width = pixels.width;
  last_height = pixels.height;
  last_data = pixels.data;
  last_order = channel_order(pixels);
  rows.clear();
  if (params.top_anchored || row_top(params, 0) <= params.margin - params.line_height) return;
  for (int y = row_top(params, 0), n = params.bottom_line; n >= 0; n--, y -= params.line_height) {
    const vesk_textctrl_render_line *l = store.get_line(n);
    const int extent = l && l->width > 0 ? std::min(pixels.width, params.margin + l->width) : 0;
    rows.push_back(row_record{n, l ? l->length : -1, extent});
    if (y <= params.margin) break;
  }
}

void vesk_text_painter::adopt(const vesk_pixels &pixels) {
  if (!valid || pixels.width != last_width || pixels.height != last_height) {
    valid = 0;
    return;
  }
  last_stride = pixels.stride;
  last_data = pixels.data;
  last_order = channel_order(pixels);
}

int vesk_text_painter::paint(const vesk_text_store &store, const vesk_glyph_atlas &atlas,
                             const vesk_text_paint_params &params, vesk_pixels &pixels,
                             int allow_full) {
  const int lh = params.line_height;
  const int no_overlap = atlas.max_height <= lh;
  context c{store, atlas, params, pixels, no_overlap};
  const bool same = valid && !always_full && !params.top_anchored && &atlas == last_atlas &&
                    pixels.data == last_data && channel_order(pixels) == last_order &&
                    pixels.stride == last_stride && pixels.width == last_width &&
                    pixels.height == last_height && same_frame(params, last) &&
                    row_top(params, 0) > params.margin - lh;
  const int shift_rows = params.bottom_line - last.bottom_line;
  const bool movable = store.layout_generation == last_generation && shift_rows >= 0 &&
                       static_cast<long>(shift_rows) * lh < params.height;
  if (!allow_full && (!same || (!movable && !no_overlap))) return -1;
  move_dy = move_y0 = move_y1 = 0;
  damage_y0 = 0;
  damage_y1 = pixels.height;
  damage_x1 = pixels.width;
  if (!same) {
    paint_band(c, 0, pixels.height, pixels.width);
    remember(store, params, atlas, pixels);
    return 0;
  }
  int right = 0;  // how far right any text reaches, before or now
  for (const row_record &r : rows) right = std::max(right, r.extent);
  if (!movable) {
    if (!no_overlap) {
      paint_band(c, 0, pixels.height, pixels.width);
      remember(store, params, atlas, pixels);
      return 0;
    }
    paint_rows(c);
    remember(store, params, atlas, pixels);
    // Beyond the old and the new text's right end nothing was touched (the borders are drawn
    // again as they were).
    for (const row_record &r : rows) right = std::max(right, r.extent);
    damage_x1 = std::max(right, params.margin + 1);
    return 1;
  }
  // Rows that show a line not drawn before, or a line whose length changed since (the open
  // last line grows; a wrap shortens it), are repainted; the others only move.
  int first_dirty = -1;  // highest dirty row, counted from the bottom
  int k = 0;
  for (int y = row_top(params, 0), n = params.bottom_line; n >= 0; n--, k++, y -= lh) {
    const vesk_textctrl_render_line *l = store.get_line(n);
    const int length = l ? l->length : -1;
    if (l) right = std::max(right, std::min(pixels.width, params.margin + l->width));
    const int old_k = k - shift_rows;
    const bool kept = old_k >= 0 && old_k < static_cast<int>(rows.size()) &&
                      rows[old_k].line == n && rows[old_k].length == length;
    if (!kept) first_dirty = k;
    if (y <= params.margin) break;
  }
  const int dy = shift_rows * lh;
  if (dy > 0 && right > 0) {
    // Beyond the text's right end every row is background (or the uniform side border).
    const size_t bytes = static_cast<size_t>(right) * 4;
    for (int y = 0; y + dy < pixels.height; y++)
      memmove(pixels.data + static_cast<size_t>(y) * pixels.stride,
              pixels.data + static_cast<size_t>(y + dy) * pixels.stride, bytes);
  }
  const int reach = std::max(atlas.max_height, lh);
  // Bands are refilled as far as text reaches; borders are drawn again across them.
  const int x1 = std::max(right, params.margin + 1);
  damage_x1 = x1;
  int bottom_band = pixels.height;
  if (first_dirty >= 0) {
    // The band of the highest changed row down to the bottom edge: it holds every changed
    // row, the glyphs reaching into it from the row above, and the bottom border.
    bottom_band = row_top(params, first_dirty) - (reach - lh);
    paint_band(c, bottom_band, pixels.height, x1);
    if (dy == 0) damage_y0 = std::max(bottom_band, 0);
  } else if (dy > 0) {
    bottom_band = pixels.height - dy - reach;
    paint_band(c, bottom_band, pixels.height, x1);
  } else {
    damage_y1 = 0;
  }
  if (dy > 0) {
    // The top: the border and the partly hidden top row moved with the rest.
    const int top_band = params.margin + 2 * reach + lh;
    paint_band(c, 0, top_band, x1);
    // Between the two bands the rows only moved.
    move_dy = dy;
    move_y0 = std::max(top_band, 0);
    move_y1 = std::min(bottom_band, pixels.height - dy);
  }
  remember(store, params, atlas, pixels);
  return 1;
}
