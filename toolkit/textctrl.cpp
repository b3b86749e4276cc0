#include "toolkit/textctrl.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/url_recognition.h"
#include "toolkit/clipboard.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"
#include "toolkit/pixel_access.h"
#include "toolkit/textctrl_colors.h"

int url_hotlinking = 1;

void set_url_hotlinking(int value) { url_hotlinking = value; }

namespace {

constexpr int kFlashPeriodMs = 60;
constexpr int kAutoscrollPeriodMs = 60;
constexpr int kLinkLineBytes = 5999;
// Lines of bias so that the floor of a negative row distance is taken by integer division.
constexpr int kFloorBias = 10000;

int floor_div(int a, int d) { return (a + kFloorBias * d) / d - kFloorBias; }

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_textctrl, vesk_embedded_window)
  EVT_MOUSE_EVENTS(vesk_textctrl::mouse_handler)
  EVT_MOUSE_CAPTURE_LOST(vesk_textctrl::mouse_capture_lost_handler)
  EVT_SCROLL(vesk_textctrl::scroll_handler)
wxEND_EVENT_TABLE()

vesk_textctrl::vesk_textctrl(wxWindow *parent, wxWindowID id, const wxString &name,
                             const wxPoint &position, const wxSize &size, long style)
    : vesk_embedded_window(parent, id, position, size, style, name), view_id(id) {
  make_scroll_bar();
  init_view();
}

vesk_textctrl::vesk_textctrl(vesk_native_later_t, wxWindow *parent, wxWindowID id,
                             const wxString &name)
    : vesk_embedded_window(vesk_native_later, parent, id, wxDefaultPosition, wxDefaultSize, 0,
                           name),
      view_id(id) {
  init_view();
}

void vesk_textctrl::init_view() {
  autoscroll_timer = gui_timer_create();
  autoscroll_timer->context = this;
  autoscroll_timer->callback = [](void *self, vesk_gui_timer *) {
    static_cast<vesk_textctrl *>(self)->autoscroll_tick();
  };
  flash_timer = gui_timer_create();
  flash_timer->context = this;
  flash_timer->callback = [](void *self, vesk_gui_timer *) {
    static_cast<vesk_textctrl *>(self)->flash_timer_tick();
  };
  store.set_client_width(std::max(GetClientSize().GetWidth(), 1));
  set_font(nullptr);
}

void vesk_textctrl::make_scroll_bar() {
  scroll_bar = new wxScrollBar(this, view_id, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL,
                               wxDefaultValidator, "scrollBar");
  // The bar holds the values the player sees before the pointer can reach it.
  scroll_bar->Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent &event) {
    event.Skip();
    bar_catch_up();
  });
#ifdef __WXGTK3__
  g_signal_connect(scroll_bar->GetHandle(), "size-allocate",
                   G_CALLBACK(+[](GtkWidget *, GdkRectangle *, gpointer self) {
                     static_cast<vesk_textctrl *>(self)->bar_laid_out = 1;
                   }),
                   this);
#endif
}

void vesk_textctrl::native_created() {
  make_scroll_bar();
  bar_position = -1;
  place_scroll_bar(GetClientSize());
  set_scrollbar_values(scroll_position, scroll_thumb, scroll_range);
}

vesk_textctrl::~vesk_textctrl() {
#ifdef __WXGTK3__
  if (scroll_bar) g_signal_handlers_disconnect_by_data(scroll_bar->GetHandle(), this);
#endif
  gui_timer_free(autoscroll_timer);
  gui_timer_free(flash_timer);
}

void vesk_textctrl::handle_url_click(const char *) {
  if (debug_level > 1) debug_printf("vesk_textctrl::handle_url_click() - no handler.\n");
}

void vesk_textctrl::handle_middle_mouse_click(wxMouseEvent &) {
  if (debug_level > 1) debug_printf("vesk_textctrl::handle_middle_mouse_click() - no handler.\n");
}

void vesk_textctrl::notify_scroll_lock_change() {
  if (debug_level > 1)
    debug_printf("vesk_textctrl::notify_scroll_lock_change() - state %d, no handler.\n",
                 following_end);
}

// --- Text and look ---

void vesk_textctrl::append_text(const char *text) {
  std::lock_guard<std::mutex> hold(mutex);
  store.append_text(text);
}

