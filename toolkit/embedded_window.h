// The base panel: a child window that owns a backing bitmap of its own size, lets its subclass
// draw the whole content into it and copies it to the screen on paint. Layout is manual: the
// parent pushes rectangles down with set_position_and_size; platform size events are ignored.
//
// The way to the screen: a state change calls refresh(), which only notes that the window must
// be rendered again. Once per main-loop tick (or, outside the client's tick, once the event loop
// is idle) every noted window renders into its backing bitmap, the parts that changed are taken
// into the window's screen copy (vesk_screen_copy: the pixels in the screen's own format), and
// only the rectangles whose pixels differ are painted: at once where the window is opaque and
// no sibling lies over it, otherwise by the platform's own repaint. The platform's repaint of
// what changed around such windows (an expose, a resize) leaves their parts to them, which
// paint them at once from their screen copies (toolkit/expose_split.h). A paint copies
// its update region from the screen copy and renders nothing, unless the window still waits for
// a render (an expose before the tick, Refresh called directly); so a window uncovered, or
// shown again, is painted from what it last drew. A render that knows which part it changed
// says so with report_damage; otherwise the whole backing is compared with the screen copy. A
// render that moved pixels within the window (text that scrolled) says so with report_moved: the
// X server then moves them on the screen too, where it can, and only the rest is painted.
//
// Frames are paced by what they cost. A change that comes at a rate of its own (text streaming
// in) asks with refresh_paced; each frame spends its cost (the client's time for it, or the X
// server's time to answer it, whichever was longer) from a budget that grows by a sixteenth of
// the time that passes, so that a sustained stream's frames take a bounded share of either, and
// each line costs the same share of the time it takes to arrive, whatever the size of the window.
// The budget holds a few frames: a paced change renders at once while it lasts, so the first
// lines after a quiet spell show at once, and any other refresh (a typed line's echo, a scroll)
// shows at the next flush and fills the budget for what follows it (the answer to the line). A
// stream that has spent it is shown once its budget allows, and at least twenty times a second
// where the X server keeps up; a frame waits for the server's answer to the last one. Frames so
// cheap that the budget would pace them less than the client's tick (20 ms) are not paced. A
// paced change that has to wait is rendered once its time comes, whether or not more arrives.
//
// Every constructed window is kept in one program-wide set until its destructor runs, so that
// font, theme, colour and tooltip changes reach every live panel.
//
// A window made with the native_later constructor has no platform window yet: it starts
// hidden, keeps its position and size itself, and makes the platform window (at the position
// and size it has by then) on the first Show(true). Until then it costs only its own memory,
// which matters where thousands of windows may exist and few are ever shown. The backing bitmap
// of every window is made when it is first needed (a render, get_backing) at the window's size.
//
// Threads: GUI thread only; the set takes no lock.
#pragma once

#include <wx/window.h>

#include <chrono>
#include <memory>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/screen_copy.h"

// Selects the constructor that leaves the platform window to the first Show(true).
struct vesk_native_later_t {};
constexpr vesk_native_later_t vesk_native_later{};

class vesk_embedded_window : public wxWindow {
 public:
  vesk_embedded_window(wxWindow *parent, wxWindowID id, const wxPoint &position = wxDefaultPosition,
                       const wxSize &size = wxDefaultSize, long style = 0,
                       const wxString &name = wxPanelNameStr);
  // Hidden, without a platform window until the first Show(true); the parent must outlive it
  // or delete it first (it is no child of the parent until then).
  vesk_embedded_window(vesk_native_later_t, wxWindow *parent, wxWindowID id,
                       const wxPoint &position = wxDefaultPosition,
                       const wxSize &size = wxDefaultSize, long style = 0,
                       const wxString &name = wxPanelNameStr);
  ~vesk_embedded_window() override;

  // Called after every placement: lay out and redraw. size_changed is true when the backing
  // bitmap was replaced.
  virtual void geometry_changed(bool size_changed) = 0;
  // Draws the window's whole content; called once for each change noted by refresh.
  virtual void render(vesk_bitmap &backing) = 0;
  virtual void button_font_changed();
  virtual void button_theme_changed();
  virtual void main_font_changed();
  virtual void colors_changed();
  // Width and height are raised to at least 1. The backing bitmap is replaced (contents not
  // cleared) only when the size changes; then the window is placed and geometry_changed runs.
  virtual void set_position_and_size(int x, int y, int w, int h);
  // The same, keeping the position.
  virtual void set_size(int w, int h);
  virtual void redraw_all();

