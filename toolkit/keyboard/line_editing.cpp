/*
 * Works out what an editing key does to a text without changing the text itself. The selection is
 * put in order, the key picks a case, and a lambda fills in the edit. When 0 is returned, out is
 * untouched.
 */
#include "toolkit/keyboard/line_editing.h"

#include <wx/defs.h>
#include <wx/wxcrt.h>

#include <algorithm>

namespace {

int word_character(wxUniChar c) { return wxIsalnum(c) || c == '_'; }

}  // namespace

int line_edit_of_key(const wxString &text, long from, long to, int keycode, int ctrl, int alt,
                     int shift, int secret, line_edit *out) {
  if (alt) return 0;
  const long last = static_cast<long>(text.length());
  // The ends may come in either order or lie outside the text: with length 5, from 9 and to 2 give
  // start 2 and end 5.
  const long start = std::min(std::max(std::min(from, to), 0L), last);
  const long end = std::min(std::max(std::max(from, to), start), last);
  const bool selected = start != end;
  // From 9 in "say foo" plus two blanks, the first loop goes back to 7 and the second to 4.
  auto word_before = [&] {
    if (secret) return 0L;
    long i = start;
    while (i > 0 && !word_character(text[size_t(i - 1)])) i--;
    while (i > 0 && word_character(text[size_t(i - 1)])) i--;
    return i;
  };
  auto word_after = [&] {
    if (secret) return last;
    long i = end;
    while (i < last && !word_character(text[size_t(i)])) i++;
    while (i < last && word_character(text[size_t(i)])) i++;
    return i;
  };
  auto erase = [&](long erase_from, long erase_to) {
    out->erase_from = erase_from;
    out->erase_to = erase_to;
    out->cursor = erase_from;
    return 1;
  };
  auto move = [&](long cursor) {
    out->erase_from = out->erase_to = 0;
    out->cursor = cursor;
    return 1;
  };
  switch (keycode) {
    case WXK_BACK:
      if (selected) return erase(start, end);
      // At the start of the text the range is empty, yet the key still counts as handled.
      return erase(ctrl ? word_before() : std::max(start - 1, 0L), start);
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
      if (shift) return 0;
      if (selected) return erase(start, end);
      return erase(start, ctrl ? word_after() : std::min(end + 1, last));
    default:
      break;
  }
  // Tested only after Backspace, which erases with Shift held too.
  if (shift) return 0;
  switch (keycode) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      if (ctrl) return move(word_before());
      return move(selected ? start : std::max(start - 1, 0L));
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      if (ctrl) return move(word_after());
      return move(selected ? end : std::min(end + 1, last));
    case WXK_HOME:
    case WXK_NUMPAD_HOME: {
      // A secret starts at 0, so the loop does not run and a line break inside stays unrevealed.
      long line_start = secret ? 0 : start;
      while (line_start > 0 && text[size_t(line_start - 1)] != '\n') line_start--;
      return move(line_start);
    }
    case WXK_END:
    case WXK_NUMPAD_END: {
      long line_end = secret ? last : end;
      while (line_end < last && text[size_t(line_end)] != '\n') line_end++;
      return move(line_end);
    }
    default:
      return 0;
  }
}
