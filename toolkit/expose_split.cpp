#include "toolkit/expose_split.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "foundation/library_notify.h"

namespace {

// Two parts of a region go through one buffer when the buffer of both would be at most twice
// their pixels and this many more: nearby rectangles (a widget's parts, neighbouring widgets) are
// painted together, far ones each in a buffer of its own.
constexpr long kNearPixels = 128 * 128;
// Beyond this many parts, the rest are not compared with each other: they join the last.
constexpr size_t kMostParts = 64;

struct part {
  cairo_rectangle_int_t box;
  long pixels;
  cairo_region_t *region;
};

long box_pixels(const cairo_rectangle_int_t &b) { return long(b.width) * b.height; }

cairo_rectangle_int_t box_union(const cairo_rectangle_int_t &a, const cairo_rectangle_int_t &b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  return cairo_rectangle_int_t{x0, y0, x1 - x0, y1 - y0};
}

int near(const part &a, const part &b) {
  return box_pixels(box_union(a.box, b.box)) <= 2 * (a.pixels + b.pixels) + kNearPixels;
}

void join(part &into, part &from) {
  into.box = box_union(into.box, from.box);
  into.pixels += from.pixels;
  cairo_region_union(into.region, from.region);
  cairo_region_destroy(from.region);
  from.region = nullptr;
}

// The handler set through the program's gdk_event_handler_set: the split calls it.
struct event_handler {
  GdkEventFunc func = nullptr;
  gpointer data = nullptr;
  GDestroyNotify notify = nullptr;
};
event_handler handler;
long largest_piece = kVeskExposeLargestPiece;
vesk_expose_direct_painter direct_painter = nullptr;

using set_handler_fn = void (*)(GdkEventFunc, gpointer, GDestroyNotify);

set_handler_fn gdk_own_set_handler() {
  static const auto own = reinterpret_cast<set_handler_fn>(dlsym(RTLD_NEXT, "gdk_event_handler_set"));
  return own;
}

// Only a native window that GTK paints through a buffer is worth splitting: a widget drawing
// straight onto its window (a GL canvas) draws it whole for each expose.
int buffered_native(GdkWindow *window) {
  if (!window || !gdk_window_has_native(window)) return 0;
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (!owner || !GTK_IS_WIDGET(owner)) return 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gtk_widget_get_double_buffered(GTK_WIDGET(owner)) ? 1 : 0;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void split_handler(GdkEvent *event, gpointer) {
  const event_handler h = handler;
  if (!h.func) return;
  if (event->type != GDK_EXPOSE || !event->expose.region || !buffered_native(event->expose.window)) {
    h.func(event, h.data);
    return;
  }
  cairo_region_t *rest = cairo_region_copy(event->expose.region);
  if (direct_painter) direct_painter(event->expose.window, rest);
  std::vector<cairo_region_t *> pieces;
  vesk_expose_split(rest, largest_piece, pieces);
  const int whole = pieces.size() == 1 && cairo_region_equal(rest, event->expose.region);
  cairo_region_destroy(rest);
  if (whole) {
    cairo_region_destroy(pieces[0]);
    h.func(event, h.data);
    return;
  }
  int left = static_cast<int>(pieces.size());
  for (cairo_region_t *piece : pieces) {
    GdkEvent *copy = gdk_event_copy(event);
    if (copy->expose.region) cairo_region_destroy(copy->expose.region);
    copy->expose.region = piece;
    cairo_region_get_extents(piece, &copy->expose.area);
    copy->expose.count = --left;
    h.func(copy, h.data);
    gdk_event_free(copy);
  }
}

}  // namespace

// The program's: see expose_split.h.
extern "C" __attribute__((visibility("default"))) void gdk_event_handler_set(
    GdkEventFunc func, gpointer data, GDestroyNotify notify) {
  const set_handler_fn own = gdk_own_set_handler();
  if (!own) return;
  const event_handler old = handler;
  handler = event_handler{func, data, notify};
  if (old.notify) old.notify(old.data);
  own(func ? split_handler : nullptr, nullptr, nullptr);
}

void vesk_expose_split(const cairo_region_t *region, long largest,
                       std::vector<cairo_region_t *> &out) {
  const int n = cairo_region_num_rectangles(region);
  std::vector<part> parts;
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    part p{r, box_pixels(r), cairo_region_create_rectangle(&r)};
    // Each rectangle joins the first part near it, or starts one.
    auto at = std::find_if(parts.begin(), parts.end(), [&](const part &q) { return near(q, p); });
    if (at == parts.end() && parts.size() >= kMostParts) at = parts.end() - 1;
    if (at == parts.end())
      parts.push_back(p);
    else
      join(*at, p);
  }
  // Parts grown near each other join until none is near another.
  for (int joined = 1; joined;) {
    joined = 0;
    for (size_t i = 0; i < parts.size(); i++)
      for (size_t j = i + 1; j < parts.size(); j++)
        if (near(parts[i], parts[j])) {
          join(parts[i], parts[j]);
          parts.erase(parts.begin() + static_cast<long>(j));
          joined = 1;
          j = i;
        }
  }
  for (part &p : parts) {
    const cairo_rectangle_int_t b = p.box;
    if (box_pixels(b) <= largest) {
      out.push_back(p.region);
      continue;
    }
    // In bands of rows, each at most largest pixels wide and high.
    const int rows = static_cast<int>(std::max(largest / std::max(b.width, 1), 1L));
    for (int y = b.y; y < b.y + b.height; y += rows) {
      const cairo_rectangle_int_t band{b.x, y, b.width, std::min(rows, b.y + b.height - y)};
      cairo_region_t *piece = cairo_region_copy(p.region);
      cairo_region_intersect_rectangle(piece, &band);
      if (cairo_region_is_empty(piece))
        cairo_region_destroy(piece);
      else
        out.push_back(piece);
    }
    cairo_region_destroy(p.region);
  }
}

int vesk_expose_split_in_front() {
  static int in_front = -1;
  if (in_front >= 0) return in_front;
  in_front = dlsym(RTLD_DEFAULT, "gdk_event_handler_set") ==
                     reinterpret_cast<void *>(&gdk_event_handler_set)
                 ? 1
                 : 0;
  if (!in_front) {
    debug_printf("Warning in vesk_expose_split - GDK's own gdk_event_handler_set stands before "
                 "the program's: a repaint far apart or of a large window may go through one "
                 "buffer as large as its bounding box once a handler is set again.\n");
    if (const set_handler_fn own = gdk_own_set_handler()) {
      handler = event_handler{[](GdkEvent *event, gpointer) { gtk_main_do_event(event); }, nullptr,
                              nullptr};
      own(split_handler, nullptr, nullptr);
    }
  }
  return in_front;
}

void vesk_expose_split_set_largest(long pixels) {
  largest_piece = pixels > 0 ? pixels : kVeskExposeLargestPiece;
}

vesk_expose_direct_painter vesk_expose_split_set_direct(vesk_expose_direct_painter direct) {
  const vesk_expose_direct_painter before = direct_painter;
  direct_painter = direct;
  return before;
}