  // The platform's repaint, as asked; the window is rendered again before it paints.
  void Refresh(bool erase_background = true, const wxRect *rect = nullptr) override;
  // Makes the platform window first when it is still to be made.
  bool Show(bool show = true) override;
  bool IsShown() const override;
  // 1 once the window has its platform window (always, unless made with native_later).
  int has_native() const { return later == nullptr; }

  // The window's state changed: it is rendered again at the next flush, and what changed
  // reaches the screen (no background is erased).
  void refresh();
  // The same for a change that may wait for the window's pace (see above): rendered at the
  // first flush once the pace allows, or with the next refresh.
  void refresh_paced();
  // For checks: every paced frame waits at least ms after the last frame began (0, the start
  // value: no such floor).
  static void set_pace_floor_ms(int ms);
  // For checks: every frame counts as costing at least us microseconds (0, the start value: what
  // it cost).
  static void set_least_frame_cost_us(long us);
  // For checks: the X server's answer to every frame counts as taking at least us microseconds
  // (0, the start value: as long as it took).
  static void set_least_server_cost_us(long us);
  // 1 while a paced change waits for the window's pace.
  int frame_waiting() const { return render_pending && paced_only; }
  // Renders every window that asked for it and shown, and hands the platform the rectangles
  // that changed. The main window calls it at the end of each tick; otherwise it runs from the
  // event loop soon after a refresh.
  static void flush_pending();
  // The client's tick has begun: it ends with flush_pending, so a refresh until then asks the
  // event loop for no idle pass of its own (an idle pass visits every window). A refresh from a
  // nested event loop (a modal dialog) still does.
  static void tick_started();
  // A null text empties the tooltip text.
  void set_tooltip(const char *text);
  void set_tooltip_enabled(int value);
  // Shows the tooltip only while the global switch, tooltip_enabled and a text are all set.
  void apply_tooltip();

  vesk_bitmap &get_backing();
  const wxString &get_tooltip_text() const { return tooltip_text; }

  static void apply_tooltips_to_all();
  static void broadcast_button_font_changed();
  static void broadcast_button_theme_changed();
  static void broadcast_main_font_changed();
  static void broadcast_colors_changed();
  // Number of live windows (for checks).
  static int live_count();
  // 1 when the window's last render left no pixel translucent: nothing beneath it shows. After
  // a new size, until the window renders at it, the last render before counts: a window that
  // turns out translucent then repaints, and what lies beneath it with it.
  int paints_opaquely() const { return screen ? screen->opaque() : opaque_before; }
  // The pixels as the screen has them (for checks); null before the first paint or flush.
  const vesk_screen_copy *get_screen_copy() const { return screen.get(); }

 protected:
  // Called once the platform window of a native_later window exists, before it is shown
  // (children of the window are made here).
  virtual void native_created();
  // While there is no platform window, the window's own record answers for it.
  void DoGetPosition(int *x, int *y) const override;
  void DoGetSize(int *width, int *height) const override;
  void DoGetClientSize(int *width, int *height) const override;
  void DoSetSize(int x, int y, int width, int height, int size_flags) override;

  // A window that can draw what changed straight into its screen copy (see begin_direct) does
  // so here and returns 1, naming every change with report_damage or report_replaced; those
  // rectangles go to the platform whole, uncompared. 0 leaves the work to render, into the
  // backing bitmap. fresh: the screen copy was just made and holds nothing yet. The default
  // returns 0.
  virtual int render_to_screen(vesk_screen_copy &screen, int fresh);
  // The screen copy has just taken what render drew into the backing bitmap: they now show the
  // same picture wherever the render drew.
  virtual void screen_copy_updated(vesk_screen_copy &screen);
  // A flush is about to render the window, or a paint of the platform's has rendered it since
  // the last flush (never called from within a paint): what follows the frame outside the
  // window (a scroll bar's values) may be brought up to date here. The default does nothing.
  virtual void frame_starting();
  // 1 while frame_starting has something to bring up to date. The default returns 0.
  virtual int frame_work_waiting() const;
  // 1 when render writes every pixel of a backing it has not drawn into before: the backing is
  // then made without being filled first. The default returns 0 (the backing starts opaque
  // black).
  virtual int fills_new_backing() const;

