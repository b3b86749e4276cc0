/*
 * The exported gdk_window_set_geometry_hints looks up the record registered for the window, merges
 * its least size into the caller's hints and passes the result to the next definition in the
 * lookup order. The record is a bare pointer kept as object data on the GdkWindow, so its owner
 * can change the sizes in place and the next write picks them up. A separate check, cached in one
 * static, tells whether callers reach this definition at all.
 */
#include "toolkit/least_size_hint.h"

#include <dlfcn.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>

#include "foundation/library_notify.h"

namespace {

constexpr const char *kLeastSizeKey = "vesk-least-size";

using set_hints_fn = void (*)(GdkWindow *, const GdkGeometry *, GdkWindowHints);

// What a test supposes the lookup finds (null: the dynamic linker's answer), and the answer of
// vesk_least_size_hint_carried (-1 until asked).
void *supposed_found = nullptr;
int carried = -1;

set_hints_fn gdk_own_set_hints() {
  // RTLD_NEXT searches only the objects after this one, so the lookup cannot return the program's
  // own function, which would then call itself without end. The static keeps the first answer, a
  // null one too.
  static const auto own =
      reinterpret_cast<set_hints_fn>(dlsym(RTLD_NEXT, "gdk_window_set_geometry_hints"));
  return own;
}

}  // namespace

// The program's: see least_size_hint.h. GDK's is always there (the program links it); without
// it nothing could be written at all.
extern "C" __attribute__((visibility("default"))) void gdk_window_set_geometry_hints(
    GdkWindow *window, const GdkGeometry *geometry, GdkWindowHints flags) {
  const set_hints_fn own = gdk_own_set_hints();
  if (!own) return;
  // A window destroyed is written nothing (its registration may have outlived its owner).
  vesk_least_size *least = nullptr;
  if (window && GDK_IS_WINDOW(window) && !gdk_window_is_destroyed(window))
    least = vesk_least_size_of(window);
  if (!least) {
    own(window, geometry, flags);
    return;
  }
  GdkGeometry merged{};
  GdkWindowHints merged_flags = flags;
  vesk_least_size_merge(geometry, flags, least->width, least->height, &merged, &merged_flags);
  own(window, &merged, merged_flags);
#ifdef GDK_WINDOWING_X11
  // NextRequest is the serial the next request will get, so one less is the last one issued, read
  // here after own has returned.
  if (GDK_IS_X11_WINDOW(window)) least->request = NextRequest(GDK_WINDOW_XDISPLAY(window)) - 1;
#endif
}

void vesk_least_size_register(GdkWindow *window, vesk_least_size *least) {
  if (!window) return;
  g_object_set_data(G_OBJECT(window), kLeastSizeKey, least);
}

vesk_least_size *vesk_least_size_of(GdkWindow *window) {
  if (!window || !GDK_IS_WINDOW(window)) return nullptr;
  return static_cast<vesk_least_size *>(g_object_get_data(G_OBJECT(window), kLeastSizeKey));
}

void vesk_least_size_merge(const GdkGeometry *in, GdkWindowHints flags, int width, int height,
                           GdkGeometry *out, GdkWindowHints *out_flags) {
  *out = in ? *in : GdkGeometry{};
  *out_flags = flags;
  if (width <= 0 && height <= 0) return;
  // The caller's least size counts only when its flag is set. With 300 x 200 registered, a flagged
  // 400 x 100 becomes 400 x 200; unflagged, those fields are ignored and the result is 300 x 200.
  if (flags & GDK_HINT_MIN_SIZE) {
    out->min_width = std::max(out->min_width, width);
    out->min_height = std::max(out->min_height, height);
  } else {
    out->min_width = std::max(width, 0);
    out->min_height = std::max(height, 0);
  }
  *out_flags = static_cast<GdkWindowHints>(flags | GDK_HINT_MIN_SIZE);
  // Must follow the least size's merge, as it compares with the merged values: a largest size of
  // 250 x 500 against a least of 400 x 200 becomes 400 x 500.
  if (flags & GDK_HINT_MAX_SIZE) {
    out->max_width = std::max(out->max_width, out->min_width);
    out->max_height = std::max(out->max_height, out->min_height);
  }
}

int vesk_least_size_hint_is_the_programs() {
  const void *found =
      supposed_found ? supposed_found : dlsym(RTLD_DEFAULT, "gdk_window_set_geometry_hints");
  return found == reinterpret_cast<void *>(&gdk_window_set_geometry_hints) ? 1 : 0;
}

int vesk_least_size_hint_carried() {
  if (carried >= 0) return carried;
  carried = vesk_least_size_hint_is_the_programs();
  if (!carried)
    debug_printf("Warning in vesk_least_size_hint - GDK's own gdk_window_set_geometry_hints "
                 "stands before the program's: GTK's own writes of a window's size hints may "
                 "lack its least size, which the window writes again after them.\n");
  return carried;
}

void vesk_least_size_hint_suppose_found(void *found) {
  supposed_found = found;
  carried = -1;
}
