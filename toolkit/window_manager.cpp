#include "toolkit/window_manager.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace {

#ifdef GDK_WINDOWING_X11
// The window that the property _NET_SUPPORTING_WM_CHECK of window names; 0 when it names none
// (or window is gone).
Window check_window_named_by(Display *display, Window window, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
  if (data) XFree(data);
  return named;
}

// Whether some client redirects the changes the root window's children ask for to itself, as a
// window manager does; 1 when the root window cannot be read.
int root_redirected(Display *display, Window root) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, root, &attributes)) return 1;
  return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}
#endif

}  // namespace

#ifdef GDK_WINDOWING_X11
namespace {

// The window a window manager announces itself with (see the header), or 0.
Window announced_window(Display *x, GdkDisplay *display, GdkWindow *root) {
  const Atom check = gdk_x11_get_xatom_by_name_for_display(display, "_NET_SUPPORTING_WM_CHECK");
  const Window announced = check_window_named_by(x, GDK_WINDOW_XID(root), check);
  return announced && check_window_named_by(x, announced, check) == announced ? announced : 0;
}

}  // namespace
#endif

int vesk_window_manager_running(GdkScreen *screen) {
#ifdef GDK_WINDOWING_X11
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return 1;
  GdkWindow *root = gdk_screen_get_root_window(screen);
  GdkDisplay *display = gdk_screen_get_display(screen);
  Display *x = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  const int managed = announced_window(x, display, root) || root_redirected(x, GDK_WINDOW_XID(root));
  gdk_x11_display_error_trap_pop_ignored(display);
  return managed;
#else
  (void)screen;
  return 1;
#endif
}

unsigned long vesk_window_manager_window(GdkScreen *screen) {
#ifdef GDK_WINDOWING_X11
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return 0;
  GdkDisplay *display = gdk_screen_get_display(screen);
  gdk_x11_display_error_trap_push(display);
  const Window announced =
      announced_window(GDK_DISPLAY_XDISPLAY(display), display, gdk_screen_get_root_window(screen));
  gdk_x11_display_error_trap_pop_ignored(display);
  return announced;
#else
  (void)screen;
  return 0;
#endif
}
