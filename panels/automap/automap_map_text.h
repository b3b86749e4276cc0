// The automap's lattice of cells and the parser of the server's compact map text.
//
// The lattice is 23 x 23 cells indexed [x][y] (x column from the left, y row from the top). The
// parity of (x, y) gives a cell's kind: odd/odd a room (the player's room is (11, 11)), odd/even
// the passage between a room and the one above or below, even/odd the passage to the left or
// right, even/even the corner between four rooms.
//
// Map text: the last move's direction letter, then five sections of rows, each row ended by one
// or more line feeds, then an optional zoom character:
//   section 1   12 rows (y = 0, 2 .. 22), up to 11 characters (x = 1, 3 .. 21): code - 64
//   section 2   11 rows (y = 1, 3 .. 21), up to 12 characters (x = 0, 2 .. 22): code - 64
//   section 2a  12 rows (y = 0, 2 .. 22), up to 12 characters (x = 0, 2 .. 22): code AND 0x3F
//   section 2b  the same cells: (code AND 0x3F) shifted left by 16, ORed in
//   section 3   11 rows (y = 1, 3 .. 21), up to 11 groups of four characters (x = 1, 3 .. 21):
//               terrain, room marks, room id, room symbols, each code - 64
// Codes are signed bytes. The first row of section 1 follows the direction letter directly.
//
// Threads: any; the parser keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int AUTOMAP_SIDE = 23;         // cells per lattice side
constexpr int AUTOMAP_PLAYER_ROOM = 11;  // x and y of the player's room
// Longest map text kept; a queued text is cut to this and terminated.
constexpr int AUTOMAP_MAX_TEXT = 4079;

struct automap_cell {
  int32_t terrain;       // rooms: index into the terrain colour table
  int32_t room_marks;    // rooms: bit set (roads, stairs, the player's own marks)
  int32_t room_id;       // rooms: 0 no room; else a known room, also the seed of its patterns
  int32_t room_symbols;  // rooms: bit set of the shape drawn in the room
  int32_t link_code;     // passages and corners
};

struct automap_lattice {
  automap_cell cells[AUTOMAP_SIDE][AUTOMAP_SIDE];  // [x][y]
  void clear();
  // The cell, or null outside the lattice.
  const automap_cell *at(int x, int y) const;
  automap_cell &operator()(int x, int y) { return cells[x][y]; }
  const automap_cell &operator()(int x, int y) const { return cells[x][y]; }
};

struct automap_parsed_header {
  int direction_letter;  // the first character (0 for an empty text)
  int zoom_mode;         // the optional last character minus 64; 0 when absent
  int faults;            // rows reported as malformed
};

// Parses at most length bytes of text, stopping early at a NUL, into the lattice, which the
// caller has cleared. Never reads past either end. A row too long for its section, a row that
// the end of the text cuts off, and a room group of fewer than four characters are each skipped
// from the offending character on and reported through debug_printf when debug_level exceeds 1
// ("... bogus char '%d' found in section N."; the code is 0 for the end of the text). Cells that
// the text does not reach stay as they were.
automap_parsed_header automap_parse_map_text(const char *text, size_t length,
                                             automap_lattice &lattice);
