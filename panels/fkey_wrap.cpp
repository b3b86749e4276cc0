/*
 * Splits an action text into at most two lines, with a callback telling how many leading
 * characters fit. The first line is cut by one of three cases, and the remainder, if there is one,
 * is measured afresh for the second.
 */
#include "panels/fkey_wrap.h"

#include <algorithm>
#include <cstring>

#include "foundation/words.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Tabs and line feeds show as spaces.
std::string shown(const char *text, size_t count) {
  std::string line(text, count);
  for (char &c : line)
    if (c == '\t' || c == '\n') c = ' ';
  return line;
}

}  // namespace

fkey_lines wrap_action_text(const char *text, const fkey_fit &fit) {
  fkey_lines lines;
  if (!text || !*text) return lines;
  const size_t length = strlen(text);
  const size_t n = static_cast<size_t>(std::max(fit(text), 1));
  size_t first_word = 0;
  while (first_word < length && !is_blank(text[first_word])) first_word++;

  size_t cut = 0;
  const char *rest = nullptr;
  if (first_word > n) {
    cut = n;
    rest = next_arg(text);
  } else if (length <= n) {
    cut = length;
  } else {
    // With "cast shield" and n = 6, the break moves back from the "h" to the blank at 4, giving
    // "cast" and then "shield".
    size_t brk = n;
    if (!is_blank(text[brk])) {
      while (brk > 0 && !is_blank(text[brk - 1])) brk--;
      if (brk > 0) brk--;  // the last blank before n
    }
    size_t last = brk;
    while (last > 0 && is_blank(text[last - 1])) last--;
    cut = last;  // 1 + the position of the last non-blank before the break, or 0
    rest = text + cut;
  }
  lines.line1 = shown(text, cut);

  if (rest) {
    while (is_blank(*rest)) rest++;
    const int m = std::max(fit(rest), 1);
    const size_t take = std::min<size_t>({static_cast<size_t>(m), 98, strlen(rest)});
    lines.line2 = shown(rest, take);
    if (m != 1) {
      // Looks for a blank in the last three fitting positions: with m = 8, "armor of x" is first
      // taken as "armor of", then the blank at 5 shortens it to "armor".
      for (int position = m - 1; position >= m - 3 && position > 0; position--)
        if (static_cast<size_t>(position) < lines.line2.size() && lines.line2[position] == ' ')
          lines.line2.resize(position);
    }
  }
  return lines;
}
