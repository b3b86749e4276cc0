// The scrollback text view: a base panel that shows a vesk_text_store bottom-anchored (the
// newest line at the bottom edge; top-anchored for popup pages), with a scroll bar, scroll lock
// (the view stops following new text while the player reads back), mouse selection copied to
// the primary selection, clickable links, a two-band border whose colours show the lock, and a
// background colour flash.
//
// Painting draws only what changed while the view follows new text (see vesk_text_painter).
//
// Threads: GUI thread only. The mutex guards the store during append, re-wrap, clear and
// paint, as the store may one day be fed from elsewhere.
#pragma once

#include <wx/scrolbar.h>

#include <memory>
#include <mutex>

#include "toolkit/color_flash.h"
#include "toolkit/embedded_window.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/text_painter.h"
#include "toolkit/text_store.h"

struct vesk_gui_timer;
class vesk_font;
struct vesk_textctrl_colors;

// Program-wide: 0 makes every click a selection click, never a link click.
extern int url_hotlinking;
void set_url_hotlinking(int value);

class vesk_textctrl : public vesk_embedded_window {
 public:
  vesk_textctrl(wxWindow *parent, wxWindowID id, const wxString &name,
                const wxPoint &position = wxDefaultPosition, const wxSize &size = wxDefaultSize,
                long style = 0);
  // Hidden, and without the platform's windows (the view's and its scroll bar) until the first
  // Show(true) (see vesk_embedded_window). Text, scrolling and selection work as usual before.
  vesk_textctrl(vesk_native_later_t, wxWindow *parent, wxWindowID id, const wxString &name);
  ~vesk_textctrl() override;

