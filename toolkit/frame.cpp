#include "toolkit/frame.h"

#include <wx/menu.h>
#include <wx/region.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif
#endif

#include <algorithm>

#include "foundation/library_notify.h"
#include "toolkit/embedded_window.h"
#include "toolkit/least_size_hint.h"
#include "toolkit/on_screen.h"
#include "toolkit/window_manager.h"
#include "toolkit/wx_string_ascii.h"

#include "toolkit/wx_app.h"

#ifdef __WXGTK3__
namespace {

// The scrolled window that holds a frame's menu bar, or null while the bar sits in the frame
// as wxWidgets packs it.
GtkWidget *menu_bar_holder(GtkWidget *bar) {
  GtkWidget *viewport = gtk_widget_get_parent(bar);
  if (!viewport || !GTK_IS_VIEWPORT(viewport)) return nullptr;
  GtkWidget *holder = gtk_widget_get_parent(viewport);
  return holder && GTK_IS_SCROLLED_WINDOW(holder) ? holder : nullptr;
}

// Every part of a frame that the toolkit repaints passes here on its way to the frame's update
// region (the frame's own, and each of its windows' translated to the frame): what lies off
// the screen is left out, so the double buffer a repaint draws into is never larger than the
// part the screen shows.
void clip_to_screen(GdkWindow *window, cairo_region_t *region) {
  cairo_rectangle_int_t shown;
  if (vesk_window_on_screen(window, &shown)) cairo_region_intersect_rectangle(region, &shown);
}

// The size of the screen (the root window) the widget is on; 0 when there is none.
int screen_size(GtkWidget *widget, int *width, int *height) {
  return vesk_screen_size(gtk_widget_get_screen(widget), width, height);
}

}  // namespace
#endif

#ifdef __WXGTK3__
struct vesk_frame::hints_watch {
  static GdkFilterReturn filter(GdkXEvent *native, GdkEvent *, gpointer data) {
#ifdef GDK_WINDOWING_X11
    const XEvent *event = static_cast<const XEvent *>(native);
    if (event->type != PropertyNotify || event->xproperty.atom != XA_WM_NORMAL_HINTS)
      return GDK_FILTER_CONTINUE;
    auto *frame = static_cast<vesk_frame *>(data);
    GdkWindow *window = gtk_widget_get_window(frame->GetHandle());
    if (!window || event->xproperty.window != gdk_x11_window_get_xid(window))
      return GDK_FILTER_CONTINUE;
    // Requests are numbered in the order the server carries them out: a change made by a later
    // request than our own hint was made by someone else, after it.
    if (static_cast<long>(event->xproperty.serial - frame->least_hint->request) > 0) {
      frame->hints_stale = 1;
      frame->hint_least_size();
    }
#else
    (void)native;
    (void)data;
#endif
    return GDK_FILTER_CONTINUE;
  }
};
#endif

wxBEGIN_EVENT_TABLE(vesk_frame, wxFrame)
  EVT_SIZE(vesk_frame::on_size)
wxEND_EVENT_TABLE()

vesk_frame::vesk_frame(wxWindow *parent, wxWindowID id, const wxString &title,
                       const wxPoint &position, const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style), least_hint(new vesk_least_size) {
  SetName(wxString("vesk frame ") + title);
  if (const wxIconBundle *icons = vesk_wx_get_app_icons()) SetIcons(*icons);
#ifdef __WXGTK3__
  GtkWidget *widget = GetHandle();
  g_signal_connect(widget, "map-event", G_CALLBACK(&vesk_frame::frame_mapped), this);
  g_signal_connect(widget, "hide", G_CALLBACK(&vesk_frame::frame_hidden), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(&vesk_frame::frame_configured), this);
  g_signal_connect_after(widget, "realize", G_CALLBACK(&vesk_frame::frame_realized), this);
  if (gtk_widget_get_realized(widget)) frame_realized(widget, this);
  watch_screen(gtk_widget_get_screen(widget));
  hint_screen_size();
  // Said in the log at the first frame's start where GTK's own writes miss the least size.
  vesk_least_size_hint_carried();
#endif
}

