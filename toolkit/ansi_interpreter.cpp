/*
 * Turns received bytes into three outputs: text and colours for the view, a record of coloured
 * runs, and lines for the hook. The parsers collect printable bytes into pieces, and add_text
 * passes each piece to the record, the view and the line assembler, in that order. Markup codes
 * change attributes and color_code, which process_color_state_change turns into a palette colour
 * for both the view and the next run. During a suspension add_text skips the view but still
 * records, and resume_updates replays the entries added since. Both parsers share ansi_state, so a
 * code left open by one is continued by the other.
 */
#include "toolkit/ansi_interpreter.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/library_notify.h"
#include "toolkit/ansi_palette.h"

int line_hook_guard = 0;

namespace {

constexpr char ESC = 27;

// A byte that the parsers collect as printable output ('.' for bytes above 127).
inline int collected_ansi(unsigned char c) { return c == '\t' || c >= 0x80 || (c >= 28 && c <= 126); }
// Stops at 125 because '~' (126) starts a code in this markup; the tilde parser admits a literal
// one separately.
inline int collected_tilde(unsigned char c) { return c == '\t' || c >= 0x80 || (c >= 28 && c <= 125); }

// Palette group of a colour code, -1 for an unknown code.
int group_of(int code) {
  // Colour codes are the characters '1' to '7', whose values 0x31 to 0x37 are also what the ANSI
  // parser gets from "31" to "37". Code 0 stands for the default colour.
  switch (code) {
    case 0: return VESK_ANSI_DEFAULT;
    case '1': return VESK_ANSI_RED;
    case '2': return VESK_ANSI_GREEN;
    case '3': return VESK_ANSI_YELLOW;
    case '4': return VESK_ANSI_BLUE;
    case '5': return VESK_ANSI_PURPLE;
    case '6': return VESK_ANSI_CYAN;
    case '7': return VESK_ANSI_WHITE;
    default: return -1;
  }
}

}  // namespace

vesk_ansi_interpreter::vesk_ansi_interpreter(vesk_ansi_view *view) : view(view) {
  // The run buffer grows as text comes (a display that keeps a line or two stays small).
  reset_colors();
}

// Needs one spare byte after the n collected ones for the terminator, hence the PIECE_CAPACITY + 1
// arrays of the callers. Resets n, so the caller goes on filling from the start.
void vesk_ansi_interpreter::hand_over(char *piece, int &n) {
  piece[n] = 0;
  add_text(piece);
  n = 0;
}

void vesk_ansi_interpreter::display_ansi_text(const char *text, int length) {
  if (!text || length <= 0) return;
  new_text = 1;
  char piece[PIECE_CAPACITY + 1];
  int n = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  for (int i = 0; i < length; i++) {
    const unsigned char c = p[i];
    // ansi_state 1 is plain text and 2 is inside an escape. Within an escape, csi_state 0 waits
    // for the byte after ESC and 1 reads digits up to the final byte. For "ESC[31m" csi_value goes
    // 0, 3, 0x31, and 'm' then selects red.
    if (ansi_state == 1) {
      if (c == ESC) {
        // Text collected so far belongs to the old colour, so it must leave before the escape can
        // change it.
        if (n > 0) hand_over(piece, n);
        ansi_state = 2;
        csi_state = 0;
        csi_value = 0;
      } else if (collected_ansi(c)) {
        // Replacement is per byte, so a two-byte UTF-8 character shows as two dots.
        piece[n++] = c >= 0x80 ? '.' : static_cast<char>(c);
        if (n == PIECE_CAPACITY) hand_over(piece, n);
      } else if (c == '\n') {
        piece[n++] = '\n';
        hand_over(piece, n);
        process_color_state_change();
      }
    } else if (csi_state == 0) {
      if (c == '[') {
        csi_state = 1;
      } else {
        process_nonbracket_ansi_code(c);
        ansi_state = 1;
      }
    } else if (c >= '0' && c <= '9') {
      // Digits are read as hexadecimal ("31" is 0x31); a long run saturates.
      csi_value = csi_value > (INT_MAX - 9) / 16 ? INT_MAX : csi_value * 16 + (c - '0');
    } else {
      if (c == 'm') {
        process_ansi_m_code(csi_value);
      } else if (debug_level > 1) {
        debug_printf("xdisplay_ansi_text() - ignoring unhandled ansi code %d.\n", c);
      }
      ansi_state = 1;
    }
  }
  // No printable text is held back between calls; only the parser state carries over. With n at 0
  // this passes an empty string, which adds nothing to the record.
  hand_over(piece, n);
}