void vesk_textctrl::clear_text() {
  clear_selection();
  refresh();
  std::lock_guard<std::mutex> hold(mutex);
  store.clear_text();
}

void vesk_textctrl::rewrap_all() {
  clear_selection();
  refresh();
  std::lock_guard<std::mutex> hold(mutex);
  store.set_client_width(std::max(GetClientSize().GetWidth(), 1));
  store.rewrap_all();
}

void vesk_textctrl::set_colors(const vesk_rgb &text, const vesk_rgb &bg) {
  store.text_color = text;
  base_background = bg;
  // Only a new background changes pixels already drawn; a text colour applies to new text.
  if (bg != background) {
    background = bg;
    reset_row_widths();
  }
}

void vesk_textctrl::set_background_color(const vesk_rgb &bg) {
  background = bg;
  reset_row_widths();
}

void vesk_textctrl::reset_row_widths() { painter.invalidate(); }

void vesk_textctrl::measure_font() {
  int widths[256] = {};
  for (int c = 0; c < 128; c++) font->get_glyph_size(c, &widths[c], nullptr);
  // A byte from 128 up is drawn with the glyph of its low seven bits; wrapping, clicks and
  // the painter's erasing measure it as drawn.
  for (int c = 128; c < 256; c++) widths[c] = widths[c & 127];
  store.set_char_widths(widths);
  int h = 0;
  font->get_glyph_size('f', nullptr, &h);
  line_height = std::max(h - (font->compact ? 1 : 0), 1);
  atlas.reset();
  painter.invalidate();
}

void vesk_textctrl::set_font(vesk_font *new_font) {
  own_font = new_font;
  font = new_font ? new_font : &get_main_font();
  measure_font();
  rewrap_all();
  reset_row_widths();
  update_scrollbar();
  refresh();
}

void vesk_textctrl::main_font_changed() {
  if (own_font) return;
  font = &get_main_font();
  measure_font();
  rewrap_all();
  reset_row_widths();
  update_scrollbar();
}

void vesk_textctrl::colors_changed() {
  if (!own_colors) refresh();
}

void vesk_textctrl::set_word_wrap(int value) {
  store.set_word_wrap(value);
  rewrap_all();
  reset_row_widths();
  update_scrollbar();
  refresh();
}

void vesk_textctrl::get_char_size(int *width, int *height) const {
  if (width) {
    int w = 0;
    const int *cw = store.get_char_widths();
    for (int c = 32; c <= 126; c++) w = std::max(w, cw[c]);
    *width = w;
  }
  if (height) *height = line_height;
}

const vesk_textctrl_colors *vesk_textctrl::get_colors() const {
  return own_colors ? own_colors.get() : &get_textctrl_colors();
}

void vesk_textctrl::set_own_colors(const vesk_textctrl_colors &colors) {
  if (!own_colors) own_colors = std::make_unique<vesk_textctrl_colors>();
  *own_colors = colors;
}

void vesk_textctrl::clear_own_colors() { own_colors.reset(); }

int vesk_textctrl::visible_rows() const {
  return std::max(GetClientSize().GetHeight() / std::max(line_height, 1), 1);
}

wxSize vesk_textctrl::get_preferred_size() const {
  const vesk_textctrl_colors *c = get_colors();
  return wxSize(1000, (store.get_source_line_index() + 1) * line_height + 2 * c->inner_width +
                          2 * c->outer_width + (font && font->compact ? 1 : 0));
}

void vesk_textctrl::set_border_enabled(int value) {
  border_enabled = value;
  reset_row_widths();
}

void vesk_textctrl::set_border_only_when_locked(int value) {
  border_only_when_locked = value;
  reset_row_widths();
}

void vesk_textctrl::set_top_anchored(int value) {
  top_anchored = value;
  reset_row_widths();
}

// --- Geometry and painting ---

void vesk_textctrl::geometry_changed(bool size_changed) {
  // New pixels hold nothing of the last picture, even where they happen to lie where the old
  // ones did.
  if (size_changed) painter.invalidate();
  textctrl_geometry_changed();
}

void vesk_textctrl::textctrl_geometry_changed() {
  const wxSize size = GetClientSize();
  if (size.GetWidth() != wrap_width) {
    rewrap_all();
    wrap_width = size.GetWidth();
  }
  place_scroll_bar(size);
  if (!following_end) unlock_and_jump_to_end();
  update_scrollbar();
  reset_row_widths();
  refresh();
}

