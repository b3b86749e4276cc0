#include "toolkit/embedded_window.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <glib.h>
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <chrono>

#include "toolkit/expose_split.h"
#include "toolkit/live_window_set.h"
#include "toolkit/paint_marker.h"
#include "toolkit/pixel_access.h"
#include "toolkit/wx_app.h"

namespace {

vesk_live_window_set<vesk_embedded_window> &live_windows() {
  static auto *set = new vesk_live_window_set<vesk_embedded_window>;
  return *set;
}
const auto &live_windows_at_load = live_windows();

template <typename Operation>
void for_each_live(Operation operation) {
  live_windows().for_each(operation);
}

// Windows that asked for a render since the last flush, in the order they asked.
std::vector<vesk_embedded_window *> &waiting_windows() {
  static auto *list = new std::vector<vesk_embedded_window *>;
  return *list;
}

using pace_clock = std::chrono::steady_clock;

// A stream's frames take at most about a sixteenth of the client's time and of the X server's:
// each frame spends its cost from a budget that grows by a sixteenth of the time that passes.
constexpr long kPaceFactor = 16;
// The budget holds at most this many frames of the last one's cost, and a change of the
// player's (anything but paced text) fills it to one frame less: the echo of a typed line, the
// answer that follows it and the first lines after a quiet spell are never held back.
constexpr long kBurstFrames = 4;
// However much frames cost, a stream that the X server keeps up with is shown at least this
// often (20 frames a second).
constexpr long kLongestPaceUs = 50000;
// The longest a paced frame waits for the X server to answer the last one (a server that did not
// answer for this long is left to the painter, which then puts nothing until it has caught up).
constexpr long kLongestAnswerWaitUs = 1000000;
// How often a frame that waits for the X server's answer looks again.
constexpr long kAnswerLookUs = 2000;
// The client's tick: a pace shorter than it is no pace.
constexpr long kTickUs = 20000;
long pace_floor_us = 0;
long least_frame_cost_us = 0;
long least_server_cost_us = 0;

long microseconds(pace_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// Whether a flush has been asked of the event loop's idle time, and not yet run.
int idle_flush_asked = 0;

// Outside the client's tick the flush runs when the event loop next goes idle: the
// application's idle event, which the loop sends whatever the windows' idle mode.
void flush_when_idle() {
  static wxAppConsole *hooked = nullptr;
  if (!wxTheApp) return;
  if (hooked != wxTheApp) {
    hooked = wxTheApp;
    wxTheApp->Bind(wxEVT_IDLE, [](wxIdleEvent &event) {
      event.Skip();
      if (idle_flush_asked) vesk_embedded_window::flush_pending();
    });
  }
  idle_flush_asked = 1;
  wxWakeUpIdle();
}

// The flush that windows waiting for their pace are given, tick or no tick: a timeout of the
// main loop at the earliest time one of them may render.
guint paced_flush_source = 0;
pace_clock::time_point paced_flush_at;

void flush_paced_at(pace_clock::time_point when) {
  if (paced_flush_source) {
    if (paced_flush_at <= when) return;
    g_source_remove(paced_flush_source);
  }
  paced_flush_at = when;
  const long ms = std::max(microseconds(when - pace_clock::now()) / 1000 + 1, 1L);
  paced_flush_source = g_timeout_add(static_cast<guint>(ms), [](gpointer) -> gboolean {
    paced_flush_source = 0;
    vesk_embedded_window::flush_pending();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The event loop whose tick flushes the waiting windows before it returns to it (null: none).
wxEventLoopBase *tick_loop = nullptr;

vesk_pixel_rect rect_union(const vesk_pixel_rect &a, const vesk_pixel_rect &b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return vesk_pixel_rect{x0, y0, x1 - x0, y1 - y0};
}

wxRect to_wx(const vesk_pixel_rect &r) { return wxRect(r.x, r.y, r.w, r.h); }

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_embedded_window, wxWindow)
  EVT_PAINT(vesk_embedded_window::on_paint)
  EVT_SIZE(vesk_embedded_window::on_size)
  EVT_ERASE_BACKGROUND(vesk_embedded_window::on_erase_background)
wxEND_EVENT_TABLE()

vesk_embedded_window::vesk_embedded_window(wxWindow *parent, wxWindowID id, const wxPoint &position,
                                           const wxSize &size, long style, const wxString &name)
    : wxWindow(parent, id, position, size, style, name),
      backing_w(std::max(size.GetWidth(), 1)),
      backing_h(std::max(size.GetHeight(), 1)) {
  // The whole content is painted from the backing bitmap; GTK must not clear it first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  watch_exposes();
  live_windows().add(this);
}

vesk_embedded_window::vesk_embedded_window(vesk_native_later_t, wxWindow *parent, wxWindowID id,
                                           const wxPoint &position, const wxSize &size,
                                           long style, const wxString &name)
    : backing_w(std::max(size.GetWidth(), 1)),
      backing_h(std::max(size.GetHeight(), 1)),
      // Default places and sizes as the platform gives them: (0, 0), 20 x 20.
      later(std::make_unique<native_later_record>(native_later_record{
          parent, id, position.x == wxDefaultCoord ? 0 : position.x,
          position.y == wxDefaultCoord ? 0 : position.y, WidthDefault(size.GetWidth()),
          HeightDefault(size.GetHeight()), style, name})) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxWindowBase::Show(false);
  watch_exposes();
  live_windows().add(this);
}

void vesk_embedded_window::watch_exposes() {
  // The platform repaints what changed around the windows in pieces of their own size, and the
  // windows paint their own parts of it themselves.
  vesk_expose_split_in_front();
#ifdef __WXGTK3__
  vesk_expose_split_set_direct(&vesk_embedded_window::paint_own_exposed);
#endif
}

vesk_embedded_window::~vesk_embedded_window() {
  live_windows().remove(this);
  if (queued) {
    std::vector<vesk_embedded_window *> &list = waiting_windows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  backing.reset();
}

vesk_bitmap &vesk_embedded_window::get_backing() {
  if (!backing)
    backing = fills_new_backing()
                  ? std::make_unique<vesk_bitmap>(backing_w, backing_h, vesk_bitmap_unfilled)
                  : std::make_unique<vesk_bitmap>(backing_w, backing_h);
  return *backing;
}

int vesk_embedded_window::fills_new_backing() const { return 0; }

void vesk_embedded_window::native_created() {}

void vesk_embedded_window::make_native() {
  std::unique_ptr<native_later_record> record = std::move(later);
  Create(record->parent, record->id, wxPoint(record->x, record->y), wxSize(record->w, record->h),
         record->style, record->name);
  native_created();
  apply_tooltip();
}

bool vesk_embedded_window::Show(bool show) {
  if (later) {
    if (!show) return wxWindowBase::Show(false);
    make_native();
  }
  return wxWindow::Show(show);
}

bool vesk_embedded_window::IsShown() const { return later ? false : wxWindow::IsShown(); }

void vesk_embedded_window::DoGetPosition(int *x, int *y) const {
  if (!later) return wxWindow::DoGetPosition(x, y);
  if (x) *x = later->x;
  if (y) *y = later->y;
}

void vesk_embedded_window::DoGetSize(int *width, int *height) const {
  if (!later) return wxWindow::DoGetSize(width, height);
  if (width) *width = later->w;
  if (height) *height = later->h;
}

void vesk_embedded_window::DoGetClientSize(int *width, int *height) const {
  // Without a border, as every embedded window is made.
  if (!later) return wxWindow::DoGetClientSize(width, height);
  DoGetSize(width, height);
}

void vesk_embedded_window::DoSetSize(int x, int y, int width, int height, int size_flags) {
  if (!later) return wxWindow::DoSetSize(x, y, width, height, size_flags);
  const bool allow_minus_one = (size_flags & wxSIZE_ALLOW_MINUS_ONE) != 0;
  if (x != wxDefaultCoord || allow_minus_one) later->x = x;
  if (y != wxDefaultCoord || allow_minus_one) later->y = y;
  if (width != wxDefaultCoord || allow_minus_one) later->w = width;
  if (height != wxDefaultCoord || allow_minus_one) later->h = height;
}

void vesk_embedded_window::button_font_changed() {}
void vesk_embedded_window::button_theme_changed() {}
void vesk_embedded_window::main_font_changed() {}
void vesk_embedded_window::colors_changed() {}

void vesk_embedded_window::place(int x, int y, int w, int h, bool keep_position) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  int old_w = 0, old_h = 0;
  GetSize(&old_w, &old_h);
  bool new_backing = false;
  if (w != old_w || h != old_h) {
    backing.reset();
    backing_w = w;
    backing_h = h;
    opaque_before = paints_opaquely();
    screen.reset();
    damage = vesk_pixel_rect();
    replaced.clear();
    moved = pixel_move();
    // Whatever the subclass does next, the new bitmap holds nothing yet.
    render_pending = 1;
    paced_only = 0;
    new_backing = true;
  }
  if (keep_position)
    SetSize(w, h);
  else
    SetSize(x, y, w, h, wxSIZE_ALLOW_MINUS_ONE);
  geometry_changed(new_backing);
}

void vesk_embedded_window::set_position_and_size(int x, int y, int w, int h) {
  place(x, y, w, h, false);
}

void vesk_embedded_window::set_size(int w, int h) { place(0, 0, w, h, true); }

void vesk_embedded_window::redraw_all() { geometry_changed(true); }

void vesk_embedded_window::Refresh(bool erase_background, const wxRect *rect) {
  render_pending = 1;
  paced_only = 0;
  wxWindow::Refresh(erase_background, rect);
}

void vesk_embedded_window::refresh() {
  render_pending = 1;
  paced_only = 0;
  // A render that asks for itself again would render on every pass of the event loop.
  if (!rendering) wait_for_flush();
}

void vesk_embedded_window::refresh_paced() {
  if (!render_pending) paced_only = 1;
  render_pending = 1;
  if (!rendering) wait_for_flush();
}

void vesk_embedded_window::set_pace_floor_ms(int ms) { pace_floor_us = std::max(ms, 0) * 1000L; }

void vesk_embedded_window::set_least_frame_cost_us(long us) { least_frame_cost_us = std::max(us, 0L); }

void vesk_embedded_window::set_least_server_cost_us(long us) { least_server_cost_us = std::max(us, 0L); }

void vesk_embedded_window::wait_for_flush() {
  if (!queued) {
    queued = 1;
    waiting_windows().push_back(this);
  }
  if (idle_flush_asked) return;
  if (tick_loop && tick_loop == wxEventLoopBase::GetActive()) return;
  flush_when_idle();
}

void vesk_embedded_window::wait_for_pace(long left_us) {
  if (!queued) {
    queued = 1;
    waiting_windows().push_back(this);
  }
  flush_paced_at(pace_clock::now() + std::chrono::microseconds(left_us < 0 ? kAnswerLookUs : left_us));
}

long vesk_embedded_window::frame_cost_us(pace_clock::time_point now, int *answered) const {
  *answered = 1;
  long server_us = 0;
  if (last_frame.marker) {
    server_us = vesk_paint_marker_answer_us(last_frame.marker);
    // Not answered yet: it has cost the server this long at least.
    if (server_us < 0) {
      *answered = 0;
      server_us = microseconds(now - last_frame.start);
    }
  }
  return std::max({last_frame.client_us, server_us, least_frame_cost_us, least_server_cost_us});
}

long vesk_embedded_window::frame_budget_us(pace_clock::time_point now, long cost) const {
  // The frame left the budget less the client's time for it; the rest of its cost (the server's
  // answer, when longer) is spent once known.
  const long since_end = microseconds(now - last_frame.start) - last_frame.client_us;
  long budget =
      last_frame.budget_us - (cost - last_frame.client_us) + std::max(since_end, 0L) / kPaceFactor;
  // A change of the player's leaves room for what follows it at its whole cost, the X server's
  // included: the answer to a typed line follows its echo at once, however long the server took.
  if (last_frame.players) budget = std::max(budget, (kBurstFrames - 1) * cost);
  return std::min(budget, kBurstFrames * cost);
}

long vesk_embedded_window::pace_left_us(pace_clock::time_point now) const {
  if (!last_frame.valid) return 0;
  const long since = microseconds(now - last_frame.start);
  int answered = 1;
  const long cost = frame_cost_us(now, &answered);
  // A frame the X server has not answered yet is waited for: the next would only queue behind it.
  if (!answered && since < kLongestAnswerWaitUs) return -1;
  long left = 0;
  // Frames that cheap are paced by the main loop's tick as much already.
  if (answered && cost * kPaceFactor >= kTickUs) {
    const long budget = frame_budget_us(now, cost);
    if (budget < 0) left = std::min(-budget * kPaceFactor, std::max(kLongestPaceUs - since, 0L));
  }
  return std::max(left, pace_floor_us - since);
}

void vesk_embedded_window::tick_started() { tick_loop = wxEventLoopBase::GetActive(); }

void vesk_embedded_window::flush_pending() {
  tick_loop = nullptr;
  idle_flush_asked = 0;
  std::vector<vesk_embedded_window *> list;
  list.swap(waiting_windows());
  for (vesk_embedded_window *w : list) w->queued = 0;
  // A window destroyed by an earlier one's render has left the live set.
  for (vesk_embedded_window *w : list)
    if (live_windows().contains(w)) w->flush();
  vesk_row_painter_tick();
}

int vesk_embedded_window::shown_on_screen() { return IsShown() && IsShownOnScreen(); }

void vesk_embedded_window::flush() {
  // A hidden window renders when it is shown: its expose finds the render still pending.
  if (!shown_on_screen()) return;
  std::vector<vesk_pixel_rect> changed;
  changed.swap(unpainted);
  const int unpainted_taken = static_cast<int>(changed.size());
  const pace_clock::time_point start = pace_clock::now();
  int rendered = 0;
  int players_change = 0;
  if (render_pending) {
    const long left = paced_only ? pace_left_us(start) : 0;
    if (left != 0) {
      wait_for_pace(left);
    } else {
      players_change = !paced_only;
      frame_starting();
      render_to_screen_copy(changed, 1);
      rendered = 1;
    }
  } else if (frame_work_waiting()) {
    // A paint rendered what this frame would have.
    frame_starting();
  }
  pixel_move move = moved;
  moved = pixel_move();
  // Where a paint's render left pixels unpainted the screen shows older ones: nothing moves on
  // the screen from there, so the move is painted as it is.
  if (move.dy > 0 && unpainted_taken > 0) {
    changed.push_back(move.rect);
    move = pixel_move();
  }
  const unsigned long markers_before = vesk_paint_marker_last();
  if (!changed.empty() || move.dy > 0) {
    // A move goes to the screen with all else that changed, or is painted as it is.
    std::vector<vesk_pixel_rect> with_move = changed;
    if (move.dy > 0) with_move.push_back(move.rect);
#ifdef __WXGTK3__
    // An X server that is behind gets nothing more from the window until it has caught up: the
    // window is then repainted whole, from the screen copy as it is by then.
    const int behind = vesk_row_painter_server_behind();
    if (behind) vesk_row_painter_repaint_later(GTKGetDrawingWindow());
#else
    const int behind = 0;
#endif
    std::vector<vesk_pixel_rect> left;
    if (!behind && !paint_at_once(changed, move, left)) left.swap(with_move);
    for (const vesk_pixel_rect &r : left) {
      const wxRect rect = to_wx(r);
      wxWindow::Refresh(false, &rect);
    }
  }
  if (rendered) {
    // What this frame cost: the client's time for it here, the server's once it answers the
    // marker that followed the frame's paint. It spends the budget it found (a first frame finds
    // it full); a change of the player's leaves room for what follows it.
    int answered = 1;
    const long before = last_frame.valid ? frame_budget_us(start, frame_cost_us(start, &answered))
                                         : kBurstFrames * least_frame_cost_us;
    const long client_us = std::max(microseconds(pace_clock::now() - start), least_frame_cost_us);
    long budget = before - client_us;
    if (players_change || !last_frame.valid) budget = std::max(budget, (kBurstFrames - 1) * client_us);
    // A stream that runs over its budget (frames shown at the longest pace) owes no more than a
    // frame: once it stops, a quiet spell of the frame's pace fills the budget again.
    last_frame.budget_us = std::max(budget, -client_us);
    last_frame.start = start;
    last_frame.client_us = client_us;
    const unsigned long marker = vesk_paint_marker_last();
    last_frame.marker = marker != markers_before ? marker : 0;
    last_frame.valid = 1;
    last_frame.players = players_change;
  }
}

#ifdef __WXGTK3__
void vesk_embedded_window::own_parts(cairo_region_t **own, cairo_region_t **overlapped) const {
  // What of the window is its own: the window's children draw themselves over it, in the
  // platform's repaint, and where a sibling lies over the window (a translucent one among them,
  // whose pixels depend on ours), the platform repaints as before, in order.
  const wxSize size = GetClientSize();
  const cairo_rectangle_int_t whole{0, 0, std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1)};
  *own = cairo_region_create_rectangle(&whole);
  for (const wxWindow *child : GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    const wxRect c = child->GetRect();
    const cairo_rectangle_int_t box{c.x, c.y, c.width, c.height};
    cairo_region_subtract_rectangle(*own, &box);
  }
  *overlapped = cairo_region_create();
  if (const wxWindow *parent = GetParent()) {
    const wxRect rect = GetRect();
    for (const wxWindow *sibling : parent->GetChildren()) {
      if (sibling == this || sibling->IsTopLevel() || !sibling->IsShown()) continue;
      wxRect over = sibling->GetRect();
      if (!over.Intersects(rect)) continue;
      over.Offset(-rect.x, -rect.y);
      const cairo_rectangle_int_t box{over.x, over.y, over.width, over.height};
      cairo_region_union_rectangle(*overlapped, &box);
    }
  }
  cairo_region_subtract(*own, *overlapped);
}

void vesk_embedded_window::paint_own_exposed(GdkWindow *native, cairo_region_t *region) {
  for_each_live([native, region](vesk_embedded_window *w) {
    if (cairo_region_is_empty(region) || w->later || !w->shown_on_screen()) return;
    GdkWindow *window = w->GTKGetDrawingWindow();
    if (!window || !gdk_window_is_viewable(window)) return;
    int x = 0, y = 0;
    if (vesk_native_window_of(window, &x, &y) != native) return;
    cairo_region_t *own = nullptr, *overlapped = nullptr;
    w->own_parts(&own, &overlapped);
    cairo_region_destroy(overlapped);
    // Only what of it can be drawn on: elsewhere others show.
    cairo_region_t *visible = gdk_window_get_clip_region(window);
    cairo_region_intersect(own, visible);
    cairo_region_destroy(visible);
    cairo_region_translate(own, x, y);
    cairo_region_intersect(own, region);
    if (!cairo_region_is_empty(own)) {
      if (w->render_pending || !w->screen) {
        // As the platform's paint of the window would: what changed beyond this paint waits for
        // the next flush.
        w->render_to_screen_copy(w->unpainted, 0);
        if (!w->unpainted.empty() || w->frame_work_waiting()) w->wait_for_flush();
      }
      // Only a window whose every pixel is opaque hides what lies beneath it.
      cairo_t *context = w->screen->ok() && w->screen->opaque() ? vesk_window_context(window) : nullptr;
      if (context) {
        cairo_region_subtract(region, own);
        cairo_region_translate(own, -x, -y);
        gdk_cairo_region(context, own);
        cairo_clip(context);
        w->GTKSendPaintEvents(context);
        cairo_destroy(context);
      }
    }
    cairo_region_destroy(own);
  });
}
#endif

int vesk_embedded_window::paint_at_once(const std::vector<vesk_pixel_rect> &changed,
                                        const pixel_move &move,
                                        std::vector<vesk_pixel_rect> &left) {
#ifdef __WXGTK3__
  // Only opaque pixels can go straight to the screen: what shows through a translucent one is
  // drawn by the windows beneath, in the platform's own repaint.
  if (!screen || !screen->ok() || !screen->opaque()) return 0;
  GdkWindow *window = GTKGetDrawingWindow();
  if (!window || !gdk_window_is_viewable(window)) return 0;
  cairo_region_t *own = nullptr, *overlapped = nullptr;
  own_parts(&own, &overlapped);
  cairo_region_t *direct = cairo_region_create();
  for (const vesk_pixel_rect &r : changed) {
    const cairo_rectangle_int_t box{r.x, r.y, r.w, r.h};
    cairo_region_union_rectangle(direct, &box);
  }
  if (move.dy > 0) {
    // The server moves what the window showed, where both ends of a row are the window's own;
    // the rest of the rectangle is painted with all else.
    const cairo_rectangle_int_t box{move.rect.x, move.rect.y, move.rect.w, move.rect.h};
    cairo_region_t *movable = cairo_region_create_rectangle(&box);
    cairo_region_intersect(movable, own);
    cairo_region_t *sources = cairo_region_copy(own);
    cairo_region_translate(sources, 0, -move.dy);
    cairo_region_intersect(movable, sources);
    cairo_region_destroy(sources);
    cairo_region_t *moved_now = nullptr;
    if (!cairo_region_is_empty(movable) && vesk_row_painter_can_move(window))
      moved_now = vesk_row_painter_move(window, movable, move.dy);
    cairo_region_union_rectangle(direct, &box);
    if (moved_now) {
      cairo_region_subtract(direct, moved_now);
      cairo_region_destroy(moved_now);
    }
    cairo_region_destroy(movable);
  }
  // The part under siblings goes to the platform.
  cairo_region_t *shared = cairo_region_copy(overlapped);
  cairo_region_intersect(shared, direct);
  for (int i = 0, n = cairo_region_num_rectangles(shared); i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(shared, i, &r);
    left.push_back(vesk_pixel_rect{r.x, r.y, r.width, r.height});
  }
  cairo_region_subtract(direct, shared);
  cairo_region_destroy(shared);
  cairo_region_destroy(overlapped);
  cairo_region_intersect(direct, own);
  cairo_region_destroy(own);
  int painted = 1;
  if (!cairo_region_is_empty(direct)) {
    // Straight onto the window, through its own paint handler, rather than asking the platform
    // for a repaint: that would go through the whole window tree on the next frame for a
    // rectangle only this window draws. The context clips to what of the window is visible.
    cairo_t *context = vesk_window_context(window);
    if (context) {
      gdk_cairo_region(context, direct);
      cairo_clip(context);
      GTKSendPaintEvents(context);
      cairo_destroy(context);
    } else {
      painted = 0;
    }
  }
  cairo_region_destroy(direct);
  return painted;
#else
  (void)changed;
  (void)move;
  (void)left;
  return 0;
#endif
}

void vesk_embedded_window::report_damage(int x, int y, int w, int h) {
  damage_reported = 1;
  damage = rect_union(damage, vesk_pixel_rect{x, y, w, h});
}

void vesk_embedded_window::report_replaced(int x, int y, int w, int h) {
  damage_reported = 1;
  if (w > 0 && h > 0) replaced.push_back(vesk_pixel_rect{x, y, w, h});
}

void vesk_embedded_window::report_moved(int x, int y, int w, int h, int dy) {
  damage_reported = 1;
  if (w <= 0 || h <= 0 || dy <= 0) return;
  // A second move in one render is not kept apart: its rectangle is taken whole.
  if (moved.dy > 0) {
    replaced.push_back(moved.rect);
    replaced.push_back(vesk_pixel_rect{x, y, w, h});
    moved = pixel_move();
    return;
  }
  moved.rect = vesk_pixel_rect{x, y, w, h};
  moved.dy = dy;
}

int vesk_embedded_window::render_to_screen(vesk_screen_copy &, int) { return 0; }

void vesk_embedded_window::screen_copy_updated(vesk_screen_copy &) {}

void vesk_embedded_window::frame_starting() {}

int vesk_embedded_window::frame_work_waiting() const { return 0; }

void vesk_embedded_window::render_to_screen_copy(std::vector<vesk_pixel_rect> &changed,
                                                 int keep_move) {
  render_pending = 0;
  paced_only = 0;
  damage_reported = 0;
  const int w = backing_w, h = backing_h;
  const int fresh = !screen || screen->width() != w || screen->height() != h;
  if (fresh) {
    // The old copy goes first: at a large size the two would not fit side by side cheaply.
    screen.reset();
    screen = std::make_unique<vesk_screen_copy>(w, h);
  }
  // A move not yet shown is shown as the pixels it left.
  if (moved.dy > 0) {
    replaced.push_back(moved.rect);
    moved = pixel_move();
  }
  rendering = 1;
  const int direct = screen->ok() && render_to_screen(*screen, fresh);
  vesk_bitmap *bitmap = direct ? nullptr : &get_backing();
  if (!direct) render(*bitmap);
  rendering = 0;
  vesk_pixel_rect area = damage;
  std::vector<vesk_pixel_rect> taken;
  taken.swap(replaced);
  damage = vesk_pixel_rect();
  auto clipped = [w, h](const vesk_pixel_rect &r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, w), y1 = std::min(r.y + r.h, h);
    return x0 < x1 && y0 < y1 ? vesk_pixel_rect{x0, y0, x1 - x0, y1 - y0} : vesk_pixel_rect{};
  };
  if (moved.dy > 0) {
    // Only a flush shows a move as one; otherwise its pixels go as they are.
    moved.rect = clipped(moved.rect);
    if (!direct || !keep_move || moved.rect.empty()) {
      if (!moved.rect.empty()) taken.push_back(moved.rect);
      moved = pixel_move();
    }
  }
  if (direct) {
    // Already in the screen copy: what the window named goes to the screen as it is.
    taken.push_back(area);
    for (const vesk_pixel_rect &r : taken) {
      const vesk_pixel_rect c = clipped(r);
      if (!c.empty()) changed.push_back(c);
    }
    return;
  }
  vesk_pixel_access pixels(*bitmap);
  if (fresh) {
    // Nothing on the new surface is worth comparing with.
    screen->take_whole(pixels, changed);
  } else {
    if (!damage_reported) area = vesk_pixel_rect{0, 0, w, h};
    for (const vesk_pixel_rect &r : taken) screen->replace(pixels, r, changed);
    screen->update(pixels, area, changed);
  }
  screen_copy_updated(*screen);
}

void vesk_embedded_window::set_tooltip(const char *text) {
  if (text)
    tooltip_text = wxString::FromUTF8(text);
  else
    tooltip_text.clear();
  apply_tooltip();
}

void vesk_embedded_window::set_tooltip_enabled(int value) {
  tooltip_enabled = value;
  apply_tooltip();
}

void vesk_embedded_window::apply_tooltip() {
  // A window without its platform window yet takes the tooltip when it gets one.
  if (later) return;
  vesk_wx_apply_tooltip(this, tooltip_enabled, tooltip_text);
}

void vesk_embedded_window::apply_tooltips_to_all() {
  for_each_live([](vesk_embedded_window *w) { w->apply_tooltip(); });
}

void vesk_embedded_window::broadcast_button_font_changed() {
  for_each_live([](vesk_embedded_window *w) { w->button_font_changed(); });
}

void vesk_embedded_window::broadcast_button_theme_changed() {
  for_each_live([](vesk_embedded_window *w) { w->button_theme_changed(); });
}

void vesk_embedded_window::broadcast_main_font_changed() {
  for_each_live([](vesk_embedded_window *w) { w->main_font_changed(); });
}

void vesk_embedded_window::broadcast_colors_changed() {
  for_each_live([](vesk_embedded_window *w) { w->colors_changed(); });
}

int vesk_embedded_window::live_count() { return live_windows().count(); }

void vesk_embedded_window::on_paint(wxPaintEvent &) {
#ifdef __WXGTK3__
  // The platform's own context is all a copy needs; a paint DC would first look up the
  // window's theme defaults, which costs more than the copy.
  cairo_t *cairo = GTKPaintContext();
#else
  cairo_t *cairo = nullptr;
#endif
  std::unique_ptr<wxPaintDC> dc;
  if (!cairo) dc = std::make_unique<wxPaintDC>(this);
  if (!shown_on_screen()) return;
  if (render_pending || !screen) {
    // This paint may cover only part of what changed (the platform names its region only by
    // the bounding box): the next flush hands the platform all of it. (Asking for a repaint
    // from inside a paint upsets the platform's handling of the window.)
    // What follows a frame outside the window (frame_starting) waits for that flush too,
    // which comes even when the paint covered all that changed: no frame may be left to come.
    render_to_screen_copy(unpainted, 0);
    if (!unpainted.empty() || frame_work_waiting()) wait_for_flush();
  }
  if (cairo && screen->ok()) {
    const int all_put = screen->paint(cairo);
#ifdef __WXGTK3__
    // Left out for an X server that is behind: painted whole once it has caught up.
    if (!all_put) vesk_row_painter_repaint_later(GTKGetDrawingWindow());
#else
    (void)all_put;
#endif
    return;
  }
  // Without a surface of its own the bitmap is drawn the platform's way.
  if (!dc) dc = std::make_unique<wxPaintDC>(this);
  dc->DrawBitmap(get_backing(), 0, 0, false);
}

void vesk_embedded_window::on_size(wxSizeEvent &) {}

void vesk_embedded_window::on_erase_background(wxEraseEvent &) {}
