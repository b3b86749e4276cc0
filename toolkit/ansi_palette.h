// The colour tables of the ANSI display: 24 colours as 0x00RRGGBB in eight groups of dim,
// normal and bright (white, red, yellow, green, cyan, blue, purple, default). Four fixed tables
// exist; one is current for every display of the program.
//
// Threads: GUI thread only (the current table is a plain pointer).
#pragma once

#include <cstdint>

struct vesk_ansi_palette {
  static constexpr int SIZE = 24;
  uint32_t colors[SIZE];
};

// Group offsets into a table (each group: dim, normal, bright).
enum vesk_ansi_group {
  VESK_ANSI_WHITE = 0,
  VESK_ANSI_RED = 3,
  VESK_ANSI_YELLOW = 6,
  VESK_ANSI_GREEN = 9,
  VESK_ANSI_CYAN = 12,
  VESK_ANSI_BLUE = 15,
  VESK_ANSI_PURPLE = 18,
  VESK_ANSI_DEFAULT = 21,
};

// The table in use; the default table at start.
extern const vesk_ansi_palette *current_ansi_palette;

// Type 1 the "ZMud" table, 2 the "GMud" table, 3 the "Bright" table, anything else the default.
// Text already shown keeps its colours; each display uses the new table from its next colour
// change.
void set_ansi_palette(int type);
// Any table (null selects the default).
void set_ansi_palette_table(const vesk_ansi_palette *table);
const vesk_ansi_palette *get_default_ansi_palette();