void vesk_textctrl::place_scroll_bar(const wxSize &size) {
  if (!scroll_bar) return;
  // A bar of another length may draw its thumb otherwise: it is given the values again.
  bar_position = -1;
  // A view smaller than the platform's smallest scroll bar cannot hold one: it shows none until
  // it is big enough. The bar is hidden before it could be given less than its least size (GTK
  // complains of a negative size when asked to squeeze it), and sized only while it fits.
  const int sw = std::max(scroll_bar->GetSize().GetWidth(), 1);
  const bool fits =
      size.GetWidth() >= sw && size.GetHeight() >= scroll_bar->GetBestSize().GetHeight();
  if (!scrollbar_shown || !fits) {
    scroll_bar->Show(false);
    return;
  }
  scroll_bar->SetSize(size.GetWidth() - sw, 0, sw, size.GetHeight());
  scroll_bar->Show(true);
}

vesk_text_paint_params vesk_textctrl::paint_params(int width, int height) const {
  vesk_text_paint_params p;
  p.width = width - get_scrollbar_width();
  p.height = height;
  const vesk_textctrl_colors *colors = get_colors();
  p.margin = text_margin(p.height);
  p.line_height = line_height;
  p.top_anchored = top_anchored;
  p.bottom_line = top_anchored ? page_top() : store.bottom_line;
  p.last_line = store.last_line;
  p.background = background;
  p.has_selection = selection_active;
  p.sel_start_line = sel_start_line;
  p.sel_start_offset = sel_start_offset;
  p.sel_end_line = sel_end_line;
  p.sel_end_offset = sel_end_offset;
  if (border_enabled && !(border_only_when_locked && !store.scroll_locked)) {
    const int locked = border_only_when_locked || store.scroll_locked;
    p.border_visible = 1;
    p.inner_width = colors->inner_width;
    p.outer_width = colors->outer_width;
    p.inner_color = locked ? colors->inner_locked_color : colors->inner_color;
    p.outer_color = locked ? colors->outer_locked_color : colors->outer_color;
  }
  return p;
}

int vesk_textctrl::paint_into(vesk_pixels &px, int allow_full) {
  const vesk_text_paint_params p = paint_params(px.width, px.height);
  if (!atlas) {
    atlas = std::make_unique<vesk_glyph_atlas>();
    atlas->build_from_font(*font);
  }
  const int partial = painter.paint(store, *atlas, p, px, allow_full);
  if (partial < 0) return partial;
  last_partial = partial;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  painter.last_damage(&x0, &y0, &x1, &y1);
  // A full repaint often draws what was there (a refresh, a new size): the screen is handed
  // only what differs. Rows painted because they changed are taken whole, and rows that only
  // moved are moved on the screen too.
  int dy = 0, move_x1 = 0, move_y0 = 0, move_y1 = 0;
  if (partial && painter.last_move(&dy, &move_x1, &move_y0, &move_y1)) {
    report_replaced(x0, y0, x1 - x0, move_y0 - y0);
    report_moved(0, move_y0, move_x1, move_y1 - move_y0, dy);
    report_replaced(x0, move_y1, x1 - x0, y1 - move_y1);
  } else if (partial) {
    report_replaced(x0, y0, x1 - x0, y1 - y0);
  } else {
    report_damage(x0, y0, x1 - x0, y1 - y0);
  }
  return partial;
}

void vesk_textctrl::render(vesk_bitmap &backing) {
  std::lock_guard<std::mutex> hold(mutex);
  backing_painted_whole = 0;
  vesk_pixel_access access(backing);
  if (!access.ok()) return;
  vesk_pixels px;
  px.data = access.base;
  px.stride = access.stride;
  px.width = access.width;
  px.height = access.height;
  backing_painted_whole = paint_into(px, 1) == 0;
}

namespace {

// The screen copy's own pixels opened for drawing (native-endian 0xAARRGGBB words); data is
// null when it has none. end_direct must follow.
vesk_pixels screen_copy_pixels(vesk_screen_copy &screen) {
  vesk_pixels px;
  px.data = screen.begin_direct(&px.stride);
  px.width = screen.width();
  px.height = screen.height();
  px.blue = 0;
  px.green = 1;
  px.red = 2;
  px.alpha = 3;
  return px;
}

}  // namespace

