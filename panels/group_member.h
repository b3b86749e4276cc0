// The member list of the group display: the line format the server sends as the "group" item,
// one member per line, and the row arithmetic the display and its tooltips share. Kept apart
// from the window so that it runs without a display.
//
// A member line is six integers (hit points, maximum, mana, maximum, movement, maximum) and the
// name. A name starting with '.' or '-' marks the member (a compact one-line row; the first '-'
// member is set off by a separator line), and a closing '.' or '-' is dropped. The name is kept
// as it is drawn: read from UTF-8 into ASCII.
#pragma once

#include <memory>
#include <vector>

#include "foundation/string_buffer.h"

// (Not plain group_member: the C library declares a function of that name.)
struct vesk_group_member {
  int hp = 0, max_hp = 0, mana = 0, max_mana = 0, move = 0, max_move = 0;
  int mark = 0;  // 0 ordinary, 1 '.', 2 '-'
  vesk_fixed_string name;
};

using group_member_list = std::vector<std::unique_ptr<vesk_group_member>>;

// Parses the line up to its first line feed (or its end); nothing after a line feed is read.
// Null when one of the six numbers is missing or bad (logged with its offset 0..5 at
// debug_level > 1). A line that ends after the numbers gives a member without a name.
std::unique_ptr<vesk_group_member> parse_group_line(const char *line);

// Replaces the list by the members of text, line by line; the first line that does not parse
// ends the list. Returns the number of members.
int parse_group_text(const char *text, group_member_list &members);

// Height of one member's row.
inline int group_row_height(const vesk_group_member &m, int row_large, int row_small) {
  return m.mark ? row_small : row_large;
}
// Pixel height the list needs: 1 when empty, else the rows, one pixel each between them and
// a border, plus 6 for the separator when any member is marked.
int group_list_height(const group_member_list &members, int row_large, int row_small);
// The member whose row covers panel row y (the rows start at y 1), or -1.
int group_member_at(const group_member_list &members, int y, int row_large, int row_small);
