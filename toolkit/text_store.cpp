/*
 * Turns appended bytes into two linked layers: append_text cuts them into coloured source chunks,
 * and layout_chunk at once lays each one onto the last display line, which break_and_advance_line
 * splits when it grows too wide. Wrapping leaves source chunks untouched, so rewrap_all can drop
 * the display layer and rebuild it through the same layout_chunk. New text goes only to last_line.
 * Growing the line array can move its records, so a reference to one must not be used after a
 * get_render_line that may grow it.
 */
#include "toolkit/text_store.h"

#include <algorithm>
#include <cstring>

#include "foundation/bulk_pool.h"
#include "foundation/library_notify.h"

namespace {

// A whole huge page of records at a time: a busy scrollback takes tens of thousands a second.
constexpr int kPoolChunkBytes = static_cast<int>(VESK_LARGE_BLOCK_BYTES);
constexpr int kTabStop = 8;

vesk_bulk_pool chunk_pool("class vesk_textctrl_chunk", sizeof(vesk_textctrl_chunk),
                          kPoolChunkBytes);

}  // namespace

vesk_text_store::vesk_text_store() { get_render_line(0); }

// The chunk pool outlives the store, so both layers must hand their records back here or they
// would stay taken.
vesk_text_store::~vesk_text_store() {
  release_render_chunks();
  for (source_line &s : sources) {
    for (vesk_textctrl_chunk *c = s.first; c;) {
      vesk_textctrl_chunk *next = c->next;
      release_chunk(c);
      c = next;
    }
  }
}

void vesk_text_store::set_char_widths(const int widths[256]) {
  std::copy(widths, widths + 256, char_widths);
}

int vesk_text_store::measure(const char *bytes, int length) const {
  int w = 0;
  // Read as unsigned, so bytes above 127 index the upper half of the table instead of going
  // negative.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
  for (int i = 0; i < length; i++) w += char_widths[p[i]];
  return w;
}

int vesk_text_store::text_width(const char *text) const {
  return text ? measure(text, static_cast<int>(strlen(text))) : 0;
}

int64_t vesk_text_store::arena_bytes() const { return arena.bytes_stored(); }

vesk_textctrl_chunk *vesk_text_store::new_chunk(const char *text, int length, vesk_rgb color,
                                                int width) {
  auto *c = static_cast<vesk_textctrl_chunk *>(chunk_pool.allocate());
  c->text = text;
  c->next = nullptr;
  c->color = color;
  c->width = width;
  c->length = length;
  live_chunks++;
  return c;
}

void vesk_text_store::release_chunk(vesk_textctrl_chunk *chunk) {
  chunk_pool.release(chunk);
  live_chunks--;
}

// column and source_line_index persist between calls, so a later append continues an unfinished
// line and its TABs still align.
void vesk_text_store::append_text(const char *text) {
  if (!text) return;
  if (at_start) {
    while (*text == '\n') text++;
    at_start = 0;
  }
  // A full collection buffer becomes a chunk of its own and collecting goes on, so no byte of
  // a long line (or of a line of many TABs) is lost.
  char collect[COLLECT_CAPACITY];
  int n = 0;
  auto flush = [&]() {
    if (n > 0) add_source_chunk(collect, n);
    n = 0;
  };
  for (const char *p = text; *p;) {
    // A run of ordinary bytes is copied at once.
    const char *q = p;
    while (*q && *q != '\t' && *q != '\n' && *q != '\r') q++;
    while (p < q) {
      // Flushes only when another byte needs room: a run of 10000 bytes becomes chunks of 5999 and
      // 4001.
      if (n == COLLECT_CAPACITY) flush();
      const int take = std::min(static_cast<int>(q - p), COLLECT_CAPACITY - n);
      memcpy(collect + n, p, take);
      n += take;
      p += take;
      column += take;
    }
    const char c = *p;
    if (!c) break;
    p++;
    if (c == '\t') {
      // From column 5 the stop is 8, giving 3 spaces; from column 8 it is 16, giving 8, so a TAB
      // always advances.
      const int stop = column / kTabStop * kTabStop + kTabStop;
      while (column < stop) {
        if (n == COLLECT_CAPACITY) flush();
        collect[n++] = ' ';
        column++;
      }
    } else {
      if (n == COLLECT_CAPACITY) flush();
      collect[n++] = c;
      // The CR or LF is stored as the last byte of its chunk, and must be flushed before the index
      // moves or it would land in the next source line.
      flush();
      source_line_index++;
      column = 0;
    }
  }
  flush();
}

// The collecting buffer is reused, so the bytes are copied to the arena first. The colour is taken
// now; changing text_color later affects only later text.
void vesk_text_store::add_source_chunk(const char *bytes, int length) {
  while (static_cast<int>(sources.size()) <= source_line_index) sources.emplace_back();
  source_line &s = sources[source_line_index];
  // Source chunks are laid out segment by segment; their own width is never read.
  vesk_textctrl_chunk *c = new_chunk(arena.store(bytes, static_cast<size_t>(length)), length, text_color, 0);
  if (s.last)
    s.last->next = c;
  else
    s.first = c;
  s.last = c;
  layout_chunk(c);
}