vesk_frame::~vesk_frame() {
#ifdef __WXGTK3__
  for (const auto handler :
       {reinterpret_cast<gpointer>(&vesk_frame::frame_mapped),
        reinterpret_cast<gpointer>(&vesk_frame::frame_hidden),
        reinterpret_cast<gpointer>(&vesk_frame::frame_configured),
        reinterpret_cast<gpointer>(&vesk_frame::frame_realized)})
    g_signal_handlers_disconnect_by_func(GetHandle(), handler, this);
  watch_screen(nullptr);
#endif
  // wxWidgets' own teardown finds the bar where it packed it.
  if (GetMenuBar()) release_menu_bar();
  // The window may outlive the frame by a moment: it no longer carries the frame's least size.
  unregister_least_size();
}

// A window manager may give a frame less room than its contents need (a tiling one does as a
// rule, and so may an X server without one), and GTK then lays the contents out in it anyway: a
// menu bar given less than its least width or height makes GTK complain of a negative size. The
// bar is held in a scrolled window without scroll bars that needs no least size of its own and
// gives the bar at least its least size, so a narrow or low frame shows the part of the bar that
// fits and GTK never squeezes it. Window managers that honour it are told the bar's least size.
void vesk_frame::AttachMenuBar(wxMenuBar *bar) {
  wxFrame::AttachMenuBar(bar);
  if (bar) hold_menu_bar();
}

void vesk_frame::DetachMenuBar() {
  if (GetMenuBar()) release_menu_bar();
  wxFrame::DetachMenuBar();
}

void vesk_frame::hold_menu_bar() {
#ifdef __WXGTK3__
  GtkWidget *bar = GetMenuBar()->GetHandle();
  GtkWidget *box = bar ? gtk_widget_get_parent(bar) : nullptr;
  if (!box || !GTK_IS_BOX(box) || menu_bar_holder(bar)) return;
  gboolean expand = FALSE, fill = FALSE;
  guint padding = 0;
  GtkPackType pack = GTK_PACK_START;
  gint position = 0;
  gtk_box_query_child_packing(GTK_BOX(box), bar, &expand, &fill, &padding, &pack);
  gtk_container_child_get(GTK_CONTAINER(box), bar, "position", &position, nullptr);

  GtkWidget *holder = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(holder);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
  gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_NONE);
  g_object_ref(bar);
  gtk_container_remove(GTK_CONTAINER(box), bar);
  gtk_container_add(GTK_CONTAINER(holder), bar);
  g_object_unref(bar);
  if (GtkWidget *viewport = gtk_widget_get_parent(bar)) {
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_widget_show(viewport);
  }
  if (pack == GTK_PACK_START)
    gtk_box_pack_start(GTK_BOX(box), holder, expand, fill, padding);
  else
    gtk_box_pack_end(GTK_BOX(box), holder, expand, fill, padding);
  gtk_box_reorder_child(GTK_BOX(box), holder, position);
  gtk_widget_show(holder);
  hinted_sizes = wxRect();
  hints_stale = 1;
  g_signal_connect_after(GetHandle(), "size-allocate", G_CALLBACK(&vesk_frame::frame_allocated),
                         this);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GetHandle()))) {
    gdk_window_add_filter(nullptr, &hints_watch::filter, this);
    watching_hints = 1;
  }
#endif
#endif
}

void vesk_frame::release_menu_bar() {
#ifdef __WXGTK3__
  GtkWidget *bar = GetMenuBar()->GetHandle();
  GtkWidget *holder = bar ? menu_bar_holder(bar) : nullptr;
  if (!holder) return;
  g_signal_handlers_disconnect_by_func(
      GetHandle(), reinterpret_cast<gpointer>(&vesk_frame::frame_allocated), this);
  unregister_least_size();
#ifdef GDK_WINDOWING_X11
  if (watching_hints) gdk_window_remove_filter(nullptr, &hints_watch::filter, this);
  watching_hints = 0;
#endif
  GtkWidget *box = gtk_widget_get_parent(holder);
  g_object_ref(bar);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(bar)), bar);
  gtk_widget_destroy(holder);
  if (box && GTK_IS_BOX(box)) {
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), bar, 0);
  }
  g_object_unref(bar);
#endif
}

