#include "client/main_window/background.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/region.h>

#include <algorithm>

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
  } else if (same_look) {
    return 0;
  }
  get_background_theme().draw(*bitmap);
  last_style = style;
  last_theme = theme;
  return 1;
}

void vesk_background::paint(wxDC &dc, cairo_t *context, const wxRegion *area, int width,
                            int height, int layout, const char *link_text) {
  if (!bitmap) {
    if (debug_level > 1)
      debug_printf("Error in vesk_mw::repaint_handler() - no background image?\n");
    return;
  }
  if (context) {
    // Drawn by the toolkit, the whole bitmap would be converted for the screen at its own size
    // (and that kept) on the first paint after each change.
    vesk_pixel_access pixels(*bitmap);
    wxRegion shown(wxRect(0, 0, std::min(width, pixels.width), std::min(height, pixels.height)));
    if (area) shown.Intersect(*area);
    double x1, y1, x2, y2;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    shown.Intersect(wxRect(wxPoint(int(x1), int(y1)), wxPoint(int(x2 + 0.5) - 1, int(y2 + 0.5) - 1)));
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
    }
    cairo_restore(context);
  } else {
    dc.DrawBitmap(*bitmap, 0, 0, false);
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
}

int vesk_background::link_hit(int x, int y) const {
  const logo_placement &p = placement;
  return x > p.link_x && x < p.link_x + p.link_width && y > p.link_y &&
         y < p.link_y + p.link_height;
}