// Display chunks leave the LF out: "ab\n" gives a chunk "ab", then an empty new line. A CR stays
// in its segment and is measured like other bytes.
void vesk_text_store::layout_chunk(const vesk_textctrl_chunk *chunk) {
  const char *p = chunk->text;
  const char *end = p + chunk->length;
  while (p < end) {
    const char *lf = static_cast<const char *>(memchr(p, '\n', end - p));
    const char *seg_end = lf ? lf : end;
    if (seg_end > p) add_render_chunk(p, static_cast<int>(seg_end - p), chunk->color);
    if (!lf) break;
    // last_line is read afresh because add_render_chunk may have wrapped; the flag belongs to the
    // final piece.
    get_render_line(last_line).hard_newline = 1;
    last_line++;
    get_render_line(last_line);
    if (!scroll_locked) bottom_line = last_line;
    p = lf + 1;
  }
}

vesk_textctrl_render_line &vesk_text_store::get_render_line(int index) {
  if (index >= static_cast<int>(lines.size())) lines.resize(index + 1);
  return lines[index];
}

void vesk_text_store::add_render_chunk(const char *bytes, int length, vesk_rgb color) {
  vesk_textctrl_render_line &line = get_render_line(last_line);
  vesk_textctrl_chunk *c = new_chunk(bytes, length, color, measure(bytes, length));
  if (line.last)
    line.last->next = c;
  else
    line.first = c;
  line.last = c;
  line.width += c->width;
  line.length += length;
  // A line fits only while strictly narrower than client_width; reaching it exactly already
  // breaks.
  if (word_wrap && line.width >= client_width) break_and_advance_line(last_line);
}

// Finds where the upper part ends, preferring just after the last blank. With 10-pixel bytes and
// client_width 50, "ab cdef" reaches 50 at 'd' and breaks at offset 3, after the blank; "abcdef"
// reaches it at 'e' and breaks at offset 4.
int vesk_text_store::find_break_point(const vesk_textctrl_render_line &line,
                                      vesk_textctrl_chunk **chunk, int *offset) const {
  int sum = 0;
  int index = 0;  // bytes of the line before the current one
  vesk_textctrl_chunk *blank_chunk = nullptr;
  int blank_offset = 0;
  vesk_textctrl_chunk *prev_chunk = nullptr;
  int prev_offset = 0;
  for (vesk_textctrl_chunk *c = line.first; c; c = c->next) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(c->text);
    for (int i = 0; i < c->length; i++, index++) {
      sum += char_widths[p[i]];
      if (sum >= client_width) {
        if (blank_chunk) {
          *chunk = blank_chunk;
          *offset = blank_offset;
          return 1;
        }
        // Even the first byte is too wide. Breaking would leave an empty upper part, so the line
        // stays as it is.
        if (index == 0) return 0;
        *chunk = prev_chunk;
        *offset = prev_offset;
        return 1;
      }
      if (p[i] == ' ' || p[i] == '\t') {
        blank_chunk = c;
        blank_offset = i + 1;
      }
      prev_chunk = c;
      prev_offset = i + 1;
    }
  }
  if (!line.last) return 0;
  *chunk = line.last;
  *offset = line.last->length;
  return 1;
}

// Each pass peels one line off and goes on with the rest while that is too wide. With 10-pixel
// bytes and client_width 50, "abcdefghij" becomes "abcd", "efgh" and "ij". index must be
// last_line, since the rest goes to the line after it.
void vesk_text_store::break_and_advance_line(int index) {
  for (;;) {
    vesk_textctrl_render_line &line = lines[index];
    vesk_textctrl_chunk *split = nullptr;
    int offset = 0;
    if (!find_break_point(line, &split, &offset)) return;

    // Width and length of the upper part, up to and including split.
    int upper_width = 0;
    int upper_length = 0;
    vesk_textctrl_chunk *c = line.first;
    for (; c && c != split; c = c->next) {
      upper_width += c->width;
      upper_length += c->length;
    }
    if (!c) {
      if (debug_level > 1)
        debug_printf(
            "Error in vesk_textctrl::break_and_advance_line(), broken chunk not in list?\n");
      return;
    }
    // The rest: the bytes of split after offset, then the chunks after split.
    vesk_textctrl_chunk *rest_first;
    vesk_textctrl_chunk *rest_last = line.last;
    if (offset < split->length) {
      // Only the record is split; both halves point into the same stored bytes.
      const int tail_width = measure(split->text + offset, split->length - offset);
      rest_first = new_chunk(split->text + offset, split->length - offset, split->color,
                             tail_width);
      rest_first->next = split->next;
      if (rest_last == split) rest_last = rest_first;
      split->length = offset;
      split->width -= tail_width;
    } else {
      rest_first = split->next;
      // The break fell at the very end, so first and last must both be null: add_render_chunk
      // tests last to see whether a line is empty.
      if (!rest_first) rest_last = nullptr;
    }
    split->next = nullptr;
    // Saved before the line is cut down; the rest's width and length are these totals minus the
    // upper part.
    const int total_width = line.width;
    const int total_length = line.length;
    line.last = split;
    line.width = upper_width + split->width;
    line.length = upper_length + split->length;

    last_line++;
    if (!scroll_locked) bottom_line = last_line;
    vesk_textctrl_render_line &next = get_render_line(last_line);  // may move lines
    if (next.first) {
      if (debug_level > 1)
        debug_printf(
            "Error in vesk_textctrl::break_and_advance_line(), next line has stuff in it?\n");
      for (vesk_textctrl_chunk *d = next.first; d;) {
        vesk_textctrl_chunk *after = d->next;
        release_chunk(d);
        d = after;
      }
    }
    const vesk_textctrl_render_line &upper = lines[index];
    next.first = rest_first;
    next.last = rest_last;
    next.width = total_width - upper.width;
    next.length = total_length - upper.length;
    // A wrap is not a line feed, so copy_range later joins the two lines without one.
    next.hard_newline = 0;
    if (next.width < client_width) return;
    index = last_line;
  }
}

