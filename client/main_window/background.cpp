#include "client/main_window/background.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/region.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "foundation/library_notify.h"
#include "panels/builtin_images.h"
#include "toolkit/background_theme.h"
#include "toolkit/bitmap.h"
#include "toolkit/pixel_access.h"
#include "toolkit/row_painter.h"
#include "toolkit/screen_copy.h"

int background_grown_side(int cached, int window) {
  return (std::max(cached, window) & ~255) + 256;
}

logo_placement compute_logo_placement(int layout, int w, int h, int lw, int lh, int tw, int th) {
  logo_placement p;
  p.link_width = std::max(tw, lw);
  p.link_height = lh + th - 5;
  const int m = p.link_width / 2;
  if (layout == 2) {
    p.logo_x = m - lw / 2;
    p.logo_y = 0;
    p.text_x = m - tw / 2;
    p.text_y = lh - 5;
  } else {
    const int column = layout == 1 ? m : w - m;
    p.logo_x = column - lw / 2;
    p.logo_y = h - lh - th + 10;
    p.text_x = column - tw / 2;
    p.text_y = h - th;
    p.link_x = layout == 1 ? 0 : w - p.link_width;
    p.link_y = h - p.link_height;
  }
  return p;
}

std::string fitted_link_text(const std::string &text, int room,
                             const std::function<int(const std::string &)> &width_of) {
  if (width_of(text) <= room) return text;
  static const std::string ellipsis = "...";
  // The longest beginning that fits with the ellipsis, found by halving: a paint measures a few
  // texts, not one for each character of a long host.
  size_t fits = 0, too_long = text.size();
  if (width_of(ellipsis) > room) return std::string();
  while (too_long - fits > 1) {
    const size_t middle = fits + (too_long - fits) / 2;
    if (width_of(text.substr(0, middle) + ellipsis) <= room)
      fits = middle;
    else
      too_long = middle;
  }
  return text.substr(0, fits) + ellipsis;
}

namespace {

// The picture is drawn into the bitmap a tile at a time, where a paint first shows it.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 64;

// A page of the bitmap's memory is written only when a tile on it is drawn: in pages of the
// system's small size, so that the strips beside the panels (all that shows of a large window's
// background) take memory for about what they show, not for whole 2 MB pages across all rows.
void keep_small_pages(vesk_bitmap &bitmap) {
#ifdef MADV_NOHUGEPAGE
  vesk_pixel_access pixels(bitmap);
  if (!pixels.ok()) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(pixels.base);
  const uintptr_t end = start + uintptr_t(pixels.stride) * uintptr_t(pixels.height);
  const uintptr_t from = (start + page - 1) & ~(page - 1);
  const uintptr_t to = end & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_NOHUGEPAGE);
#else
  (void)bitmap;
#endif
}

}  // namespace

vesk_background::vesk_background() = default;
vesk_background::~vesk_background() = default;

int vesk_background::redraw(int width, int height, int style, int theme) {
  int bw = -1, bh = -1;
  if (bitmap) bitmap->GetSize(&bw, &bh);
  const int same_look = style == last_style && theme == last_theme;
  if (bw == width && bh == height && same_look) {
    if (debug_level > 1) debug_printf("vesk_mw::redraw_background() - no change.\n");
    return 0;
  }
  if (!bitmap || bw < width || bh < height) {
    // The old one goes first; the theme covers every pixel of the new one.
    bitmap.reset();
    bitmap = std::make_unique<vesk_bitmap>(background_grown_side(bw, width),
                                           background_grown_side(bh, height), vesk_bitmap_unfilled);
    keep_small_pages(*bitmap);
  } else if (same_look) {
    return 0;
  }
  // The theme is drawn over the bitmap as paints show it: most of it lies under the panels, and
  // the first paint at a large size would otherwise wait for all of a bitmap larger than the
  // window to be written.
  tile_columns = (bitmap->GetWidth() + kTileWidth - 1) / kTileWidth;
  tile_rows = (bitmap->GetHeight() + kTileHeight - 1) / kTileHeight;
  drawn_tiles.assign(size_t(tile_columns) * size_t(tile_rows), 0);
  last_style = style;
  last_theme = theme;
  return 1;
}