int vesk_textctrl::render_to_screen(vesk_screen_copy &screen, int fresh) {
  // The screen's words are 0xAARRGGBB: in memory blue, green, red, alpha on a little-endian
  // machine. A new look or a picture the painter did not leave there is drawn whole into the
  // backing and compared, so that the screen gets only what differs; a new surface holds
  // nothing to compare with, and is painted whole where it is (every pixel opaque).
  if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ || !draws_on_screen_copy()) return 0;
  std::lock_guard<std::mutex> hold(mutex);
  vesk_pixels px = screen_copy_pixels(screen);
  if (!px.data) return 0;
  if (fresh) painter.invalidate();
  const int painted = paint_into(px, fresh) >= 0;
  screen.end_direct(fresh && painted);
  return painted;
}

void vesk_textctrl::screen_copy_updated(vesk_screen_copy &screen) {
  // The backing was painted whole and compared in full, so the screen copy holds the
  // painter's picture: the next passes go on there.
  if (!backing_painted_whole || !draws_on_screen_copy()) return;
  vesk_pixels px = screen_copy_pixels(screen);
  screen.end_direct();
  if (!px.data) return;
  painter.adopt(px);
}

// --- Background flash ---

void vesk_textctrl::parse_colorflash(const char *text) {
  const int ticks = flashes.parse_colorflash(text);
  if (ticks <= 0) return;
  background = flashes.compute_flash_color(base_background);
  reset_row_widths();
  if (flash_timer->finished) gui_timer_start(flash_timer, ticks, kFlashPeriodMs);
}

void vesk_textctrl::flash_timer_tick() {
  if (flashes.empty()) {
    gui_timer_stop(flash_timer);
    return;
  }
  background = flashes.compute_flash_color(base_background);
  reset_row_widths();
  refresh();
}

// --- Scrolling ---

void vesk_textctrl::lock_scrollback() {
  if (following_end) enter_scroll_lock();
}

void vesk_textctrl::enter_scroll_lock() {
  if (!scroll_lock_disabled) {
    following_end = 0;
    store.scroll_locked = 1;
  }
  refresh();
  notify_scroll_lock_change();
}

void vesk_textctrl::unlock_scrollback() {
  if (!following_end) unlock_and_jump_to_end();
}

void vesk_textctrl::unlock_and_jump_to_end() {
  following_end = 1;
  store.scroll_locked = 0;
  scroll_to_end();
  refresh();
  notify_scroll_lock_change();
}

void vesk_textctrl::set_position(int n) {
  const int top = top_anchored ? store.last_line : store.last_line + visible_rows();
  store.bottom_line = std::clamp(n, 0, std::max(top, 0));
  refresh();
}

void vesk_textctrl::scroll_to_end() {
  set_position(store.last_line);
  update_scrollbar();
}

void vesk_textctrl::scroll_to_line(int n) {
  set_position(top_anchored ? n : n + visible_rows());
  update_scrollbar();
  refresh();
}

int vesk_textctrl::bar_looks_the_same(int position, int thumb, int range) const {
#ifdef __WXGTK3__
  // Following the end, the thumb stays at the bottom of the bar; once the range is so large
  // that the thumb has its least length, a larger range leaves it as it is. Only a bar that was
  // last given the end, with this page size, and only for a range that grew. The thumb's
  // length is read from the last layout, so a bar not yet laid out with its values (a slow
  // pass comes before the toolkit's next frame) tells nothing.
  if (!bar_laid_out || !following_end || bar_position < 0 || thumb != bar_thumb || range < bar_range ||
      position != range - thumb || bar_position != bar_range - bar_thumb)
    return 0;
  GtkRange *bar = GTK_RANGE(scroll_bar->GetHandle());
  if (!bar) return 0;
  GdkRectangle area{0, 0, 0, 0};
  gtk_range_get_range_rect(bar, &area);
  int start = 0, end = 0;
  gtk_range_get_slider_range(bar, &start, &end);
  // The whole bar stands for the trough: a thumb longer than its share of the bar is longer
  // than its share of the trough.
  const double share = static_cast<double>(area.height) * thumb / std::max(bar_range, 1);
  return area.height > 0 && end - start > share + 2;
#else
  (void)position;
  (void)thumb;
  (void)range;
  return 0;
#endif
}

