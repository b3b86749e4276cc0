// The logic of the ANSI display, apart from any window: two markup parsers (ANSI escape
// sequences for the game's text, tilde codes for the chat channels), the colour state they
// drive, and the record of everything received as runs of one colour (the render list) that
// the log export writes out and a resume replays.
//
// The parsers keep only their small state (ansi_state, csi_state, csi_value) between calls, so
// a sequence split across calls at any position behaves like one call. Printable output goes
// to the view in pieces of at most 1024 characters through the vesk_ansi_view interface, which
// the window (or a test, fuzz target or benchmark) implements.
//
// Threads: GUI thread only. line_hook_guard is program-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_arena.h"
#include "foundation/large_array.h"
#include "foundation/named_colours.h"

// What the interpreter needs of the text view it writes into.
class vesk_ansi_view {
 public:
  virtual ~vesk_ansi_view() = default;
  virtual void view_append_text(const char *text) = 0;
  // New text colour and the background of the whole view.
  virtual void view_set_colors(const vesk_rgb &text, const vesk_rgb &background) = 0;
  virtual void view_clear_text() = 0;
  virtual int view_visible_rows() = 0;
  virtual void view_scroll_to_end() = 0;
  // 1 when view_line_hook should be fed complete lines.
  virtual int view_has_line_hook() { return 0; }
  virtual void view_line_hook(const char *line) {}
};

// One run of same-coloured text as received.
struct vesk_render_list {
  const char *text;  // length bytes, kept by the interpreter until clear_all
  int length;
  vesk_rgb color;
  uint8_t attributes;
  uint8_t color_code;
};
// Everything received; kept as long as the display, so it grows into large blocks.
using vesk_render_records = vesk_large_array<vesk_render_list>;

// 1 while a line is being handed to any display's line hook: text added meanwhile still
// reaches views and render lists but no line hook.
extern int line_hook_guard;

class vesk_ansi_interpreter {
 public:
  // Runs longer than this are recorded as several entries of the same colour.
  static constexpr int RUN_CAPACITY = 5999;
  // The longest line handed to a line hook (longer lines are cut).
  static constexpr int LINE_CAPACITY = 5999;
  // Printable output is handed to the view in pieces of at most this many characters.
  static constexpr int PIECE_CAPACITY = 1024;

  // Attribute values (one at a time).
  static constexpr int ATTR_NORMAL = 0;
  static constexpr int ATTR_BLINK = 2;
  static constexpr int ATTR_BRIGHT = 4;
  static constexpr int ATTR_DIM = 8;
  static constexpr int ATTR_REVERSE = 16;

  explicit vesk_ansi_interpreter(vesk_ansi_view *view);
  vesk_ansi_interpreter(const vesk_ansi_interpreter &) = delete;
  vesk_ansi_interpreter &operator=(const vesk_ansi_interpreter &) = delete;

  // length bytes of each markup (nothing for 0 or a null text); both set new_text.
  void display_ansi_text(const char *text, int length);
  void display_tilde_text(const char *text, int length);
  // Already filtered text in the current colour: recorded, shown unless suspended, fed to the
  // line hook unless line_hook_guard is set. Null does nothing.
  void add_text(const char *text);
  // Straight into the view: no markup, no record, no line hook.
  void append_plain_text(const char *text);
  // Into the current run only.
  void record_only(const char *text);

  // Plain white, applied to the view even when it was plain white already.
  void reset_colors();
  // Two m-codes in a row, e.g. (1, 0x33) bright yellow, (0, 0x37) plain white.
  void apply_ansi_codes(int a, int b);
  void process_ansi_m_code(int value);
  void process_color_state_change();
  void force_color_reapply();
  // Sets the colour state directly (colour 0x00RRGGBB); apply_to_view 0 leaves the view alone.
  void set_color_state(uint32_t color, int color_code, int attributes, int apply_to_view);

  // Hands a partial line (no newline yet) to the line hook.
  void flush_line_hook();
  int has_pending_line() const { return !line_buffer.empty(); }

  void suspend_updates();
  void resume_updates();
  int is_suspended() const { return suspended; }
  // Drops the record; the view too unless suspended (then the resume rebuilds it).
  void clear_all();

  // Ends the current run as a record entry (nothing for an empty run).
  void render_flush();
  const vesk_render_records &get_render_list() const { return render_list; }
  // The run not yet flushed.
  const std::string &get_run_text() const { return run_buffer; }

  int get_attributes() const { return attributes; }
  int get_color_code() const { return color_code; }
  uint32_t get_current_color() const { return current_color; }

  // Set by the parsers; the owner clears it before handing text over and tests it after.
  int new_text = 0;

 private:
  void record_text(const char *text, int length);
  void feed_line_hook(const char *text);
  void apply_view_colors(uint32_t color, int attrs);
  void process_nonbracket_ansi_code(int byte);
  void hand_over(char *piece, int &n);

  vesk_ansi_view *view;
  std::string line_buffer;
  int ansi_state = 1;
  int csi_state = 0;
  int csi_value = 0;
  int attributes = 0;
  int applied_attributes = -1;
  int color_code = 0;
  int applied_color_code = -1;
  int suspended = 0;
  // Entries before this index were shown before the suspension; -1 none pending.
  long resume_point = -1;
  vesk_render_records render_list;
  vesk_byte_arena render_text;
  std::string run_buffer;
  int run_attributes = 0;
  int run_color_code = 0;
  int current_attributes = 0;
  int current_color_code = 0;
  uint32_t run_color = 0;
  uint32_t current_color = 0;
};

// The colour as a vesk_rgb.
inline vesk_rgb vesk_rgb_from_u32(uint32_t c) {
  return vesk_rgb((c >> 16) & 255, (c >> 8) & 255, c & 255);
}
