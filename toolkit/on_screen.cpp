/*
 * The window's place on the root is summed up through its parents, and its rectangle is then cut
 * to the screen's size and given in the window's own coordinates. The output starts as the whole
 * window, so every early return of 0 leaves that in place.
 */
#include "toolkit/on_screen.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cstdint>

int vesk_screen_size(GdkScreen *screen, int *width, int *height) {
  if (!screen) return 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const int w = gdk_screen_get_width(screen), h = gdk_screen_get_height(screen);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (w < 1 || h < 1) return 0;
  *width = w;
  *height = h;
  return 1;
}

int vesk_window_on_screen(GdkWindow *window, cairo_rectangle_int_t *shown) {
  *shown = cairo_rectangle_int_t{0, 0, window ? gdk_window_get_width(window) : 0,
                                 window ? gdk_window_get_height(window) : 0};
  if (!window) return 0;
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_WINDOW(window)) return 0;
#endif
  GdkScreen *screen = gdk_window_get_screen(window);
  GdkWindow *root = screen ? gdk_screen_get_root_window(screen) : nullptr;
  int screen_width = 0, screen_height = 0;
  if (!root || !vesk_screen_size(screen, &screen_width, &screen_height)) return 0;
  // A top-level window's place is on the root window (GDK keeps it from every ConfigureNotify,
  // the window manager's own for a window it frames); a child's is on its parent.
  int64_t x = 0, y = 0;
  for (GdkWindow *w = window; w && w != root; w = gdk_window_get_parent(w)) {
    int px = 0, py = 0;
    gdk_window_get_position(w, &px, &py);
    x += px;
    y += py;
  }
  // With x = -50, a width of 800 and a screen 1920 wide, left is 50 and right is min(800, 1970) =
  // 800, so 750 columns show.
  const int64_t left = std::max<int64_t>(0, -x), top = std::max<int64_t>(0, -y);
  const int64_t right = std::min<int64_t>(shown->width, screen_width - x);
  const int64_t bottom = std::min<int64_t>(shown->height, screen_height - y);
  // Lying wholly off the screen is a known answer, so it gives 1 with an empty rectangle, not 0.
  if (left >= right || top >= bottom) {
    *shown = cairo_rectangle_int_t{0, 0, 0, 0};
    return 1;
  }
  *shown = cairo_rectangle_int_t{int(left), int(top), int(right - left), int(bottom - top)};
  return 1;
}