void vesk_ansi_interpreter::display_tilde_text(const char *text, int length) {
  if (!text || length <= 0) return;
  new_text = 1;
  char piece[PIECE_CAPACITY + 1];
  int n = 0;
  // Filters one byte into the piece. The piece is emptied as soon as it is full, so there is room
  // for one more byte on entry.
  auto collect = [&](unsigned char c) {
    if (c == '\n') {
      piece[n++] = '\n';
      hand_over(piece, n);
      process_color_state_change();
    } else if (collected_tilde(c) || c == '~') {
      piece[n++] = c >= 0x80 ? '.' : static_cast<char>(c);
      if (n == PIECE_CAPACITY) hand_over(piece, n);
    }
  };
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  for (int i = 0; i < length; i++) {
    const unsigned char c = p[i];
    if (ansi_state == 2) {
      // A tilde code is one character long, so the state returns to text whatever follows. In
      // "~Rhi~O", R selects red, the second tilde hands over "hi", and O restores the default
      // colour and normal attribute.
      ansi_state = 1;
      int code = -1;
      int attrs = -1;
      switch (c) {
        case 'B': code = '4'; break;
        case 'C': code = '6'; break;
        case 'G': code = '2'; break;
        case 'P': code = '5'; break;
        case 'R': code = '1'; break;
        case 'W': code = '7'; break;
        case 'Y': code = '3'; break;
        case 'F': attrs = ATTR_DIM; break;
        case 'H': attrs = ATTR_BRIGHT; break;
        case 'O': attrs = ATTR_NORMAL; code = 0; break;
        default: break;
      }
      if (code >= 0 || attrs >= 0) {
        // A colour letter keeps the attribute, and F or H keeps the colour, so "~R~H" and "~H~R"
        // both end as bright red.
        if (code >= 0) color_code = code;
        if (attrs >= 0) attributes = attrs;
        process_color_state_change();
      } else {
        // "~~" is one tilde; an unknown code shows as text, a control byte after the tilde
        // filtered as everywhere else, so no NUL or stray control byte reaches the view.
        collect('~');
        if (c != '~') collect(c);
      }
      continue;
    }
    if (c == '~') {
      if (n > 0) hand_over(piece, n);
      ansi_state = 2;
    } else {
      collect(c);
    }
  }
  hand_over(piece, n);
}

void vesk_ansi_interpreter::process_nonbracket_ansi_code(int byte) {
  if (byte == 'c') {
    // Passing through yellow makes the final white differ from the last applied state, so it is
    // really sent to the view.
    attributes = 0;
    color_code = '3';
    process_color_state_change();
    color_code = '7';
    process_color_state_change();
    // Scrolls the old text out of sight with blank lines: 24 visible rows give 49 newlines. They
    // go straight to the view, so they are not in the record and do not come back in a replay.
    const int count = 2 * view->view_visible_rows() + 1;
    if (!suspended && count > 0) view->view_append_text(std::string(count, '\n').c_str());
    return;
  }
  if (debug_level > 1)
    debug_printf("process_nonbracket_ansi_code() - got unhandled code %d.\n", byte);
}

void vesk_ansi_interpreter::process_ansi_m_code(int value) {
  if (value == 0) {
    attributes = ATTR_NORMAL;
    color_code = 0;
  } else if (value >= 0x31 && value <= 0x37) {
    // The value serves directly as the colour code and the attribute stays, so code 1 followed by
    // 31 gives bright red.
    color_code = value;
  } else if (value == 1) {
    attributes = ATTR_BRIGHT;
  } else if (value == 2) {
    attributes = ATTR_DIM;
  } else if (value == 5) {
    attributes = ATTR_BLINK;
  } else if (value == 7) {
    attributes = ATTR_REVERSE;
  } else if (value == 0x22) {
    attributes = ATTR_NORMAL;
  } else if (debug_level > 1) {
    debug_printf("error in vesk_ansi_display::process_ansi_m_code() - bad value '%d'.\n", value);
  }
  process_color_state_change();
}