#ifdef __WXGTK3__
// GTK hints the frame's own least size to the window manager, which is next to nothing with the
// bar held, and it keeps a size it is given no smaller than what it hints: given that hint
// itself, it would ask an X server without a window manager for a bigger size than it gave. So
// the bar's least size is hinted past GTK, to the frame's window, and registered with it: GTK's
// own writes of the hints, whenever it decides they changed (at its show, after a layout, after
// a move), carry it too (toolkit/least_size_hint.h), and the window manager never reads another.
// The hint is written again after a layout whenever the least sizes changed. (Not after every
// layout, nor after every configure: text streaming in lays the frame out for each line, a drag
// configures it many times a second, and each write costs the manager a look at the hints.) A
// write of the hints by anyone else is answered as soon as its notice arrives. Where GTK's own
// writes do not carry the least size (the program's gdk_window_set_geometry_hints is not the one
// the libraries find), the hint is also written again after the layout that follows a
// configure: GTK writes its own then (under a window manager that places the frame, right after
// mapping), and lays the frame out next in the same pass, so the manager never reads GTK's.
void vesk_frame::frame_allocated(GtkWidget *, void *, vesk_frame *frame) {
  frame->hint_least_size();
}

int vesk_frame::frame_configured(GtkWidget *widget, void *event, vesk_frame *frame) {
  if (!vesk_least_size_hint_carried()) frame->hints_stale = 1;
  const auto *configure = static_cast<const GdkEventConfigure *>(event);
  if (configure->window != gtk_widget_get_window(widget)) return FALSE;
  frame->keep_within_screen(configure->width, configure->height);
  frame->paint_newly_on_screen();
  return FALSE;
}

void vesk_frame::frame_realized(GtkWidget *widget, vesk_frame *frame) {
  if (GdkWindow *window = gtk_widget_get_window(widget)) {
    gdk_window_set_invalidate_handler(window, &clip_to_screen);
    frame->on_screen = wxRect();
    frame->paint_newly_on_screen();
  }
}

void vesk_frame::screen_resized(GdkScreen *, vesk_frame *frame) {
  frame->hint_screen_size();
  frame->paint_newly_on_screen();
}

void vesk_frame::watch_screen(GdkScreen *screen) {
  if (watched_screen == screen) return;
  if (watched_screen)
    g_signal_handlers_disconnect_by_func(
        watched_screen, reinterpret_cast<gpointer>(&vesk_frame::screen_resized), this);
  watched_screen = screen;
  if (screen)
    g_signal_connect(screen, "size-changed", G_CALLBACK(&vesk_frame::screen_resized), this);
}
#endif

void vesk_frame::hint_screen_size() {
#ifdef __WXGTK3__
  GtkWidget *widget = GetHandle();
  int width = 0, height = 0;
  // A frame of fixed size hints its own size as its largest (GTK does): a largest size of the
  // screen's would make it resizable in the window manager's eyes.
  if (!gtk_window_get_resizable(GTK_WINDOW(widget)) || !screen_size(widget, &width, &height) ||
      wxSize(width, height) == hinted_most)
    return;
  hinted_most = wxSize(width, height);
  // GTK writes it with its own hints, keeps its own requests within it, and answers a size
  // beyond it that the X server gave without a window manager (a tool's, a script's) by
  // asking for one within it.
  GdkGeometry geometry{};
  geometry.max_width = width;
  geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &geometry, GDK_HINT_MAX_SIZE);
  // A frame that hints its least size past GTK writes the largest with it.
  hints_stale = 1;
  hint_least_size();
#endif
}

void vesk_frame::keep_within_screen(int width, int height) {
#ifdef __WXGTK3__
  GtkWidget *widget = GetHandle();
  GdkWindow *window = gtk_widget_get_window(widget);
  int most_width = 0, most_height = 0;
  if (!window || !largest_size(&most_width, &most_height)) return;
  if (width <= most_width && height <= most_height) {
    answered_beyond = wxSize();
    return;
  }
  // GTK asks for a size within its hints only when that differs from the last size it asked
  // for itself: a second size beyond the screen, or any while the frame already was the
  // screen's size, it would leave. So every one is answered here, with or without a window
  // manager (some apply a program's own resize without looking at the largest size hinted, and
  // one gives a floating window whatever is asked). A manager that keeps the frame larger
  // answers each request with the size it keeps: after a few answers of the same size the frame
  // stops asking, and the log says so once.
  const wxSize given(width, height);
  if (given != answered_beyond) {
    answered_beyond = given;
    answers = 0;
  }
  if (answers >= kMostAnswers) {
    if (!said_kept_larger && debug_level > 0) {
      char title[128];
      wxstring_to_ascii_buffer(GetTitle(), title, sizeof title);
      debug_printf("Warning in vesk_frame - the window manager keeps the window '%s' at %d x %d, "
                   "larger than the screen's %d x %d.\n",
                   title, width, height, most_width, most_height);
    }
    said_kept_larger = 1;
    return;
  }
  answers++;
  // A frame of fixed size asks for its own size; a resizable one for what of the size given
  // fits on the screen.
  const int resizable = gtk_window_get_resizable(GTK_WINDOW(widget));
  gdk_window_resize(window,
                    std::min(resizable ? width : gtk_widget_get_allocated_width(widget), most_width),
                    std::min(resizable ? height : gtk_widget_get_allocated_height(widget),
                             most_height));
#else
  (void)width;
  (void)height;
#endif
}