  // Called by render: the rectangle of the backing that this render changed (any number of
  // times, empty rectangles allowed). A render that calls it (or report_replaced) at all is
  // trusted to have named every change; one that never does is compared with the screen copy
  // in full.
  void report_damage(int x, int y, int w, int h);
  // The same for a rectangle drawn anew where nearly every pixel differs from before (text
  // that scrolled): it goes to the screen whole, without comparing it first.
  void report_replaced(int x, int y, int w, int h);
  // From render_to_screen: the rectangle now holds, and holds only, the pixels that lay dy rows
  // below it (dy > 0) before this render. One move a render.
  void report_moved(int x, int y, int w, int h, int dy);

 private:
  void on_paint(wxPaintEvent &event);
  void on_size(wxSizeEvent &event);
  void on_erase_background(wxEraseEvent &event);
  // What a native_later window keeps until its platform window exists.
  struct native_later_record {
    wxWindow *parent;
    wxWindowID id;
    int x, y, w, h;
    long style;
    wxString name;
  };

  void place(int x, int y, int w, int h, bool keep_position);
  void make_native();
  // Renders and takes the changes into the screen copy; changed gets their rectangles. With
  // keep_move a move the render reports is kept in moved for the flush to show; otherwise its
  // rectangle joins changed.
  void render_to_screen_copy(std::vector<vesk_pixel_rect> &changed, int keep_move);
  // A move reported by render_to_screen: the rectangle took the pixels dy rows below it.
  struct pixel_move {
    vesk_pixel_rect rect;
    int dy = 0;
  };
  void flush();
  // Paints what changed at once, where the window alone shows it, after moving on the screen
  // what move names (or painting it, where it cannot move); left gets the rectangles the
  // platform must repaint in its own time (where other windows lie over this one). 0 when
  // nothing can be painted at once: then all of it is left, and the move with it.
  int paint_at_once(const std::vector<vesk_pixel_rect> &changed, const pixel_move &move,
                    std::vector<vesk_pixel_rect> &left);
  // What of the window is its own to paint (new regions, in its coordinates): all of it but its
  // children and, in overlapped, where siblings lie over it.
  void own_parts(cairo_region_t **own, cairo_region_t **overlapped) const;
  // The split repaint of native (see expose_split.h): the windows whose parts region holds
  // render first where they wait for it, as their paint would; those left opaque paint their
  // parts at once from their screen copies, and take them out of region.
  static void paint_own_exposed(GdkWindow *native, cairo_region_t *region);
  static void watch_exposes();
  // Puts the window on the list for the next flush.
  void wait_for_flush();
  // How long until a paced frame may be rendered, in microseconds (0: now; -1: not known yet,
  // the X server has not answered the last frame).
  long pace_left_us(std::chrono::steady_clock::time_point now) const;
  // What the last frame cost, as known at now (answered: 0 while the X server has not answered
  // it, and then the time since it began counts).
  long frame_cost_us(std::chrono::steady_clock::time_point now, int *answered) const;
  // The frames' budget at now, given the last frame's cost (see above).
  long frame_budget_us(std::chrono::steady_clock::time_point now, long cost) const;
  // Keeps the window for a later flush, at the latest when its pace allows.
  void wait_for_pace(long left_us);
  int shown_on_screen();

  wxString tooltip_text;
  int tooltip_enabled = 1;
  // Made at (backing_w, backing_h) when first needed.
  std::unique_ptr<vesk_bitmap> backing;
  int backing_w = 1, backing_h = 1;
  std::unique_ptr<native_later_record> later;
  std::unique_ptr<vesk_screen_copy> screen;
  int opaque_before = 0;   // paints_opaquely when the screen copy last went
  int render_pending = 1;  // state changed since the last render
  int paced_only = 0;      // and only by refresh_paced
  int queued = 0;          // in the list of windows waiting for the flush
  int rendering = 0;
  int damage_reported = 0;  // the running render called report_damage
  // What renders changed and the screen copy has not yet taken: the bounding rectangle of
  // report_damage, the rectangles of report_replaced (each whole), and the move of report_moved
  // (dy 0: none).
  vesk_pixel_rect damage;
  std::vector<vesk_pixel_rect> replaced;
  pixel_move moved;
  // The last frame rendered by a flush: when it began, the client's time for it, the marker
  // that followed its paint (0: it put nothing itself), and the budget it left.
  struct frame_record {
    std::chrono::steady_clock::time_point start;
    long client_us = 0;
    long budget_us = 0;
    unsigned long marker = 0;
    int valid = 0;
    int players = 0;  // a change of the player's
  } last_frame;
  // Rectangles of the screen copy changed by a render during a paint, for the next flush.
  std::vector<vesk_pixel_rect> unpainted;

  wxDECLARE_EVENT_TABLE();
};
