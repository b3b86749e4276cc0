// A window with a least size registered has it in every write of its size hints, GTK's own
// included, so that a window manager reading them at any moment never sees GTK's least size
// alone. The tests' display has no window manager; the hints are read back from the X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/least_size_hint.h"

namespace {

struct merge_row {
  const char *what;
  GdkWindowHints flags;
  int in_min_width, in_min_height, in_max_width, in_max_height;
  int width, height;
  GdkWindowHints want_flags;
  int min_width, min_height, max_width, max_height;
};

TEST(LeastSizeHint, MergeKeepsTheLargerLeastAndALargestNoSmaller) {
  const auto min = GDK_HINT_MIN_SIZE, max = GDK_HINT_MAX_SIZE;
  const auto both = static_cast<GdkWindowHints>(min | max);
  const auto max_gravity = static_cast<GdkWindowHints>(max | GDK_HINT_WIN_GRAVITY);
  const merge_row rows[] = {
      {"GTK's least alone", min, 0, 0, 0, 0, 447, 25, min, 447, 25, 0, 0},
      {"GTK's least larger", min, 500, 30, 0, 0, 447, 25, min, 500, 30, 0, 0},
      {"no least of GTK's", max_gravity, 0, 0, 1280, 1024, 447, 25,
       static_cast<GdkWindowHints>(max_gravity | min), 447, 25, 1280, 1024},
      {"a largest below the least", both, 10, 10, 300, 20, 447, 25, both, 447, 25, 447, 25},
      {"nothing registered", min, 3, 4, 0, 0, 0, 0, min, 3, 4, 0, 0},
  };
  for (const merge_row &r : rows) {
    GdkGeometry in{};
    in.min_width = r.in_min_width;
    in.min_height = r.in_min_height;
    in.max_width = r.in_max_width;
    in.max_height = r.in_max_height;
    in.win_gravity = GDK_GRAVITY_STATIC;
    GdkGeometry out{};
    GdkWindowHints out_flags{};
    vesk_least_size_merge(&in, r.flags, r.width, r.height, &out, &out_flags);
    EXPECT_EQ(out_flags, r.want_flags) << r.what;
    EXPECT_EQ(out.min_width, r.min_width) << r.what;
    EXPECT_EQ(out.min_height, r.min_height) << r.what;
    if (r.want_flags & GDK_HINT_MAX_SIZE) {
      EXPECT_EQ(out.max_width, r.max_width) << r.what;
      EXPECT_EQ(out.max_height, r.max_height) << r.what;
    }
    EXPECT_EQ(out.win_gravity, GDK_GRAVITY_STATIC) << r.what;
  }
  // No geometry at all (flags of none): the least size alone.
  GdkGeometry out{};
  GdkWindowHints out_flags{};
  vesk_least_size_merge(nullptr, GdkWindowHints(0), 447, 25, &out, &out_flags);
  EXPECT_EQ(out_flags, GDK_HINT_MIN_SIZE);
  EXPECT_EQ(out.min_width, 447);
}

// The least size the X server holds in the window's WM_NORMAL_HINTS ("none" when there is none).
std::string hinted_least(GtkWidget *top) {
  GdkWindow *window = gtk_widget_get_window(top);
  if (!window) return "no window";
  Display *x = GDK_WINDOW_XDISPLAY(window);
  XSync(x, False);
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(x, GDK_WINDOW_XID(window), &hints, &supplied)) return "none";
  if (!(hints.flags & PMinSize)) return "none";
  return std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height);
}

TEST(LeastSizeHint, GtksOwnWritesCarryTheRegisteredLeastSize) {
  ASSERT_EQ(1, vesk_least_size_hint_is_the_programs());
  GtkWidget *top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(top);
  gtk_widget_realize(other);
  vesk_least_size least;
  least.width = 447;
  least.height = 25;
  vesk_least_size_register(gtk_widget_get_window(top), &least);
  EXPECT_EQ(vesk_least_size_of(gtk_widget_get_window(top)), &least);
  EXPECT_EQ(vesk_least_size_of(gtk_widget_get_window(other)), nullptr);

  // GTK writes its own hints at its show, with a least size of its own (here 10 x 10).
  GdkGeometry own{};
  own.min_width = own.min_height = 10;
  for (GtkWidget *w : {top, other}) {
    gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &own, GDK_HINT_MIN_SIZE);
    gtk_widget_show(w);
  }
  ASSERT_TRUE(pump_until([&] { return hinted_least(other) == "10x10"; }))
      << "a window of GTK's own hints " << hinted_least(other);
  EXPECT_EQ(hinted_least(top), "447x25");
  EXPECT_NE(least.request, 0u) << "the write's request was not taken";

  // And again after a layout, when its own least size changes; a larger one of GTK's stays.
  const unsigned long before = least.request;
  own.min_width = own.min_height = 20;
  gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &own, GDK_HINT_MIN_SIZE);
  ASSERT_TRUE(pump_until([&] { return least.request != before; }))
      << "GTK did not write its hints again";
  EXPECT_EQ(hinted_least(top), "447x25");
  own.min_width = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &own, GDK_HINT_MIN_SIZE);
  ASSERT_TRUE(pump_until([&] { return hinted_least(top) == "600x25"; }))
      << "GTK's larger least size: " << hinted_least(top);

  // Unregistered, GTK's own goes out as it is.
  vesk_least_size_register(gtk_widget_get_window(top), nullptr);
  own.min_width = 30;
  gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &own, GDK_HINT_MIN_SIZE);
  EXPECT_TRUE(pump_until([&] { return hinted_least(top) == "30x20"; }))
      << "unregistered, the window hints " << hinted_least(top);
  gtk_widget_destroy(top);
  gtk_widget_destroy(other);
  pump_gui_events();
}

// A window destroyed while its least size is still registered (the frame that registered it may
// be gone, and the least size with it) has writes of its hints handed to GDK as they are: the
// registration is not looked at, and nothing is written into it.
TEST(LeastSizeHint, AWriteForADestroyedWindowLeavesItsRegistrationAlone) {
  GtkWidget *top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(top);
  auto *window = static_cast<GdkWindow *>(g_object_ref(gtk_widget_get_window(top)));
  vesk_least_size least;
  least.width = 447;
  least.height = 25;
  vesk_least_size_register(window, &least);
  gtk_widget_destroy(top);
  pump_gui_events();
  ASSERT_TRUE(gdk_window_is_destroyed(window));
  GdkGeometry geometry{};
  geometry.min_width = geometry.min_height = 10;
  gdk_window_set_geometry_hints(window, &geometry, GDK_HINT_MIN_SIZE);
  EXPECT_EQ(0u, least.request) << "the registration of a destroyed window was used";
  vesk_least_size_register(window, nullptr);
  g_object_unref(window);
}

}  // namespace