void vesk_textctrl::bar_catch_up() {
  if (bar_waits_for_frame) update_scrollbar();
  if (!bar_behind) return;
  bar_behind = 0;
  bar_position = -1;
  set_scrollbar_values(scroll_position, scroll_thumb, scroll_range);
}

int vesk_textctrl::get_scroll_position() const {
  // Where the platform's scroll bar would put the thumb: within the range less the thumb.
  if (!scroll_bar || bar_behind)
    return std::clamp(scroll_position, 0, std::max(scroll_range - scroll_thumb, 0));
  return scroll_bar->GetThumbPosition();
}

void vesk_textctrl::scroll_lines(int n) {
  const int rows = visible_rows();
  // A page scrolls from the line at its top, and its end is the last full page.
  const int from = top_anchored ? page_top() : store.bottom_line;
  const int end = top_anchored ? last_page_top() : store.last_line;
  const int target = std::max(from + n, top_anchored ? 0 : rows - 1);
  if (target < end) {
    if (following_end) enter_scroll_lock();
    set_position(target);
  } else {
    if (!following_end) unlock_and_jump_to_end();
    set_position(store.last_line);
  }
  update_scrollbar();
}

void vesk_textctrl::scroll_up(int n) {
  const int half = std::max(visible_rows(), 1) / 2;
  scroll_lines(-std::max(std::min(n, half), 1));
}

void vesk_textctrl::scroll_down(int n) {
  const int half = std::max(visible_rows(), 1) / 2;
  scroll_lines(std::max(std::min(n, half), 1));
}

void vesk_textctrl::page_up() {
  const int rows = visible_rows();
  scroll_lines(rows < 2 ? -1 : -(rows / 2));
}

void vesk_textctrl::page_down() {
  const int rows = visible_rows();
  scroll_lines(rows < 2 ? 1 : rows / 2);
}

void vesk_textctrl::show_scrollbar(int flag) {
  if ((flag != 0) == (scrollbar_shown != 0)) return;
  scrollbar_shown = flag;
  textctrl_geometry_changed();
}

int vesk_textctrl::get_scrollbar_width() const {
  return scrollbar_shown && scroll_bar && scroll_bar->IsShown() ? scroll_bar->GetSize().GetWidth()
                                                                 : 0;
}

void vesk_textctrl::set_scrollbar_values(int position, int thumb, int range) {
  scroll_position = position;
  scroll_thumb = thumb;
  scroll_range = range;
  if (!scroll_bar) return;
  // Text streaming in asks for this once a pass; each change costs the platform a layout and
  // a redraw of the bar. Values it already shows, with the thumb where it was put (not moved
  // by the player since), are not given again.
  if (bar_position == position && bar_thumb == thumb && bar_range == range &&
      scroll_bar->GetThumbPosition() == bar_thumb_at)
    return;
  if (bar_looks_the_same(position, thumb, range)) {
    bar_behind = 1;
    return;
  }
  bar_behind = 0;
  bar_laid_out = 0;
  scroll_bar->SetScrollbar(position, thumb, range, thumb, true);
  bar_position = position;
  bar_thumb = thumb;
  bar_range = range;
  bar_thumb_at = scroll_bar->GetThumbPosition();
}

void vesk_textctrl::refresh_text_paced() {
  // The bar is a platform widget: each new set of values costs a layout and a redraw of the
  // whole bar (a tall one on a large window), so it follows the frames rather than the text. A
  // view not on the screen has no frames to follow (it is painted when it shows).
  if (IsShownOnScreen())
    bar_waits_for_frame = 1;
  else
    update_scrollbar();
  refresh_paced();
}

void vesk_textctrl::frame_starting() {
  if (bar_waits_for_frame) update_scrollbar();
}

void vesk_textctrl::update_scrollbar() {
  bar_waits_for_frame = 0;
  const int thumb = std::max(visible_rows(), 1);
  if (top_anchored)
    set_scrollbar_values(page_top(), thumb, last_page_top() + thumb);
  else
    set_scrollbar_values(store.bottom_line - thumb, thumb, store.last_line);
}