void vesk_background::draw_tiles(int x, int y, int width, int height) {
  if (!bitmap || width <= 0 || height <= 0) return;
  const int first_column = std::max(x, 0) / kTileWidth;
  const int last_column = std::min((int64_t(x) + width - 1) / kTileWidth, int64_t(tile_columns) - 1);
  const int first_row = std::max(y, 0) / kTileHeight;
  const int last_row = std::min((int64_t(y) + height - 1) / kTileHeight, int64_t(tile_rows) - 1);
  for (int row = first_row; row <= last_row; row++) {
    uint8_t *drawn = drawn_tiles.data() + size_t(row) * size_t(tile_columns);
    // Tiles side by side that are not drawn yet are drawn as one area: the pattern's random
    // numbers are worked out once for the row.
    for (int column = first_column; column <= last_column;) {
      if (drawn[column]) {
        column++;
        continue;
      }
      int end = column;
      while (end <= last_column && !drawn[end]) drawn[end++] = 1;
      get_background_theme().draw(*bitmap, column * kTileWidth, row * kTileHeight,
                                  (end - column) * kTileWidth, kTileHeight);
      column = end;
    }
  }
}

vesk_bitmap *vesk_background::get_bitmap() {
  if (bitmap) draw_tiles(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
  return bitmap.get();
}

int vesk_background::paint(wxDC &dc, cairo_t *context, const wxRegion *area, int width,
                           int height, int layout, const char *link_text) {
  if (!bitmap) {
    if (debug_level > 1)
      debug_printf("Error in vesk_mw::repaint_handler() - no background image?\n");
    return 1;
  }
  int all_put = 1;
  if (context) {
    // Drawn by the toolkit, the whole bitmap would be converted for the screen at its own size
    // (and that kept) on the first paint after each change.
    wxRegion shown(wxRect(0, 0, std::min(width, bitmap->GetWidth()), std::min(height, bitmap->GetHeight())));
    if (area) shown.Intersect(*area);
    double x1, y1, x2, y2;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    shown.Intersect(wxRect(wxPoint(int(x1), int(y1)), wxPoint(int(x2 + 0.5) - 1, int(y2 + 0.5) - 1)));
    for (wxRegionIterator r(shown); r; ++r) {
      const wxRect a = r.GetRect();
      draw_tiles(a.x, a.y, a.width, a.height);
    }
    vesk_pixel_access pixels(*bitmap);
    cairo_save(context);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    {
      // One paint for all the parts shown: the server is waited for once at the most.
      vesk_row_painter painter(context);
      for (wxRegionIterator r(shown); r && pixels.ok(); ++r) {
        const wxRect a = r.GetRect();
        painter.paint(vesk_pixel_rect{a.x, a.y, a.width, a.height},
                      [&](int x, int y, int n, uint32_t *words) {
                        vesk_screen_words_opaque(pixels.at(x, y), words, n);
                      });
      }
      all_put = !painter.left_out_some();
    }
    cairo_restore(context);
  } else {
    dc.DrawBitmap(*get_bitmap(), 0, 0, false);
  }
  if (!link_font)
    link_font = std::make_unique<wxFont>(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                         wxFONTWEIGHT_NORMAL, true);
  dc.SetTextForeground(*wxWHITE);
  dc.SetTextBackground(*wxBLACK);
  dc.SetFont(*link_font);
  const vesk_bitmap *logo = builtin_bitmaps[BUILTIN_LOGO];
  const int lw = logo ? logo->GetWidth() : 0, lh = logo ? logo->GetHeight() : 0;
  const auto width_of = [&dc](const std::string &text) {
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(wxString::FromAscii(text.c_str()), &w, &h);
    return static_cast<int>(w);
  };
  const std::string text =
      logo ? fitted_link_text(link_text ? link_text : "", lw, width_of) : (link_text ? link_text : "");
  wxCoord tw = 0, th = 0;
  dc.GetTextExtent(wxString::FromAscii(text.c_str()), &tw, &th);
  placement = compute_logo_placement(layout, width, height, lw, lh, tw, th);
  if (logo) dc.DrawBitmap(*logo, placement.logo_x, placement.logo_y, true);
  dc.DrawText(wxString::FromAscii(text.c_str()), placement.text_x, placement.text_y);
  return all_put;
}

int vesk_background::link_hit(int x, int y) const {
  const logo_placement &p = placement;
  return x > p.link_x && x < p.link_x + p.link_width && y > p.link_y &&
         y < p.link_y + p.link_height;
}
