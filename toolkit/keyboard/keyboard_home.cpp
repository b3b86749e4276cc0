#include "toolkit/keyboard/keyboard_home.h"

#include <wx/event.h>
#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#endif

#include "toolkit/window_manager.h"

namespace {

wxWindow *home = nullptr;

#ifdef __WXGTK3__
// Marks on a GtkWindow: an output-only frame; a window given the keyboard as it mapped because
// no window manager runs.
const char kOutputOnly[] = "vesk-keyboard-output-only";
const char kGivenKeyboard[] = "vesk-keyboard-given";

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

GtkWindow *mapped_window(const GValue *params) {
  GObject *object =
      G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
  if (!object || !GTK_IS_WINDOW(object) || GTK_WIDGET(object) == home_widget()) return nullptr;
  GtkWindow *window = GTK_WINDOW(object);
  return gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL ? window : nullptr;
}

// A top-level window maps (GTK has asked the X server to map it): without a window manager, a
// window that takes the keyboard as it maps is given it.
gboolean window_mapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *window = mapped_window(params);
  if (!window) return TRUE;
  g_object_set_data(G_OBJECT(window), kGivenKeyboard, nullptr);
  if (!gtk_window_get_accept_focus(window) || !gtk_window_get_focus_on_map(window) ||
      g_object_get_data(G_OBJECT(window), kOutputOnly) ||
      vesk_window_manager_running(gtk_widget_get_screen(GTK_WIDGET(window))))
    return TRUE;
  // No other client decides where the keyboard goes; the X server maps the window before it
  // takes this request.
  give_keyboard(GTK_WIDGET(window), GDK_CURRENT_TIME);
  g_object_set_data(G_OBJECT(window), kGivenKeyboard, GINT_TO_POINTER(1));
  return TRUE;
}

// A top-level window unmaps (GTK has asked the X server to unmap it): one given the keyboard as
// it mapped hands it back when it still holds it, or held it as it went (the X server has then
// given it to the root window): to the window it belongs to while that shows (a chooser's own
// question goes back to the chooser), as a window manager does, else to the home window.
gboolean window_unmapped(GSignalInvocationHint *, guint, const GValue *params, gpointer) {
  GtkWindow *window = mapped_window(params);
  if (!window || !g_object_get_data(G_OBJECT(window), kGivenKeyboard)) return TRUE;
  g_object_set_data(G_OBJECT(window), kGivenKeyboard, nullptr);
#ifdef GDK_WINDOWING_X11
  const Window own = x_window_of(GTK_WIDGET(window));
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!own || !gdk_window) return TRUE;
  GdkDisplay *display = gdk_window_get_display(gdk_window);
  Display *x = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  const Window focus = x_focus(display);
  const bool held = focus == None ||
                    focus == GDK_WINDOW_XID(gdk_screen_get_root_window(
                                 gdk_window_get_screen(gdk_window))) ||
                    x_window_within(x, focus, own);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (!held) return TRUE;
  GtkWindow *owner = gtk_window_get_transient_for(window);
  GdkWindow *owner_window = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  give_keyboard(owner_window && gdk_window_is_viewable(owner_window) ? GTK_WIDGET(owner)
                                                                     : home_widget(),
                GDK_CURRENT_TIME);
#endif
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
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &window_mapped,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, &window_unmapped,
                             nullptr, nullptr);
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