void vesk_textctrl::scroll_handler(wxScrollEvent &) {
  const int p = scroll_bar->GetThumbPosition();
  const int rows = visible_rows();
  if (top_anchored) {
    // The thumb is the line at the top; the last page is the end.
    if (p < last_page_top()) {
      set_position(p);
      if (following_end) enter_scroll_lock();
      return;
    }
    set_position(store.last_line);
  } else if (store.last_line > rows) {
    set_position(p + rows);
    if (store.bottom_line < store.last_line) {
      if (following_end) enter_scroll_lock();
      return;
    }
  } else {
    store.bottom_line = p;
  }
  if (!following_end) unlock_and_jump_to_end();
}

// --- Selection, mouse and links ---

void vesk_textctrl::get_selection(int *sl, int *so, int *el, int *eo) const {
  if (sl) *sl = sel_start_line;
  if (so) *so = sel_start_offset;
  if (el) *el = sel_end_line;
  if (eo) *eo = sel_end_offset;
}

void vesk_textctrl::clear_selection() {
  selection_active = 0;
  sel_start_line = sel_start_offset = sel_end_line = sel_end_offset = 0;
  anchor_line = anchor_offset = drag_line = drag_offset = 0;
  refresh();
}

void vesk_textctrl::order_selection() {
  const bool anchor_after = anchor_line > drag_line ||
                            (anchor_line == drag_line && anchor_offset > drag_offset);
  if (anchor_after) {
    sel_start_line = drag_line;
    sel_start_offset = drag_offset;
    sel_end_line = anchor_line;
    sel_end_offset = anchor_offset;
  } else {
    sel_start_line = anchor_line;
    sel_start_offset = anchor_offset;
    sel_end_line = drag_line;
    sel_end_offset = drag_offset;
  }
  copy_selection_to_clipboard();
  refresh();
}

void vesk_textctrl::copy_selection_to_clipboard() {
  std::string text;
  if (!store.copy_range(sel_start_line, sel_start_offset, sel_end_line, sel_end_offset, text))
    return;
  set_clipboard_data(wxString(text.c_str(), wxConvISO8859_1));
}

void vesk_textctrl::translate_xy_to_line_and_offset(int x, int y, int *line, int *offset) const {
  const int h = GetClientSize().GetHeight();
  const int d = std::max(line_height, 1);
  // The rows as render draws them: inside the border bands, the bottom row one pixel up.
  const int m = text_margin(h);
  int n = top_anchored ? page_top() + floor_div(y - m, d)
                       : store.bottom_line + floor_div(y - (h - d - 1 - m), d);
  n = std::clamp(n, 0, store.last_line);
  const vesk_textctrl_render_line *l = store.get_line(n);
  if (!l) {
    if (n != 0 && debug_level > 1)
      debug_printf("Error in vesk_textctrl::translate_xy_to_line_and_offset(), null line %d\n", n);
    *line = store.last_line;
    *offset = 0;
    return;
  }
  *line = n;
  *offset = store.offset_at_x(n, x - m);
}

int vesk_textctrl::last_page_top() const {
  int end = store.last_line;
  // The open last line is empty until text arrives: a page that ends with a line feed fits
  // as many rows as it has lines.
  const vesk_textctrl_render_line *open = store.get_line(end);
  if (end > 0 && open && open->length == 0) end--;
  const int h = GetClientSize().GetHeight();
  const int rows = std::max((h - 2 * text_margin(h)) / std::max(line_height, 1), 1);
  return std::max(end - rows + 1, 0);
}

int vesk_textctrl::page_top() const { return std::clamp(store.bottom_line, 0, last_page_top()); }

int vesk_textctrl::text_margin(int height) const {
  if (!border_enabled) return 0;
  const vesk_textctrl_colors *colors = get_colors();
  return std::min(std::max(colors->inner_width + colors->outer_width, 0), height / 2);
}

int vesk_textctrl::url_clicked_on(int line, int offset) {
  if (!store.get_line(line)) {
    if (line != 0 && debug_level > 1) debug_printf("Error in url_clicked_on(), null line %d.\n", line);
    return 0;
  }
  std::string text;
  store.line_text(line, text, kLinkLineBytes);
  vesk_string_buffer url(kLinkLineBytes);
  int first = 0;
  int last = 0;
  if (!find_url_at_position(url, text.c_str(), offset, &first, &last)) return 0;
  handle_url_click(url.data());
  anchor_line = drag_line = sel_start_line = sel_end_line = line;
  anchor_offset = sel_start_offset = first;
  drag_offset = sel_end_offset = last;
  selection_active = 1;
  copy_selection_to_clipboard();
  refresh();
  link_click_pending = 1;
  return 1;
}