void vesk_text_store::release_render_chunks() {
  for (vesk_textctrl_render_line &line : lines) {
    for (vesk_textctrl_chunk *c = line.first; c;) {
      vesk_textctrl_chunk *next = c->next;
      release_chunk(c);
      c = next;
    }
    line = vesk_textctrl_render_line();
  }
}

// Chunks are released before the array shrinks, as their only pointers are in the line records.
// Layout then advances bottom_line with last_line, or leaves it at 0 when scroll_locked.
void vesk_text_store::rewrap_all() {
  layout_generation++;
  bottom_line = last_line = 0;
  release_render_chunks();
  lines.resize(1);
  for (const source_line &s : sources)
    for (const vesk_textctrl_chunk *c = s.first; c; c = c->next) layout_chunk(c);
  if (scroll_locked) bottom_line = 0;
}

void vesk_text_store::clear_text() {
  // Counted up, not reset, so a painter comparing generations sees that its remembered lines are
  // gone.
  layout_generation++;
  source_line_index = column = 0;
  at_start = 1;
  bottom_line = last_line = 0;
  release_render_chunks();
  lines.clear();
  for (source_line &s : sources) {
    for (vesk_textctrl_chunk *c = s.first; c;) {
      vesk_textctrl_chunk *next = c->next;
      release_chunk(c);
      c = next;
    }
  }
  sources.clear();
  arena.clear();
  get_render_line(0);
}

void vesk_text_store::line_text(int index, std::string &out, int max_bytes) const {
  const vesk_textctrl_render_line *line = get_line(index);
  if (!line) return;
  int room = max_bytes;
  for (const vesk_textctrl_chunk *c = line->first; c && room > 0; c = c->next) {
    const int n = std::min(room, c->length);
    out.append(c->text, n);
    room -= n;
  }
}

// With 10-pixel bytes in "abcd", x 25 gives offset 2, x 20 gives 1, and x 100 gives 4. A chunk
// ending exactly at the target is not skipped, because its last byte is the answer.
int vesk_text_store::offset_at_x(int index, int x) const {
  const vesk_textctrl_render_line *line = get_line(index);
  if (!line) return 0;
  const int target = std::max(x, 0);
  int right = 0;
  int offset = 0;
  for (const vesk_textctrl_chunk *c = line->first; c; c = c->next) {
    if (right + c->width < target) {
      right += c->width;
      offset += c->length;
      continue;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(c->text);
    for (int i = 0; i < c->length; i++, offset++) {
      right += char_widths[p[i]];
      if (right >= target) return offset;
    }
  }
  return line->length;
}

int vesk_text_store::copy_range(int start_line, int start_offset, int end_line, int end_offset,
                                std::string &out) const {
  // Collected apart, so a missing line halfway leaves out untouched.
  std::string text;
  for (int n = start_line; n <= end_line; n++) {
    const vesk_textctrl_render_line *line = get_line(n);
    if (!line) {
      if (debug_level > 1)
        debug_printf("Error in copy_selection_to_clipboard(), line %d NULL.\n", n);
      return 0;
    }
    std::string bytes;
    line_text(n, bytes);
    const int len = static_cast<int>(bytes.size());
    const int from = n == start_line ? std::clamp(start_offset, 0, len) : 0;
    // The end offset is inclusive, hence the 1: offsets 1 to 2 of "abcd" copy "bc". Clamping
    // admits an end offset equal to the length, which offset_at_x returns beyond the text.
    const int to = n == end_line ? std::clamp(end_offset + 1, 0, len) : len;
    if (to > from) text.append(bytes, from, to - from);
    if (n != end_line && line->hard_newline) text.push_back('\n');
  }
  out += text;
  return 1;
}