int vesk_frame::largest_size(int *width, int *height) const {
#ifdef __WXGTK3__
  if (!screen_size(GetHandle(), width, height)) return 0;
  // A least size hinted past GTK (a menu bar's) that is larger still is the largest too.
  if (GetMenuBar() && hinted_most.x > 0) {
    *width = std::max({*width, hinted_sizes.x, hinted_sizes.width});
    *height = std::max({*height, hinted_sizes.y, hinted_sizes.height});
  }
  return 1;
#else
  (void)width;
  (void)height;
  return 0;
#endif
}

void vesk_frame::paint_newly_on_screen() {
#ifdef __WXGTK3__
  GdkWindow *window = gtk_widget_get_window(GetHandle());
  if (!window) return;
  cairo_rectangle_int_t shown;
  vesk_window_on_screen(window, &shown);
  const wxRect now(shown.x, shown.y, shown.width, shown.height);
  if (now == on_screen) return;
  // The part the screen showed already was painted (and a new size repaints all of the frame,
  // cut to the screen, anyway). The part new to it is repainted here: under a compositing
  // manager no expose comes for it, the server holding the frame's pixels there as they were,
  // never drawn.
  cairo_region_t *newly = cairo_region_create_rectangle(&shown);
  const cairo_rectangle_int_t before{on_screen.x, on_screen.y, on_screen.width, on_screen.height};
  cairo_region_subtract_rectangle(newly, &before);
  on_screen = now;
  if (!cairo_region_is_empty(newly)) gdk_window_invalidate_region(window, newly, TRUE);
  cairo_region_destroy(newly);
#endif
}

void vesk_frame::hint_least_size() {
#ifdef __WXGTK3__
  const wxMenuBar *menu_bar = GetMenuBar();
  GdkWindow *window = gtk_widget_get_window(GetHandle());
  if (!menu_bar || !window) return;
  GtkRequisition bar{0, 0}, whole{0, 0};
  gtk_widget_get_preferred_size(menu_bar->GetHandle(), &bar, nullptr);
  gtk_widget_get_preferred_size(GetHandle(), &whole, nullptr);
  const wxRect hinted(bar.width, bar.height, whole.width, whole.height);
  if (hinted == hinted_sizes && !hints_stale) return;
  hinted_sizes = hinted;
  hints_stale = 0;
  GdkGeometry geometry{};
  geometry.min_width = std::max(bar.width, whole.width);
  geometry.min_height = std::max(bar.height, whole.height);
  int flags = GDK_HINT_MIN_SIZE;
  if (hinted_most.x > 0) {
    // The screen's size, unless the least size is larger still.
    geometry.max_width = std::max(hinted_most.x, geometry.min_width);
    geometry.max_height = std::max(hinted_most.y, geometry.min_height);
    flags |= GDK_HINT_MAX_SIZE;
  }
  // From now on GTK's own writes carry it too; this one takes the request number.
  if (least_hint_window != window) unregister_least_size();
  least_hint->width = geometry.min_width;
  least_hint->height = geometry.min_height;
  vesk_least_size_register(window, least_hint.get());
  least_hint_window = window;
  gdk_window_set_geometry_hints(window, &geometry, static_cast<GdkWindowHints>(flags));
#endif
}

void vesk_frame::unregister_least_size() {
#ifdef __WXGTK3__
  // The window the least size was registered with, if it is still the frame's (a window gone
  // took its registration with it).
  GdkWindow *window = GetHandle() ? gtk_widget_get_window(GetHandle()) : nullptr;
  if (window && window == least_hint_window) vesk_least_size_register(window, nullptr);
#endif
  least_hint_window = nullptr;
}