void vesk_ansi_interpreter::apply_ansi_codes(int a, int b) {
  process_ansi_m_code(a);
  process_ansi_m_code(b);
}

// Setting white alone would be skipped when white is already applied. The detour through yellow
// guarantees that the second call reaches set_color_state.
void vesk_ansi_interpreter::reset_colors() {
  attributes = 0;
  color_code = '3';
  process_color_state_change();
  color_code = '7';
  process_color_state_change();
}

void vesk_ansi_interpreter::process_color_state_change() {
  const int group = group_of(color_code);
  if (group < 0) {
    if (debug_level > 1)
      debug_printf(
          "error in vesk_ansi_display::process_color_state_change() - bad color '%d'?\n",
          color_code);
    return;
  }
  // Compares only the attribute and code pair, so a new palette table is not noticed here until
  // one of them changes or force_color_reapply is called.
  if (attributes == applied_attributes && color_code == applied_color_code) return;
  // Blink and reverse use the normal shade. Bright red is group 3 plus shade 2, entry 5, which is
  // 0xff5555 in the default table.
  const int shade = attributes == ATTR_BRIGHT ? 2 : attributes == ATTR_DIM ? 0 : 1;
  set_color_state(current_ansi_palette->colors[group + shade], color_code, attributes, 1);
  applied_attributes = attributes;
  applied_color_code = color_code;
}

void vesk_ansi_interpreter::force_color_reapply() {
  // No real attribute is negative, so -1 makes the comparison with the applied state fail.
  applied_attributes = -1;
  process_color_state_change();
}

void vesk_ansi_interpreter::set_color_state(uint32_t color, int code, int attrs,
                                            int apply_to_view) {
  current_color = color;
  current_color_code = code;
  current_attributes = attrs;
  // A run that already holds text keeps its own colour until record_text or a flush ends it; only
  // an empty run takes the new colour at once.
  if (run_buffer.empty()) {
    run_color = color;
    run_color_code = code;
    run_attributes = attrs;
  }
  if (apply_to_view && !suspended) apply_view_colors(color, attrs);
}

void vesk_ansi_interpreter::apply_view_colors(uint32_t color, int attrs) {
  view->view_set_colors(vesk_rgb_from_u32(color),
                        attrs == ATTR_REVERSE ? vesk_color_dark_grey : vesk_color_black);
}

void vesk_ansi_interpreter::add_text(const char *text) {
  if (!text) return;
  const int length = static_cast<int>(strlen(text));
  if (length > 0) record_text(text, length);
  if (!suspended) view->view_append_text(text);
  // The hook runs last, so text it adds lands after its line. The guard keeps that text from
  // feeding the hook again and from altering line_buffer while the hook is still reading it.
  if (!line_hook_guard) {
    line_hook_guard = 1;
    feed_line_hook(text);
    line_hook_guard = 0;
  }
}

// Unlike add_text, this writes to the view even during a suspension.
void vesk_ansi_interpreter::append_plain_text(const char *text) {
  if (text) view->view_append_text(text);
}

void vesk_ansi_interpreter::record_only(const char *text) {
  if (text && *text) record_text(text, static_cast<int>(strlen(text)));
}

void vesk_ansi_interpreter::record_text(const char *text, int length) {
  // An empty run always has the current colour, so a mismatch means there is text to flush. Colour
  // codes are not compared: default and white share a colour in the four built-in tables, so they
  // can share a run.
  if (run_attributes != current_attributes || run_color != current_color) render_flush();
  // A run longer than the buffer continues as further entries of the same colour, so the log
  // and a resume keep every character.
  while (length > 0) {
    // With an empty buffer, 7000 characters become an entry of 5999 and a pending run of 1001.
    const int room = RUN_CAPACITY - static_cast<int>(run_buffer.size());
    if (room == 0) {
      render_flush();
      continue;
    }
    const int n = length < room ? length : room;
    run_buffer.append(text, n);
    text += n;
    length -= n;
  }
}

