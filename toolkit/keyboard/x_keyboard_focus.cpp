/*
 * Asks the X server about the keyboard focus and the keys down, and moves the focus, starting from
 * GTK widgets. Each function first checks that it has an X11 window or display and otherwise does
 * nothing or returns a neutral value. Calls that can name a window already gone run inside a GDK
 * error trap, because an untrapped X error would by default end the program.
 */
#include "toolkit/keyboard/x_keyboard_focus.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "toolkit/window_manager.h"
#endif
#endif

#if defined(__WXGTK3__) && defined(GDK_WINDOWING_X11)

namespace {

// Whether the X window is xid itself or a window around it (a window manager's frame).
bool is_or_frames(Display *x, Window focus, Window xid) {
  // Climbs from xid towards the root, at most eight windows. With a client inside one frame, the
  // first pass compares the client and the second the frame; the frame's parent is the root, so
  // the climb ends there without a match.
  for (int depth = 0; xid && depth < 8; depth++) {
    if (xid == focus) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, xid, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    xid = parent;
  }
  return false;
}

}  // namespace

void vesk_x_give_keyboard(GtkWidget *top, unsigned time) {
  GdkWindow *window = top ? gtk_widget_get_window(top) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_is_viewable(window)) return;
  GdkDisplay *display = gdk_window_get_display(window);
  // (An unmap already on its way can still make the window unfit for the focus.)
  gdk_x11_display_error_trap_push(display);
  // The server ignores a time older than its last focus change. Should the window vanish later,
  // the focus reverts to its parent.
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool vesk_x_keyboard_on_root(GtkWidget *widget) {
  GdkWindow *window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  GdkDisplay *display = gdk_window_get_display(window);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  return focus == None ||
         focus == GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));
}

bool vesk_x_keyboard_with_or_nowhere(const std::vector<GtkWidget *> &tops) {
  GdkWindow *window = tops.empty() ? nullptr : gtk_widget_get_window(tops.front());
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  GdkDisplay *display = gdk_window_get_display(window);
  GdkScreen *screen = gdk_window_get_screen(window);
  Display *x = GDK_DISPLAY_XDISPLAY(display);
  Window focus = None;
  int revert = 0;
  // The focus may be on another program's window, which can disappear between these requests.
  gdk_x11_display_error_trap_push(display);
  XGetInputFocus(x, &focus, &revert);
  bool found = focus == None || focus == PointerRoot ||
               focus == GDK_WINDOW_XID(gdk_screen_get_root_window(screen)) ||
               focus == vesk_window_manager_window(screen);
  if (!found) {
    // GDK knows the focused window when it is one of this program's, perhaps a child that GTK gave
    // the keyboard to. Its top-level GdkWindow carries the widget as user data, and that leads to
    // the widget compared with the candidates.
    if (GdkWindow *known = gdk_x11_window_lookup_for_display(display, focus)) {
      gpointer data = nullptr;
      gdk_window_get_user_data(gdk_window_get_toplevel(known), &data);
      GtkWidget *widget = data && GTK_IS_WIDGET(data) ? GTK_WIDGET(data) : nullptr;
      GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
      for (GtkWidget *candidate : tops) found = found || (top && candidate == top);
    } else {
      // A window GDK does not know may be a manager's frame, so the climb starts at each candidate
      // and looks for the focus above it.
      for (GtkWidget *candidate : tops) {
        GdkWindow *own = gtk_widget_get_window(candidate);
        if (own && GDK_IS_X11_WINDOW(own) && is_or_frames(x, focus, GDK_WINDOW_XID(own))) {
          found = true;
          break;
        }
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found;
}

unsigned vesk_x_server_time_now(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return GDK_CURRENT_TIME;
  return gdk_x11_get_server_time(window);
}

void vesk_x_round_trip(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  // False keeps the queued events; True would discard them, and the keys typed with them.
  if (window && GDK_IS_X11_WINDOW(window))
    XSync(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window)), False);
}

int vesk_x_keys_down(char keys[32]) {
  GdkDisplay *display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return 0;
  // Key code k is bit k % 8 of byte k / 8: code 38 is bit 6 of byte 4. When 0 is returned above,
  // the array is left unwritten.
  XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
  return 1;
}

#else
void vesk_x_give_keyboard(GtkWidget *, unsigned) {}
bool vesk_x_keyboard_on_root(GtkWidget *) { return false; }
bool vesk_x_keyboard_with_or_nowhere(const std::vector<GtkWidget *> &) { return false; }
unsigned vesk_x_server_time_now(GtkWidget *) { return 0; }
void vesk_x_round_trip(GtkWidget *) {}
int vesk_x_keys_down(char *) { return 0; }
#endif
