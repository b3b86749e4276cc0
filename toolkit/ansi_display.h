// The text view that the client writes the game's text into: ANSI escape sequences (game text)
// or tilde codes (chat channels) become text colours, everything received is also kept as a
// list of same-coloured runs for the log export and for replay after a suspension, and complete
// lines are offered to line_hook. The logic lives in vesk_ansi_interpreter; this class joins it
// to the view.
//
// Threads: GUI thread only.
#pragma once

#include <cstdio>

#include "toolkit/ansi_interpreter.h"
#include "toolkit/textctrl.h"

class vesk_ansi_display : public vesk_textctrl, private vesk_ansi_view {
  // First member, so that it exists before new_text refers into it.
  vesk_ansi_interpreter ansi;

 public:
  // Set by the parsers; the owner clears it before handing received text over and tests it
  // afterwards to decide whether to repaint.
  int &new_text;

  vesk_ansi_display(wxWindow *parent, wxWindowID id, const wxString &name,
                    const wxPoint &position = wxDefaultPosition,
                    const wxSize &size = wxDefaultSize);
  // Hidden, its platform windows made on the first Show(true) (see vesk_textctrl).
  vesk_ansi_display(vesk_native_later_t, wxWindow *parent, wxWindowID id, const wxString &name);

  // Every complete line added to the display, without its newline. Not called unless
  // overridden (see has_line_hook).
  virtual void line_hook(const char *line) {}
  // An owner that overrides line_hook returns 1 here.
  virtual int has_line_hook() { return 0; }

  // length bytes of marked-up text; both set new_text.
  void display_ansi_text(const char *text, int length) { ansi.display_ansi_text(text, length); }
  void display_tilde_text(const char *text, int length) { ansi.display_tilde_text(text, length); }
  void display_ansi_string(const char *text);
  void display_tilde_string(const char *text);
  // Already filtered text in the current colour (the client's own messages).
  void add_text(const char *text) { ansi.add_text(text); }
  void append_plain_text(const char *text) { ansi.append_plain_text(text); }
  void record_only(const char *text) { ansi.record_only(text); }
  void reset_colors() { ansi.reset_colors(); }
  // E.g. (1, 0x33) bright yellow and (0, 0x37) plain white around the client's own messages.
  void apply_ansi_codes(int a, int b) { ansi.apply_ansi_codes(a, b); }
  void force_color_reapply() { ansi.force_color_reapply(); }
  // The view's colours only (0x00RRGGBB; attributes 16 greys the background).
  void apply_rgb_with_attributes(uint32_t color, int attributes);
  void set_font(vesk_font *font);
  // refresh and update_scrollbar.
  void refresh_display();
  // The same for text that streams in: the view and its scroll bar are brought up to date when
  // the view's pace allows (see vesk_embedded_window::refresh_paced).
  void refresh_display_paced();
  void repaint() { refresh(); }
  void flush_line_hook() { ansi.flush_line_hook(); }
  int has_pending_line() const { return ansi.has_pending_line(); }
  void suspend_updates() { ansi.suspend_updates(); }
  void resume_updates() { ansi.resume_updates(); }
  int is_suspended() const { return ansi.is_suspended(); }
  void clear_all() { ansi.clear_all(); }
  // The caller opens and closes the file.
  void write_html_log(FILE *file);
  void write_text_log(FILE *file);
  // Debug aid: 20000 lines of random words in random colours straight into the view.
  void stress_test();

  vesk_ansi_interpreter &get_interpreter() { return ansi; }

 private:
  void view_append_text(const char *text) override { append_text(text); }
  void view_set_colors(const vesk_rgb &text, const vesk_rgb &bg) override { set_colors(text, bg); }
  void view_clear_text() override { clear_text(); }
  int view_visible_rows() override { return visible_rows(); }
  void view_scroll_to_end() override { scroll_to_end(); }
  int view_has_line_hook() override { return has_line_hook(); }
  void view_line_hook(const char *line) override { line_hook(line); }
};