void vesk_textctrl::mouse_handler(wxMouseEvent &event) {
  autoscroll_step = 0;
  const bool any_down = event.ButtonDown() || event.ButtonDClick() || event.LeftIsDown() ||
                        event.MiddleIsDown() || event.RightIsDown() || event.Aux1IsDown() ||
                        event.Aux2IsDown();
  const bool wheel = event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelRotation() != 0;
  if (any_down || wheel) {
    if (link_click_pending) {
      if (event.LeftUp()) link_click_pending = 0;
      return;
    }
    if (wheel) {
      if (event.GetWheelRotation() > 0)
        scroll_up(3);
      else
        scroll_down(3);
      return;
    }
  } else {
    if (!event.LeftUp()) return;
    if (link_click_pending) {
      link_click_pending = 0;
      return;
    }
  }
  if (event.RightDown()) {
    if (debug_level > 1) debug_printf("mouse right button down\n");
    if (!following_end) unlock_and_jump_to_end();
    return;
  }
  if (event.MiddleDown() || event.MiddleDClick()) {
    handle_middle_mouse_click(event);
    return;
  }
  if (!(event.LeftIsDown() || event.LeftDown() || event.LeftDClick() || event.LeftUp())) return;
  int x = event.GetX();
  int y = event.GetY();
  if (x < 0) {
    x = GetClientSize().GetWidth() - 1;
    y -= line_height;
  }
  int line = 0;
  int offset = 0;
  translate_xy_to_line_and_offset(x, y, &line, &offset);
  const int ch = std::max(GetClientSize().GetHeight(), 1);
  if (event.LeftDown() || event.LeftDClick()) {
    if (url_hotlinking && url_clicked_on(line, offset)) return;
    anchor_line = drag_line = line;
    anchor_offset = drag_offset = offset;
    selection_active = 0;
    if (!selecting) {
      selecting = 1;
      if (!HasCapture()) CaptureMouse();
    }
    refresh();
  } else if (event.Dragging()) {
    drag_line = line;
    drag_offset = offset;
    if (event.GetY() < 0) {
      autoscroll_step = (line_height * event.GetY() * 2) / ch;
      if (autoscroll_timer->finished) gui_timer_start_forever(autoscroll_timer, kAutoscrollPeriodMs);
      translate_xy_to_line_and_offset(0, 0, &drag_line, &drag_offset);
    } else if (event.GetY() > ch) {
      autoscroll_step = ((event.GetY() - ch) * line_height * 2) / ch;
      if (autoscroll_timer->finished) gui_timer_start_forever(autoscroll_timer, kAutoscrollPeriodMs);
      translate_xy_to_line_and_offset(0, 2 * ch, &drag_line, &drag_offset);
    } else if ((drag_line != anchor_line || drag_offset != anchor_offset) && following_end) {
      enter_scroll_lock();
    }
  } else if (event.LeftUp() && selecting) {
    selecting = 0;
    drag_line = line;
    drag_offset = offset;
    if (HasCapture()) ReleaseMouse();
  }
  if (anchor_line != drag_line || anchor_offset != drag_offset) {
    selection_active = 1;
    order_selection();
  } else if (selection_active) {
    order_selection();
  }
}

void vesk_textctrl::autoscroll_tick() {
  if (autoscroll_step == 0) {
    gui_timer_stop(autoscroll_timer);
    return;
  }
  const int ch = std::max(GetClientSize().GetHeight(), 1);
  if (autoscroll_step < 0) {
    scroll_up(-autoscroll_step);
    translate_xy_to_line_and_offset(0, 0, &drag_line, &drag_offset);
  } else {
    scroll_down(autoscroll_step);
    translate_xy_to_line_and_offset(0, 4 * ch, &drag_line, &drag_offset);
  }
  order_selection();
  refresh();
}

void vesk_textctrl::mouse_capture_lost_handler(wxMouseCaptureLostEvent &) {
  if (debug_level > 1) debug_printf("vesk_textctrl::mouse_capture_lost_handler()\n");
  if (selection_active) order_selection();
  selecting = 0;
  selection_active = 0;
}
