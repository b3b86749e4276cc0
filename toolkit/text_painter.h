// Paints a text store's visible lines into raw 32-bit pixels: background, glyphs of each
// coloured chunk (blended over the background, the grey level of the glyph being its
// coverage), the selection on dark grey, and the two-band border.
//
// The painter remembers what it drew and how far right each row's text reached. When the only
// change since the last paint is text added at the end (the view following it), it moves the
// pixels that scroll (only as far right as text reached) and repaints only the rows that
// changed. When more than a page arrived, or the view scrolled or re-wrapped, it erases each
// row's old text and draws the new one. Both give exactly the pixels of a full repaint at a
// fraction of the cost. A new background, size, border, selection or font repaints everything.
//
// Pure pixel code: no platform calls, so it runs in tests and benchmarks on any buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/named_colours.h"

class vesk_text_store;
struct vesk_glyph_atlas;

// A pixel buffer: rows of width pixels, each pixel 4 bytes at the given channel offsets.
struct vesk_pixels {
  uint8_t *data = nullptr;
  int stride = 0;  // bytes per row
  int width = 0;
  int height = 0;
  int red = 0, green = 1, blue = 2, alpha = 3;  // byte offsets within a pixel
};

struct vesk_text_paint_params {
  int width = 0;   // the text area (the view without its scroll bar)
  int height = 0;
  int margin = 0;  // border bands, already limited to half the height
  int line_height = 1;
  int top_anchored = 0;
  int bottom_line = 0;
  int last_line = 0;
  vesk_rgb background;
  int has_selection = 0;
  int sel_start_line = 0, sel_start_offset = 0, sel_end_line = 0, sel_end_offset = 0;
  int border_visible = 0;  // draw the bands below
  int inner_width = 0, outer_width = 0;
  vesk_rgb inner_color, outer_color;
};

class vesk_text_painter {
 public:
  // Paints; returns 1 when only the changed rows were painted, 0 for a full repaint. Without
  // allow_full, a paint that would have to be full paints nothing and returns -1. Only the
  // buffer painted last (the same pixels, in the same channel order) is painted in part.
  int paint(const vesk_text_store &store, const vesk_glyph_atlas &atlas,
            const vesk_text_paint_params &params, vesk_pixels &pixels, int allow_full = 1);
  // Another buffer of the same size has just been made to hold exactly what the last paint
  // left in its own (a copy, in any channel order): the next paint may continue there in part.
  void adopt(const vesk_pixels &pixels);
  // The pixels [x0, x1) x [y0, y1) that the last paint wrote or moved; empty when it changed
  // nothing. After a paint of only the changed rows nearly all of them differ from before.
  void last_damage(int *x0, int *y0, int *x1, int *y1) const {
    *x0 = 0;
    *x1 = damage_x1;
    *y0 = damage_y0;
    *y1 = damage_y1;
  }
  // When the last paint moved the pixels that scroll: 1, with the rows [*y0, *y1) of the pixels
  // [0, *x1), which now hold what lay dy rows below them before the paint and nothing else (the
  // rows above and below them it painted anew, within last_damage). 0 when it moved nothing.
  int last_move(int *dy, int *x1, int *y0, int *y1) const {
    *dy = move_dy;
    *x1 = damage_x1;
    *y0 = move_y0;
    *y1 = move_y1;
    return move_dy > 0 && move_y0 < move_y1;
  }
  // The next paint repaints everything.
  void invalidate() { valid = 0; }
  // Never take the partial path (for comparisons).
  void set_always_full(int value) { always_full = value; }

 private:
  struct row_record {
    int line;
    int length;
    int extent;  // x just right of the row's text, 0 for none
  };
  struct color_table {
    vesk_rgb color;
    vesk_rgb background;
    int order = 0;  // the buffer's channel order (see channel_order)
    int valid = 0;
    uint32_t word[256];
  };
  struct context;

  void paint_band(const context &c, int y0, int y1, int x1);
  void paint_rows(const context &c);
  void draw_borders(const context &c, int y0, int y1);
  void draw_line(const context &c, int index, int x, int y, int y0, int y1);
  const uint32_t *table_for(const vesk_pixels &px, const vesk_rgb &color, const vesk_rgb &bg);
  void remember(const vesk_text_store &store, const vesk_text_paint_params &params,
                const vesk_glyph_atlas &atlas, const vesk_pixels &pixels);
  int same_frame(const vesk_text_paint_params &a, const vesk_text_paint_params &b) const;

  int valid = 0;
  int always_full = 0;
  int damage_y0 = 0, damage_y1 = 0, damage_x1 = 0;
  int move_dy = 0, move_y0 = 0, move_y1 = 0;
  vesk_text_paint_params last;
  uint64_t last_generation = 0;
  const vesk_glyph_atlas *last_atlas = nullptr;
  int last_stride = 0, last_width = 0, last_height = 0;
  const uint8_t *last_data = nullptr;
  int last_order = 0;
  std::vector<row_record> rows;  // from the bottom row up
  // Blended pixel words of recent colours over the background, by coverage; made by the first
  // paint that needs one (a view that is never painted keeps none).
  static constexpr int TABLES = 16;
  std::vector<color_table> tables;
  int next_table = 0;
};
