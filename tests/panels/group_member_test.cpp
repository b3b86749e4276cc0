/*
 * Checks how group text becomes members and how members become rows, all without a window.
 * parse_group_line() gives one member or null; parse_group_text() goes through the text line by
 * line, refills the caller's list and stops at the first bad line. The marks found in parsing then
 * affect group_list_height() and group_member_at(), which must agree on where each row lies.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/library_notify.h"
#include "panels/group_member.h"
#include "tests/support/log_capture.h"

namespace {

// The leading character decides the mark: 1 for a dot, 2 for a dash, 0 otherwise. A trailing dot
// and carriage return are dropped from the name as well, so "-Dora.\r" gives "Dora" with mark 2.
TEST(GroupLines, MembersAndMarks) {
  const struct {
    const char *line;
    int ok, mark;
    const char *name;
  } cases[] = {
      {"100 120 50 50 80 100 Alice", 1, 0, "Alice"},
      {"10 10 10 10 10 10 .Bob.", 1, 1, "Bob"},
      {"10 10 10 10 10 10 -Carl", 1, 2, "Carl"},
      {"10 10 10 10 10 10 -Dora.\r", 1, 2, "Dora"},
      {"10 10 10 10 10 10 Eve with a title\nnext", 1, 0, "Eve with a title"},
      {"10 10 10 10 10 10", 1, 0, ""},        // no name at all
      {"10 10 10 10 10 10   ", 1, 0, ""},
      {"10 10 10 10 10 Fay", 0, 0, nullptr},  // the sixth number is a name
      {"", 0, 0, nullptr},
      {"abc", 0, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    auto member = parse_group_line(c.line);
    ASSERT_EQ(member != nullptr, c.ok != 0);
    // A refused line has no member to look into, and its expected name is null.
    if (!member) continue;
    EXPECT_EQ(member->mark, c.mark);
    EXPECT_STREQ(member->name.data(), c.name);
  }
  auto alice = parse_group_line("100 120 50 50 80 100 Alice");
  EXPECT_EQ(alice->hp, 100);
  EXPECT_EQ(alice->max_hp, 120);
  EXPECT_EQ(alice->max_move, 100);
}

TEST(GroupLines, AShortLineDoesNotBorrowTheNextLinesNumbers) {
  group_member_list members;
  // The first line lacks its sixth number; reading on would take "7" from the next line.
  EXPECT_EQ(parse_group_text("1 2 3 4 5\n7 8 9 10 11 12 Gus\n", members), 0);
  EXPECT_TRUE(members.empty());
  EXPECT_EQ(parse_group_text("1 2 3 4 5 6 Ann\n1 2 3\n7 8 9 10 11 12 Gus\n", members), 1);
  EXPECT_STREQ(members[0]->name.data(), "Ann");
  // The list still holds Ann from the call before; a count of 2 with a nameless first member shows
  // that parsing replaces the list instead of adding to it. The last line needs no newline.
  EXPECT_EQ(parse_group_text("1 2 3 4 5 6\n7 8 9 10 11 12 Gus", members), 2);
  EXPECT_STREQ(members[0]->name.data(), "");
  EXPECT_EQ(members[1]->hp, 7);
  EXPECT_EQ(parse_group_text(nullptr, members), 0);
}

TEST(GroupLines, BadValueIsLoggedWithItsOffset) {
  log_capture capture;
  const int saved = debug_level;
  // debug_level is global, so the old value is put back at the end for the tests that follow.
  debug_level = 2;
  group_member_list members;
  // The logged offset counts values from 0, not characters: "Bob" stands where value 5 should be,
  // though it begins at character 17.
  EXPECT_EQ(parse_group_text("100 120 50 50 80 Bob\n", members), 0);
  EXPECT_NE(capture.text().find("vesk_group_display::parse_update_line() - bad value at offset 5.\n"),
            std::string::npos);
  debug_level = saved;
}

TEST(GroupRows, HeightAndHitTesting) {
  group_member_list members;
  EXPECT_EQ(group_list_height(members, 24, 13), 1);
  parse_group_text("1 1 1 1 1 1 A\n", members);
  EXPECT_EQ(group_list_height(members, 24, 13), 24 + 2);
  parse_group_text("1 1 1 1 1 1 A\n1 1 1 1 1 1 -B\n1 1 1 1 1 1 .C\n", members);
  // A takes the large row, B and C the small one: 50 pixels of rows and 10 of extras make 60.
  EXPECT_EQ(group_list_height(members, 24, 13), 2 * 13 + 24 + 3 + 1 + 6);
  // Rows: A covers y 1..25, the separator takes 3, B 29..42, C 43..56.
  const struct {
    int y, member;
  } hits[] = {{0, -1}, {1, 0}, {25, 0}, {26, 1}, {42, 1}, {43, 2}, {56, 2}, {57, -1}};
  // The separator at y 26 answers with the member below it; y 0 and y 57 lie outside the rows and
  // give -1.
  for (const auto &h : hits) EXPECT_EQ(group_member_at(members, h.y, 24, 13), h.member) << h.y;
}

}  // namespace