void vesk_ansi_interpreter::render_flush() {
  if (run_buffer.empty()) {
    if (debug_level > 1)
      debug_printf("vesk_ansi_display - render_flush() - temp space was empty, WTF?\n");
    return;
  }
  // The entry points at bytes stored in render_text, not at run_buffer, which is cleared and
  // reused right after.
  render_list.push_back(vesk_render_list{render_text.store(run_buffer.data(), run_buffer.size()),
                                         static_cast<int>(run_buffer.size()),
                                         vesk_rgb_from_u32(run_color),
                                         static_cast<uint8_t>(run_attributes),
                                         static_cast<uint8_t>(run_color_code)});
  run_buffer.clear();
  run_color = current_color;
  run_attributes = current_attributes;
  run_color_code = current_color_code;
}

void vesk_ansi_interpreter::feed_line_hook(const char *text) {
  // Lines are assembled even without a hook, so has_pending_line stays correct.
  const int hooked = view->view_has_line_hook();
  const char *end = text + strlen(text);
  for (const char *p = text; p < end;) {
    const char *lf = static_cast<const char *>(memchr(p, '\n', end - p));
    const char *stop = lf ? lf : end;
    // Never negative, since no append goes past the capacity. The excess of a long line is dropped
    // while the search still moves on to its newline.
    const size_t room = LINE_CAPACITY - line_buffer.size();
    line_buffer.append(p, std::min(room, static_cast<size_t>(stop - p)));
    if (!lf) break;
    if (hooked) view->view_line_hook(line_buffer.c_str());
    line_buffer.clear();
    p = lf + 1;
  }
}

void vesk_ansi_interpreter::flush_line_hook() {
  if (line_buffer.empty()) return;
  line_hook_guard = 1;
  if (view->view_has_line_hook()) view->view_line_hook(line_buffer.c_str());
  line_buffer.clear();
  line_hook_guard = 0;
}

void vesk_ansi_interpreter::suspend_updates() {
  if (suspended) {
    if (debug_level > 1)
      debug_printf(
          "Error in vesk_ansi_display::suspend_updates(), updates already suspended.\n");
    return;
  }
  // Text already shown must become an entry before the index is taken, or the resume would show it
  // twice.
  if (!run_buffer.empty()) render_flush();
  suspended = 1;
  resume_point = static_cast<long>(render_list.size());
}

void vesk_ansi_interpreter::resume_updates() {
  if (!suspended) {
    if (debug_level > 1)
      debug_printf("Error in vesk_ansi_display::resume_updates(), updates not suspended.\n");
    return;
  }
  if (!run_buffer.empty()) render_flush();
  suspended = 0;
  // Only clear_all leaves -1 here during a suspension. The old index would then point into a
  // dropped list, so the view is emptied and the new record replayed from entry 0.
  if (resume_point < 0) {
    view->view_clear_text();
    resume_point = 0;
  }
  for (size_t i = static_cast<size_t>(resume_point); i < render_list.size(); i++) {
    const vesk_render_list &e = render_list[i];
    view->view_set_colors(e.color,
                          e.attributes == ATTR_REVERSE ? vesk_color_dark_grey : vesk_color_black);
    // Entries have a length but no promised terminator, while the view takes a C string; the copy
    // supplies it.
    const std::string text(e.text, static_cast<size_t>(e.length));
    view->view_append_text(text.c_str());
  }
  // The view shows the current colour again for what comes next.
  apply_view_colors(current_color, current_attributes);
  view->view_scroll_to_end();
  resume_point = -1;
}

void vesk_ansi_interpreter::clear_all() {
  if (!run_buffer.empty()) render_flush();
  // Entries point into render_text, so the list is dropped before the bytes it refers to.
  render_list.clear();
  render_list.shrink_to_fit();
  render_text.clear();
  resume_point = -1;
  if (!suspended) view->view_clear_text();
  run_attributes = run_color_code = current_attributes = current_color_code = 0;
  run_color = current_color = 0;
  applied_attributes = -1;
  reset_colors();
}
