/*
 * Feeds map texts to automap_parse_map_text() and checks the lattice cells, the header and the
 * fault count that come back. A text is a direction letter, then rows ended by line feeds for
 * sections 1, 2, 2a, 2b and 3, then an optional zoom character. Passages and rooms share one
 * lattice, with rooms at odd x and odd y, so neighbouring rooms lie two cells apart. Most texts
 * are built by hand to reach one rule of the format; the last test takes its maps from the
 * demonstration session.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/library_notify.h"
#include "panels/automap/automap_map_text.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "tests/support/log_capture.h"

namespace {

// Raises the global debug_level for one scope, since fault reports are not logged at the usual
// level. The destructor puts the old value back on every way out of the scope, so later tests see
// the level they expect.
class debug_level_two {
 public:
  debug_level_two() : saved(debug_level) { debug_level = 2; }
  ~debug_level_two() { debug_level = saved; }

 private:
  int saved;
};

// Clears the lattice first, so that a zero cell means the text put nothing there and one lattice
// can serve several parses. The length comes from size(), which lets a text carry a NUL inside.
automap_parsed_header parse(const std::string &text, automap_lattice &lattice) {
  lattice.clear();
  return automap_parse_map_text(text.data(), text.size(), lattice);
}

TEST(AutomapMapText, SampleMapFillsEverySection) {
  automap_lattice lattice;
  automap_parsed_header header = parse(automap_sample_map('A', 0), lattice);
  EXPECT_EQ(header.direction_letter, 'A');
  EXPECT_EQ(header.zoom_mode, 0);
  EXPECT_EQ(header.faults, 0);
  // Section 1 (x odd, y even): the vertical passage below the player's room is 'B' - 64.
  EXPECT_EQ(lattice(11, 12).link_code, 2);
  // Section 2 (x even, y odd): passage right of the player's room, 'C' - 64.
  EXPECT_EQ(lattice(12, 11).link_code, 3);
  // Sections 2a and 2b share the corner cells.
  EXPECT_EQ(lattice(10, 10).link_code, ('D' & 0x3F) | (('E' & 0x3F) << 16));
  // Section 3: the player's room and its east neighbour.
  EXPECT_EQ(lattice(11, 11).terrain, 0);
  // Room characters also count from '@', which is 64: a room_id of 7 is 'G'.
  EXPECT_EQ(lattice(11, 11).room_marks, 6);
  EXPECT_EQ(lattice(11, 11).room_id, 7);
  EXPECT_EQ(lattice(11, 11).room_symbols, 0);
  EXPECT_EQ(lattice(13, 11).room_id, 8);
  EXPECT_EQ(lattice(21, 21).room_id, 0);
}

// A text that ends between rows is complete, however many sections are absent; only an end inside
// a row counts as a fault.
TEST(AutomapMapText, DirectionLetterAloneLeavesLatticeEmpty) {
  automap_lattice lattice;
  automap_parsed_header header = parse("C", lattice);
  EXPECT_EQ(header.direction_letter, 'C');
  EXPECT_EQ(header.faults, 0);
  for (int x = 0; x < AUTOMAP_SIDE; x++)
    for (int y = 0; y < AUTOMAP_SIDE; y++) ASSERT_EQ(lattice(x, y).link_code, 0);
}

TEST(AutomapMapText, LineFeedAfterLetterIsAnEmptyFirstRow) {
  automap_lattice lattice;
  // The first line feed closes row y = 0 with no cells. Each row then moves y on by 2, so "BB"
  // fills x = 1 and 3 at y = 2, and "CC" the same cells at y = 4.
  parse("A\nBB\nCC\n", lattice);
  EXPECT_EQ(lattice(1, 0).link_code, 0);  // row y = 0 empty
  EXPECT_EQ(lattice(1, 2).link_code, 2);
  EXPECT_EQ(lattice(3, 2).link_code, 2);
  EXPECT_EQ(lattice(1, 4).link_code, 3);
}

TEST(AutomapMapText, SeveralLineFeedsAreOneSeparator) {
  automap_lattice lattice;
  // After a row with cells, extra line feeds do not make empty rows: 'C' lands at y = 2, not y =
  // 6.
  parse("AB\n\n\nC\n", lattice);
  EXPECT_EQ(lattice(1, 0).link_code, 2);
  EXPECT_EQ(lattice(1, 2).link_code, 3);
}

TEST(AutomapMapText, SignedBytesAndSixBitCodes) {
  automap_lattice lattice;
  std::string text = "A";
  text += std::string(1, '\x80') + "\n";  // section 1, row y = 0
  parse(text, lattice);
  // The byte is taken as signed and not masked to six bits in section 1, which gives -192.
  EXPECT_EQ(lattice(1, 0).link_code, -128 - 64);
}

TEST(AutomapMapText, ZoomCharacterAfterSectionThree) {
  automap_lattice lattice;
  EXPECT_EQ(parse(automap_sample_map('B', 'A'), lattice).zoom_mode, 1);
  EXPECT_EQ(parse(automap_sample_map('B', 'B'), lattice).zoom_mode, 2);
  // The mode is the character less 64, so 'Z' (90) gives 26.
  EXPECT_EQ(parse(automap_sample_map('B', 'Z'), lattice).zoom_mode, 26);
}

TEST(AutomapMapText, NulEndsTheTextAndLengthIsNeverExceeded) {
  automap_lattice lattice;
  std::string text = "AB";
  text += '\0';
  text += "CCCC";
  // The string is 7 bytes long, yet parsing stops at the NUL at index 2, inside the first row.
  EXPECT_EQ(parse(text, lattice).faults, 1);  // the row was cut by the end of the text
  EXPECT_EQ(lattice(1, 0).link_code, 2);
  EXPECT_EQ(lattice(3, 0).link_code, 0);
  // A buffer without a terminator: only the given bytes are read.
  const char unterminated[3] = {'A', 'B', 'B'};
  lattice.clear();
  // The length given is 2, so the second 'B' must stay unread; it would have set cell (3, 0) to 2.
  automap_parse_map_text(unterminated, 2, lattice);
  EXPECT_EQ(lattice(1, 0).link_code, 2);
  EXPECT_EQ(lattice(3, 0).link_code, 0);
}

struct fault_case {
  const char *name;
  std::string text;
  const char *message;
};

TEST(AutomapMapText, MalformedRowsAreReportedAndSkipped) {
  // Eleven characters are a full row of section 1; the twelfth is the first one too many.
  const std::string sec1_full(11, 'A');
  std::string rows1;
  // A row may be short: "A" and a line feed fills one cell without a fault. Twelve such rows use
  // up section 1, eleven use up section 2, and 2a and 2b take twelve each, so these strings lead
  // the parser to the section under test.
  for (int i = 0; i < 12; i++) rows1 += "A\n";
  std::string rows2;
  for (int i = 0; i < 11; i++) rows2 += "A\n";
  std::string rows2a = rows1;
  std::string rows2b = rows1;
  std::string rows3_head;
  // Ten of the eleven rows of section 3, which puts the cut group in the last row.
  for (int i = 0; i < 10; i++) rows3_head += "@@A@\n";
  // The number in a message is the decimal code of the character that broke the row: 90 for 'Z',
  // 10 for a line feed that came too early, 0 for the end of the text.
  const fault_case cases[] = {
      {"12th character of section 1", "A" + sec1_full + "Z\nB\n", "bogus char '90' found in section 1."},
      {"13th character of section 2", "A" + rows1 + std::string(12, 'A') + "Y\n",
       "bogus char '89' found in section 2."},
      {"13th character of section 2a", "A" + rows1 + rows2 + std::string(13, 'A') + "\n",
       "bogus char '65' found in section 2a."},
      {"row of section 2b cut by the end", "A" + rows1 + rows2 + rows2a + "AA",
       "bogus char '0' found in section 2b."},
      {"45th character of section 3",
       "A" + rows1 + rows2 + rows2a + rows2b + std::string(44, 'A') + "X\n",
       "bogus char '88' found in section 3."},
      {"partial room group at the line end", "A" + rows1 + rows2 + rows2a + rows2b + "@@A@@@\n",
       "bogus char '10' found in section 3."},
      {"partial room group at the text end", "A" + rows1 + rows2 + rows2a + rows2b + rows3_head + "@@A",
       "bogus char '0' found in section 3."},
  };
  for (const fault_case &c : cases) {
    SCOPED_TRACE(c.name);
    debug_level_two loud;
    log_capture log;
    automap_lattice lattice;
    EXPECT_EQ(parse(c.text, lattice).faults, 1);
    EXPECT_NE(log.text().find(std::string("Error in vesk_automap_renderer::display_socket_data() - ") +
                              c.message + "\n"),
              std::string::npos)
        << log.text();
  }
}

TEST(AutomapMapText, OverlongRowKeepsItsCellsAndTheNextRowParses) {
  automap_lattice lattice;
  // The eleven 'B's reach x = 21; the rest of the row is skipped up to its line feed, so 'C' still
  // starts the row at y = 2.
  parse("A" + std::string(11, 'B') + "ZZZ\nC\n", lattice);
  EXPECT_EQ(lattice(21, 0).link_code, 2);
  EXPECT_EQ(lattice(1, 2).link_code, 3);
}

TEST(AutomapMapText, PartialRoomGroupIsNotStored) {
  std::string head = "A";
  // Steps over the 47 rows of sections 1, 2, 2a and 2b; '@' is code 0 and leaves their cells at
  // zero.
  for (int i = 0; i < 12 + 11 + 12 + 12; i++) head += "@\n";
  automap_lattice lattice;
  // A room takes four characters, the third of which gives the id here: "@@E@" is room 5, while
  // "@@C" lacks its fourth and is dropped whole.
  parse(head + "@@E@@@C\n@@F@\n", lattice);
  EXPECT_EQ(lattice(1, 1).room_id, 5);
  EXPECT_EQ(lattice(3, 1).room_id, 0);  // three characters only
  EXPECT_EQ(lattice(1, 3).room_id, 6);  // the next row is parsed
}

TEST(AutomapMapText, ReportsAreSilentAtLowDebugLevel) {
  log_capture log;
  automap_lattice lattice;
  // The fault is still counted; only the log line depends on debug_level.
  EXPECT_EQ(parse("A" + std::string(12, 'A') + "\n", lattice).faults, 1);
  EXPECT_EQ(log.text().find("bogus"), std::string::npos);
}

}  // namespace

namespace {

// The demonstration session's maps parse cleanly and put the player in a known room.
TEST(AutomapMapText, DemonstrationSessionMapsAreWellFormed) {
  FILE *f = fopen(QM_SOURCE_DIR "/data/demo/session.txt", "r");
  ASSERT_NE(f, nullptr);
  std::string script;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) script.append(buffer, n);
  fclose(f);
  int maps = 0;
  for (size_t at = script.find(";smap;"); at != std::string::npos; at = script.find(";smap;", at)) {
    // Steps past the six characters of ";smap;", so the next search cannot find the same marker
    // again.
    at += 6;
    size_t end = script.find(";emap;", at);
    ASSERT_NE(end, std::string::npos);
    // The script's escapes used in map texts: "\n" and "\\".
    std::string text;
    for (size_t i = at; i < end; i++) {
      // A backslash that is the last character before ";emap;" has no partner and is kept as it
      // is.
      if (script[i] == '\\' && i + 1 < end) {
        text += script[i + 1] == 'n' ? '\n' : script[i + 1];
        i++;
      } else {
        text += script[i];
      }
    }
    automap_lattice lattice;
    lattice.clear();
    automap_parsed_header header = automap_parse_map_text(text.data(), text.size(), lattice);
    EXPECT_EQ(header.faults, 0) << "map " << maps;
    EXPECT_NE(lattice(AUTOMAP_PLAYER_ROOM, AUTOMAP_PLAYER_ROOM).room_id, 0) << "map " << maps;
    maps++;
  }
  // Without this, a script in which no marker was found would pass with nothing checked.
  EXPECT_GE(maps, 3);
}

}  // namespace
