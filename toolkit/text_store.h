// The line store behind every scrollback text view: the text as appended (source lines, never
// cut by wrapping) and the display lines laid out from it at the current width (render lines).
// It knows nothing of windows or pixels beyond a 256-entry table of character widths, so the
// whole of appending, wrapping and re-wrapping runs and is tested without a display.
//
// Text bytes live in an append-only arena owned by the store; source chunks own a copy there,
// and render chunks point into the bytes of their source chunk (a wrap only splits a chunk's
// view of those bytes). Chunk records come from the program-wide pool
// "class vesk_textctrl_chunk". Everything is released by clear_text and the destructor. The
// store only grows, so its memory comes in large blocks (huge pages once it is big).
//
// Threads: one thread at a time; the window that owns a store serialises access with its
// mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_arena.h"
#include "foundation/large_array.h"
#include "foundation/named_colours.h"

// One coloured piece of text. text points at length bytes (no NUL inside them).
struct vesk_textctrl_chunk {
  const char *text;
  vesk_textctrl_chunk *next;
  vesk_rgb color;
  int width;   // pixels, the sum of the character widths of the bytes (display chunks only)
  int length;  // bytes
};

// One display line.
struct vesk_textctrl_render_line {
  vesk_textctrl_chunk *first = nullptr;
  vesk_textctrl_chunk *last = nullptr;
  int width = 0;         // pixels, all chunks
  int length = 0;        // bytes, all chunks
  int hard_newline = 0;  // 1 when ended by a line feed of the text
};

class vesk_text_store {
 public:
  // Bytes gathered by one append before they become a chunk.
  static constexpr int COLLECT_CAPACITY = 5999;

  vesk_text_store();
  ~vesk_text_store();
  vesk_text_store(const vesk_text_store &) = delete;
  vesk_text_store &operator=(const vesk_text_store &) = delete;

  // Appends a NUL-terminated text in text_color: TAB to the next multiple of 8 columns, LF a
  // line break, CR ends the source line but continues the display line. Leading line feeds
  // of the first text after construction or clear are dropped. Null appends nothing.
  void append_text(const char *text);
  // Drops all text; colours, scroll lock and widths stay.
  void clear_text();
  // Lays every source line out again at the current width and wrap switch; bottom_line
  // follows the end unless scroll_locked.
  void rewrap_all();

  // Widths of the byte values (0 for codes without a glyph). Does not re-wrap.
  void set_char_widths(const int widths[256]);
  const int *get_char_widths() const { return char_widths; }
  // The width at which lines break. Does not re-wrap.
  void set_client_width(int width) { client_width = width; }
  int get_client_width() const { return client_width; }
  void set_word_wrap(int value) { word_wrap = value; }
  int get_word_wrap() const { return word_wrap; }

  // Display lines 0..last_line exist; null outside that range.
  const vesk_textctrl_render_line *get_line(int index) const {
    if (index < 0 || index >= static_cast<int>(lines.size())) return nullptr;
    return &lines[index];
  }
  int line_count() const { return static_cast<int>(lines.size()); }
  // The line's bytes joined (at most max_bytes), appended to out.
  void line_text(int index, std::string &out, int max_bytes = 1 << 30) const;
  // Byte offset under x pixels from the line's left edge: the first byte whose right edge
  // reaches max(x, 0); the line's length when x lies beyond its text; 0 for an empty line.
  int offset_at_x(int index, int x) const;
  // Appends the text from (start_line, start_offset) to (end_line, end_offset), both ends
  // included; a line feed after each line before the end line that ended with one. 0 when a
  // line in the range is missing (nothing appended).
  int copy_range(int start_line, int start_offset, int end_line, int end_offset,
                 std::string &out) const;
  // Source lines so far (the current one counts once it has a chunk).
  int source_line_count() const { return static_cast<int>(sources.size()); }
  int get_source_line_index() const { return source_line_index; }
  // Sum of the widths of the text's bytes.
  int text_width(const char *text) const;

  // Bytes of text kept, chunks in use (for checks and benchmarks).
  int64_t arena_bytes() const;
  int64_t chunks_in_use() const { return live_chunks; }

  // Layout state, read and moved by the view.
  int bottom_line = 0;    // display line drawn at the bottom (scroll position)
  int last_line = 0;      // display line that receives the next chunk
  int scroll_locked = 0;  // when set, new lines do not move bottom_line
  vesk_rgb text_color = vesk_color_white;
  // Counts every change of existing display lines (re-wrap, clear): a painter that remembers
  // it knows whether lines it drew may have changed under it. Appending never changes it.
  uint64_t layout_generation = 0;

 private:
  struct source_line {
    vesk_textctrl_chunk *first = nullptr;
    vesk_textctrl_chunk *last = nullptr;
  };

  void add_source_chunk(const char *bytes, int length);
  void layout_chunk(const vesk_textctrl_chunk *chunk);
  void add_render_chunk(const char *bytes, int length, vesk_rgb color);
  void break_and_advance_line(int index);
  int find_break_point(const vesk_textctrl_render_line &line, vesk_textctrl_chunk **chunk,
                       int *offset) const;
  vesk_textctrl_render_line &get_render_line(int index);
  void release_render_chunks();
  int measure(const char *bytes, int length) const;

  vesk_textctrl_chunk *new_chunk(const char *text, int length, vesk_rgb color, int width);
  void release_chunk(vesk_textctrl_chunk *chunk);

  vesk_large_array<source_line> sources;
  vesk_large_array<vesk_textctrl_render_line> lines;
  int source_line_index = 0;
  int column = 0;
  int at_start = 1;
  int client_width = 1;
  int word_wrap = 1;
  int char_widths[256] = {};
  int64_t live_chunks = 0;

  // Blocks never move, so chunk pointers stay valid until clear.
  vesk_byte_arena arena;
};