  // Hooks for the owner.
  virtual void handle_url_click(const char *url);
  virtual void handle_middle_mouse_click(wxMouseEvent &event);
  // following_end changed, or a request to lock was made.
  virtual void notify_scroll_lock_change();

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &backing) override;
  // While the view only gains text or scrolls, the painter goes on in the screen copy itself;
  // a new screen copy is painted whole in place.
  int render_to_screen(vesk_screen_copy &screen, int fresh) override;
  void screen_copy_updated(vesk_screen_copy &screen) override;
  // The scroll bar takes the values that waited for the frame.
  void frame_starting() override;
  int frame_work_waiting() const override { return bar_waits_for_frame; }
  void main_font_changed() override;
  void colors_changed() override;

  // --- Text and look ---
  // A NUL-terminated text in the current text colour; no repaint.
  void append_text(const char *text);
  void clear_text();
  // Text colour for new text and the background of the whole view; no repaint.
  void set_colors(const vesk_rgb &text, const vesk_rgb &background);
  void set_background_color(const vesk_rgb &background);
  // The view's own font, or null to follow the global main font.
  void set_font(vesk_font *font);
  void set_word_wrap(int value);
  // Widest printable character and the line height (each written when not null).
  void get_char_size(int *width, int *height) const;
  const vesk_textctrl_colors *get_colors() const;
  void set_own_colors(const vesk_textctrl_colors &colors);
  void clear_own_colors();
  // Client height over the line height, at least 1.
  int visible_rows() const;
  wxSize get_preferred_size() const;
  int text_width(const char *text) const { return store.text_width(text); }
  void set_border_enabled(int value);
  void set_border_only_when_locked(int value);
  void set_top_anchored(int value);
  // Background colour flash: "start target duration [target duration]...".
  void parse_colorflash(const char *text);
  vesk_rgb get_background() const { return background; }
  vesk_rgb get_base_background() const { return base_background; }

  // --- Scrolling ---
  void lock_scrollback();
  void enter_scroll_lock();
  void unlock_scrollback();
  void unlock_and_jump_to_end();
  void set_scroll_lock_disabled(int value) { scroll_lock_disabled = value; }
  int is_following_end() const { return following_end; }
  int is_scroll_locked() const { return store.scroll_locked; }
  void set_position(int n);
  void scroll_to_end();
  void scroll_to_line(int n);
  int get_scroll_position() const;
  void scroll_lines(int n);
  void scroll_up(int n);
  void scroll_down(int n);
  void page_up();
  void page_down();
  void show_scrollbar(int flag);
  int is_scrollbar_shown() const { return scrollbar_shown; }
  int get_scrollbar_width() const;
  void update_scrollbar();
  // Text arrived at its own rate: the view and its scroll bar show it at the view's pace (see
  // vesk_embedded_window::refresh_paced).
  void refresh_text_paced();

  // --- Selection and links ---
  int has_selection() const { return selection_active; }
  void clear_selection();
  void order_selection();
  void copy_selection_to_clipboard();
  // The line and byte offset under a point of the view, as the text is drawn there.
  void translate_xy_to_line_and_offset(int x, int y, int *line, int *offset) const;
  int url_clicked_on(int line, int offset);

  // --- State, for owners and tests ---
  int get_bottom_line() const { return store.bottom_line; }
  int get_last_line() const { return store.last_line; }
  int get_line_height() const { return line_height; }
  const vesk_text_store &get_store() const { return store; }
  // The selection as (start line, start offset, end line, end offset).
  void get_selection(int *sl, int *so, int *el, int *eo) const;
  // Forces every paint to be a full repaint (for comparing the two ways in tests).
  void set_always_full_paint(int value) { painter.set_always_full(value); }
  int last_paint_was_partial() const { return last_partial; }

 protected:
  void native_created() override;
  // 0 for a subclass whose render draws more than the text into the backing: it is never
  // painted in the screen copy directly.
  virtual int draws_on_screen_copy() const { return 1; }
  // A render into a backing the painter has not drawn into is a full repaint, which writes
  // every pixel.
  int fills_new_backing() const override { return 1; }
  void reset_row_widths();
  void measure_font();
  void rewrap_all();
  void flash_timer_tick();
  void autoscroll_tick();

  vesk_text_store store;
  std::mutex mutex;
  vesk_rgb background = vesk_color_black;
  vesk_rgb base_background = vesk_color_black;
  int border_enabled = 0;
  int border_only_when_locked = 0;
  int top_anchored = 0;

 private:
  // The timers, the wrap width and the font; both constructors end here.
  void init_view();
  void textctrl_geometry_changed();
  void make_scroll_bar();
  // Places and shows the scroll bar for a view of that size (nothing before it exists).
  void place_scroll_bar(const wxSize &size);
  // Pixels of border bands around the text (0 without a border), at most half the height.
  int text_margin(int height) const;
  // Top-anchored: the first line of the last full page (0 while all the text fits), and the
  // line drawn at the top. bottom_line follows the newest line as in the bottom-anchored view,
  // so a page drawn from there down would show only its open last line.
  int last_page_top() const;
  int page_top() const;
  vesk_text_paint_params paint_params(int width, int height) const;
  // Paints into px and reports what changed; the painter's result (-1: nothing painted, as a
  // full repaint was needed and not allowed).
  int paint_into(vesk_pixels &px, int allow_full);
  void mouse_handler(wxMouseEvent &event);
  void mouse_capture_lost_handler(wxMouseCaptureLostEvent &event);
  void scroll_handler(wxScrollEvent &event);
  void set_scrollbar_values(int position, int thumb, int range);
  // 1 when the platform's bar, given these values, would draw exactly what it shows now.
  int bar_looks_the_same(int position, int thumb, int range) const;
  // Gives the bar the values it was spared (before the player can touch it).
  void bar_catch_up();

  std::unique_ptr<vesk_textctrl_colors> own_colors;
  wxWindowID view_id;  // as asked at construction, for the scroll bar
  // Null until the view has its platform window; the values set meanwhile are kept below.
  wxScrollBar *scroll_bar = nullptr;
  int scroll_position = 0, scroll_thumb = 1, scroll_range = 0;
  // What the platform's bar was last given, and its thumb position right after (-1: nothing).
  int bar_position = -1, bar_thumb = 0, bar_range = 0, bar_thumb_at = 0;
  int bar_behind = 0;  // the bar was spared values that would not change how it looks
  int bar_waits_for_frame = 0;  // text came at its pace: the bar follows with the frame
  // The platform has laid the bar out since it was last given values: only then does its
  // thumb show them.
  int bar_laid_out = 0;
  vesk_gui_timer *autoscroll_timer = nullptr;
  vesk_gui_timer *flash_timer = nullptr;
  vesk_color_flash_list flashes;
  int scrollbar_shown = 1;
  int autoscroll_step = 0;
  int following_end = 1;
  int scroll_lock_disabled = 0;
  int link_click_pending = 0;
  int selecting = 0;
  int selection_active = 0;
  int sel_start_line = 0, sel_start_offset = 0, sel_end_line = 0, sel_end_offset = 0;
  int anchor_line = 0, anchor_offset = 0, drag_line = 0, drag_offset = 0;
  int line_height = 1;
  int wrap_width = -1;
  vesk_font *own_font = nullptr;
  vesk_font *font = nullptr;
  // The font's glyphs, built by the first render after the font was set.
  std::unique_ptr<vesk_glyph_atlas> atlas;
  vesk_text_painter painter;
  int last_partial = 0;
  int backing_painted_whole = 0;  // the last render into a backing painted every pixel

  wxDECLARE_EVENT_TABLE();
};