#ifdef __WXGTK3__
// GDK ends each frame of a top-level window by asking whether the window manager takes the
// frame's timings (_NET_WM_FRAME_DRAWN). It keeps only a manager's answer: with none running it
// asks the X server again at every frame, a round trip that waits for all the frame had the
// server draw (after a resize to fill a 7680 x 4320 screen nothing of the server's had drawn on
// before, 0.7 s). Without a manager nothing answers the timings, so a frame then does not ask.
// A manager that starts or ends later takes the window into its own frame or gives it back,
// which maps the window again: each map looks anew.
namespace {
void follow_frame_timings(GtkWidget *widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow *window = gtk_widget_get_window(widget);
  if (window && GDK_IS_X11_WINDOW(window))
    gdk_x11_window_set_frame_sync_enabled(
        window, vesk_window_manager_running(gtk_widget_get_screen(widget)) ? TRUE : FALSE);
#else
  (void)widget;
#endif
}
}  // namespace

int vesk_frame::frame_mapped(GtkWidget *widget, void *, vesk_frame *frame) {
  follow_frame_timings(widget);
  frame->mapped = 1;
  frame->notify_of_map();
  return FALSE;
}

void vesk_frame::frame_hidden(GtkWidget *, vesk_frame *frame) { frame->mapped = 0; }
#endif

// The outer position is read from X itself: the window's place on the root window less the
// frame extents the manager gives (_NET_FRAME_EXTENTS), or, from a manager that gives none, the
// place of the manager's frame window. wxWidgets' own idea of it is pieced together from events
// and its guesses of the decorations, which it does not know before the first map; it is
// neither read nor used to place the frame.
int vesk_frame::get_placement(vesk_frame_placement &out) const {
  // An iconized frame has no inside to measure.
  if (!IsShown() || IsIconized()) return 0;
  const wxSize inside = GetClientSize();
#ifdef __WXGTK3__
  GdkWindow *window = gtk_widget_get_window(GetHandle());
  if (!mapped || !window) return 0;
  GdkRectangle outer{};
  gdk_window_get_frame_extents(window, &outer);
  out = {outer.x, outer.y, inside.x, inside.y};
#else
  const wxPoint position = GetPosition();
  out = {position.x, position.y, inside.x, inside.y};
#endif
  return 1;
}

// Every window manager tried (openbox, fluxbox, icewm, xfwm4, i3) puts a frame's outer corner
// where the window asked to be mapped: GTK asks for the position it is given before the show,
// with the gravity of the top-left corner, as a position the user chose. Once mapped, a move
// is read by some as the frame's corner and by others (i3) as the inside's, so the position is
// asked for before every show. GTK asks for it at the map only when it differs from the last
// position it asked for itself, whatever the manager did since (the player's moves, and the
// manager's placing of the window hidden at its last place): the window is moved to it as well.
void vesk_frame::show_at(int x, int y) {
#ifdef __WXGTK3__
  GtkWindow *window = GTK_WINDOW(GetHandle());
  if (IsShown()) {
    gtk_window_move(window, x, y);
    return;
  }
  if (GdkWindow *native = gtk_widget_get_window(GetHandle())) gdk_window_move(native, x, y);
  gtk_window_move(window, x, y);
  Show(true);
#else
  Move(x, y);
  Show(true);
#endif
}

void vesk_frame::paint_hook(wxDC &) {}

int vesk_frame::paint_region_outside_panels(wxRegion &rest) const {
  rest.Clear();
#ifdef __WXGTK3__
  // The exact region from the platform's drawing context: the frame's own update region is
  // only the bounding box of what changed.
  cairo_t *cairo = GTKPaintContext();
  if (!cairo) return 0;
  cairo_rectangle_list_t *clip = cairo_copy_clip_rectangle_list(cairo);
  const bool exact = clip->status == CAIRO_STATUS_SUCCESS;
  if (exact)
    for (int i = 0; i < clip->num_rectangles; i++) {
      const cairo_rectangle_t &r = clip->rectangles[i];
      rest.Union(wxRect(int(r.x), int(r.y), int(r.width), int(r.height)));
    }
  cairo_rectangle_list_destroy(clip);
  if (!exact) return 0;
  for (wxWindow *child : GetChildren()) {
    if (rest.IsEmpty()) break;
    const auto *panel = dynamic_cast<const vesk_embedded_window *>(child);
    if (panel && panel->IsShown() && panel->paints_opaquely()) rest.Subtract(panel->GetRect());
  }
  return 1;
#else
  return 0;
#endif
}

void vesk_frame::on_size(wxSizeEvent &event) { notify_of_resize(event); }
