#include "toolkit/keyboard_home.h"

#include <wx/event.h>
#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#endif


namespace {

wxWindow *home = nullptr;

#ifdef __WXGTK3__
// The mark of an output-only frame on its GtkWindow.
const char kOutputOnly[] = "vesk-keyboard-output-only";

// The key that has done its work (0: none), while it may still repeat.
guint spent_keycode = 0;

GtkWidget *home_widget() { return home ? home->GetHandle() : nullptr; }

// The GtkWindow of a top-level window of the program, or null.
GtkWindow *toplevel_of(GtkWidget *widget) {
  GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

#ifdef GDK_WINDOWING_X11
// The X window of a realized top-level GtkWindow of X, or 0.
Window x_window_of(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  return window && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
}

// The X server's keyboard focus: the window, or None or PointerRoot.
Window x_focus(GdkDisplay *display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  return focus;
}

// Whether the X window inner is outer or lies inside it (GTK gives the keyboard of a top-level
// window to a child window of its own).
bool x_window_within(Display *display, Window inner, Window outer) {
  for (int depth = 0; inner && inner != PointerRoot && depth < 8; depth++) {
    if (inner == outer) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, inner, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    inner = parent;
  }
  return false;
}
#endif

// Gives the X server's keyboard focus to the top-level widget, as of time (the event that
// caused it, or CurrentTime). Nothing while it does not show.
void give_keyboard(GtkWidget *widget, guint32 time) {
#ifdef GDK_WINDOWING_X11
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_is_viewable(window)) return;
  GdkDisplay *display = gdk_window_get_display(window);
  // (An unmap already on its way can still make the window unfit for the focus.)
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
#else
  (void)widget;
  (void)time;
#endif
}

// The time of the event being handled: the player's act that moves the keyboard.
guint32 event_time() {
  const guint32 time = gtk_get_current_event_time();
  return time ? time : GDK_CURRENT_TIME;
}

// Every key event of the program passes here before GTK delivers it.
gint snoop_key(GtkWidget *grab_widget, GdkEventKey *event, gpointer) {
  if (spent_keycode) {
    if (event->hardware_keycode == spent_keycode) {
      if (event->type == GDK_KEY_RELEASE) spent_keycode = 0;
      return TRUE;
    }
    if (event->type == GDK_KEY_PRESS) spent_keycode = 0;
  }
  GtkWidget *home_top = home_widget();
  GtkWindow *target = toplevel_of(gtk_get_event_widget(reinterpret_cast<GdkEvent *>(event)));
  if (!home_top || !target || GTK_WIDGET(target) == home_top ||
      gtk_window_get_window_type(target) != GTK_WINDOW_TOPLEVEL)
    return FALSE;
  // A button of a dialog pressed from the keyboard (Return, Space, Escape for a chooser's
  // "Cancel", a mnemonic) holds the keyboard until that key comes up, or a quarter of a second
  // has passed, and only then acts: a key typed meanwhile would go into the dialog. The press is
  // completed first (the release of any key ends it, as its own would), so that the dialog is
  // answered and the key goes where it belongs.
  if (event->type == GDK_KEY_PRESS && grab_widget && GTK_IS_BUTTON(grab_widget) &&
      toplevel_of(grab_widget) == target) {
    GdkEvent *release = gdk_event_copy(reinterpret_cast<GdkEvent *>(event));
    release->type = GDK_KEY_RELEASE;
    gtk_widget_event(grab_widget, release);
    gdk_event_free(release);
    grab_widget = nullptr;
  }
  // A grab elsewhere (a modal chooser, a menu) takes the key by GTK's own rules.
  if (grab_widget && toplevel_of(grab_widget) != target) return FALSE;
  GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(target));
  const bool gone = !window || !gdk_window_is_viewable(window);
  if (!gone && !g_object_get_data(G_OBJECT(target), kOutputOnly)) return FALSE;
  GdkWindow *home_window = gtk_widget_get_window(home_top);
  if (!home_window || !gdk_window_is_viewable(home_window)) return FALSE;
  GdkEvent *copy = gdk_event_copy(reinterpret_cast<GdkEvent *>(event));
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(home_window));
  gtk_main_do_event(copy);
  gdk_event_free(copy);
  return TRUE;
}

// The home window losing the keyboard ends a spent key's watch: its release may go elsewhere.
void home_focus_changed(GObject *object, GParamSpec *, gpointer) {
  if (!gtk_window_has_toplevel_focus(GTK_WINDOW(object))) spent_keycode = 0;
}

void start_watch() {
  static bool started = false;
  if (started) return;
  started = true;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The one place GTK shows every key event before it delivers it, also one for a window that no
  // longer shows (which GTK itself would drop unseen).
  gtk_key_snooper_install(&snoop_key, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}
#endif

}  // namespace

void vesk_keyboard_set_home(wxWindow *window) {
#ifdef __WXGTK3__
  if (GtkWidget *before = home_widget())
    g_signal_handlers_disconnect_by_func(before, reinterpret_cast<gpointer>(&home_focus_changed),
                                         nullptr);
  home = window;
  spent_keycode = 0;
  if (GtkWidget *now = home_widget()) {
    g_signal_connect(now, "notify::has-toplevel-focus", G_CALLBACK(&home_focus_changed), nullptr);
    start_watch();
  }
#else
  home = window;
#endif
}

wxWindow *vesk_keyboard_home() { return home; }

void vesk_keyboard_output_only(wxWindow *frame) {
#ifdef __WXGTK3__
  GtkWidget *widget = frame ? frame->GetHandle() : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  g_object_set_data(G_OBJECT(widget), kOutputOnly, GINT_TO_POINTER(1));
  // No window manager gives it the keyboard, as it maps or when the player clicks into it.
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
#else
  (void)frame;
#endif
}

void vesk_keyboard_hand_home(wxWindow *window) {
#if defined(__WXGTK3__) && defined(GDK_WINDOWING_X11)
  GtkWidget *widget = window ? window->GetHandle() : nullptr;
  GtkWidget *home_top = home_widget();
  const Window own = x_window_of(widget);
  if (!own || !home_top || widget == home_top) return;
  GdkDisplay *display = gtk_widget_get_display(widget);
  gdk_x11_display_error_trap_push(display);
  const bool held = x_window_within(GDK_DISPLAY_XDISPLAY(display), x_focus(display), own);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (held) give_keyboard(home_top, event_time());
#else
  (void)window;
#endif
}

void vesk_keyboard_key_spent(const wxKeyEvent &event) {
#ifdef __WXGTK3__
  spent_keycode = event.GetRawKeyFlags();
#else
  (void)event;
#endif
}
