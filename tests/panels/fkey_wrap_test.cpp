#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "panels/fkey_wrap.h"

namespace {

// A button that holds `columns` characters of a fixed-width font.
fkey_fit fixed(int columns) {
  return [columns](const char *text) {
    int length = static_cast<int>(strlen(text));
    if (length == 0) return 1;
    return std::max(1, std::min(length, columns));
  };
}

TEST(FkeyWrap, Lines) {
  const struct {
    const char *text;
    int columns;
    const char *line1, *line2;
  } cases[] = {
      {"kick", 8, "kick", ""},                           // fits completely
      {"cast heal", 9, "cast heal", ""},
      {"cast 'cure light'", 8, "cast", "'cure"},         // break at the blank, fragment dropped
      {"disintegrate now", 6, "disint", "now"},          // first word cut, next word below
      {"disintegrate", 6, "disint", ""},                 // no second word
      {"look\taround", 7, "look", "around"},
      {"a b c d e f", 4, "a b", "c"},                    // any blank in the last three ends it
      {"open  door", 5, "open", "door"},
      {"", 5, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    fkey_lines lines = wrap_action_text(c.text, fixed(c.columns));
    EXPECT_EQ(lines.line1, c.line1);
    EXPECT_EQ(lines.line2, c.line2);
  }
  EXPECT_EQ(wrap_action_text(nullptr, fixed(4)).line1, "");
}

}  // namespace
