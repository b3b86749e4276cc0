// The main window's own surface: the background theme drawn from a cached bitmap that only
// grows (in whole 256-pixel blocks), and the game's logo with the web address as a link in
// the corner the layout leaves free. The main window owns one and calls it from its layout,
// paint and mouse handlers.
//
// A paint converts for the screen only the part of the bitmap it shows, where no panel covers
// it, a few rows at a time: nothing of the bitmap's or the window's size is made for the
// screen. The theme is drawn into the bitmap the same way, where paints first show it, in
// tiles: what lies under the panels is never written, nor does it take memory.
//
// Threads: GUI thread only.
#pragma once

#include <wx/font.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxDC;
class wxRegion;
class vesk_bitmap;
typedef struct _cairo cairo_t;

// Next background bitmap side for a cached side and a window side: the larger, its low 8 bits
// cleared, plus 256 (700 gives 768, 512 gives 768).
int background_grown_side(int cached, int window);

struct logo_placement {
  int logo_x = 0, logo_y = 0;
  int text_x = 0, text_y = 0;
  int link_x = 0, link_y = 0, link_width = 0, link_height = 0;
};
// Where the logo (lw x lh) and the link text (tw x th) go in a client area of w x h for the
// layout setting: top left in layout 2, bottom left in 1, bottom right otherwise.
logo_placement compute_logo_placement(int layout, int w, int h, int lw, int lh, int tw, int th);
// The link text as it fits room pixels (the logo's width, so that the logo keeps its place
// whatever the web host): the text itself when width_of says it fits, else its longest
// beginning followed by "..." that fits, else nothing. width_of must not shrink as a text grows.
std::string fitted_link_text(const std::string &text, int room,
                             const std::function<int(const std::string &)> &width_of);

class vesk_background {
 public:
  vesk_background();
  ~vesk_background();

  // Brings the cached bitmap up to the window size, style and theme: grows it when the window
  // outgrew it, redraws the theme only when the bitmap is new or style or theme changed (where
  // paints show it, as they come). Returns 1 when the picture is to be drawn anew.
  int redraw(int width, int height, int style, int theme);
  // Draws the cached bitmap (without a mask), the logo and the link text; remembers the link
  // rectangle. With context, the paint's own drawing context (which dc draws on too), the
  // bitmap is drawn there, only within area when there is one (where nothing covers the
  // window) and within the context's clip; without, through dc. 0 when the bitmap's paint left
  // some out for an X server that is behind (see vesk_row_painter): the window is to be
  // repainted later.
  int paint(wxDC &dc, cairo_t *context, const wxRegion *area, int width, int height, int layout,
            const char *link_text);
  // 1 when (x, y) lies strictly inside the link rectangle of the last paint.
  int link_hit(int x, int y) const;

  // The bitmap with all of its picture drawn.
  vesk_bitmap *get_bitmap();
  const logo_placement &get_placement() const { return placement; }

 private:
  // Draws the picture into the tiles of the bitmap within the area that are not drawn yet.
  void draw_tiles(int x, int y, int width, int height);

  std::unique_ptr<vesk_bitmap> bitmap;
  // One flag for each tile of the bitmap, row by row: 1 once the picture is drawn there.
  std::vector<uint8_t> drawn_tiles;
  int tile_columns = 0, tile_rows = 0;
  int last_style = -1;
  int last_theme = -1;
  logo_placement placement;
  std::unique_ptr<wxFont> link_font;
};
