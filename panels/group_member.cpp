/*
 * Turns the server's group text into member records and answers height and hit-test questions
 * about the list. parse_group_text walks the text by line feeds and hands each line to
 * parse_group_line, which gives back an owned record or null. group_list_height and
 * group_member_at read the finished list without changing it, and agree only if both get the same
 * row heights.
 */
#include "panels/group_member.h"

#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/utf8_to_ascii.h"
#include "foundation/words.h"

std::unique_ptr<vesk_group_member> parse_group_line(const char *line) {
  if (!line) return nullptr;
  // One line at a time: the word walk below would otherwise run on into the next member's
  // numbers when this line is short.
  const char *end = strchr(line, '\n');
  vesk_fixed_string text;
  if (end) {
    for (const char *p = line; p < end; p++) text.append_char(*p);
  } else {
    text.append(line);
  }

  // The numbers first: a line that is not a member costs no member.
  int values[6];
  // Points into text, which must stay alive and unchanged until the name has been read.
  const char *position = text.data();
  for (int k = 0; k < 6; k++) {
    if (!position || !parse_int(position, &values[k])) {
      if (debug_level > 1)
        debug_printf("vesk_group_display::parse_update_line() - bad value at offset %d.\n", k);
      return nullptr;
    }
    position = next_arg(position);
  }
  auto member = std::make_unique<vesk_group_member>();
  member->hp = values[0];
  member->max_hp = values[1];
  member->mana = values[2];
  member->max_mana = values[3];
  member->move = values[4];
  member->max_move = values[5];
  if (!position) return member;  // no name on the line

  vesk_fixed_string name;  // as received; an overflow shows in the member's own name
  name.set_no_overflow_warning(1);
  if (*position == '-' || *position == '.') {
    const char mark_char = *position;
    member->mark = mark_char == '-' ? 2 : 1;
    const char *start = position + 1;
    const char *stop = start;
    while (*stop && *stop != '\n' && *stop != '\r') stop++;
    // The closing mark need not match the opening one: "-Bob." gives "Bob". The stop > start test
    // leaves a lone "-" with an empty name.
    if (stop > start && (stop[-1] == '-' || stop[-1] == '.')) stop--;
    for (const char *p = start; p < stop; p++) name.append_char(*p);
  } else {
    name.append_line(position);
  }
  utf8_to_ascii(name.data(), member->name);
  return member;
}

// Clearing destroys the old members, so pointers to them must not be kept across a call. A null or
// empty text leaves the list empty, and a final line feed adds no member.
int parse_group_text(const char *text, group_member_list &members) {
  members.clear();
  const char *line = text;
  while (line && *line) {
    std::unique_ptr<vesk_group_member> member = parse_group_line(line);
    if (!member) break;
    members.push_back(std::move(member));
    const char *feed = strchr(line, '\n');
    line = feed ? feed + 1 : nullptr;
  }
  return static_cast<int>(members.size());
}

int group_list_height(const group_member_list &members, int row_large, int row_small) {
  if (members.empty()) return 1;
  int ordinary = 0, marked = 0;
  for (const auto &m : members) (m->mark ? marked : ordinary)++;
  // Two ordinary rows of 30 and one marked row of 12 give 12 + 60 + 3 + 1 = 76, or 82 with the
  // separator.
  int height = marked * row_small + ordinary * row_large + ordinary + marked + 1;
  return marked > 0 ? height + 6 : height;
}

int group_member_at(const group_member_list &members, int y, int row_large, int row_small) {
  if (members.empty() || y < 1) return -1;
  int n = y - 1;
  int separator_seen = 0;
  for (size_t i = 0; i < members.size(); i++) {
    const vesk_group_member &m = *members[i];
    int rh = group_row_height(m, row_large, row_small);
    if (m.mark == 2 && !separator_seen) {
      separator_seen = 1;
      n -= 3;
    }
    // A row also claims the pixel below it. With an ordinary row of 30 and then a '-' row of 12, y
    // 35 gives n = 34, then 34 - 31 = 3, then 0 after the separator: member 1. A negative n, on
    // the separator itself, also goes to the '-' member.
    if (rh >= n) return static_cast<int>(i);
    n -= rh + 1;
  }
  return -1;
}
