// A fixed, complete map text for the automap tests: every section filled, the player's room
// (11, 11) of terrain 0 with id 7 and a room of terrain 1 (id 8) east of it, both with roads.
#pragma once

#include <string>

// direction: the first letter; zoom: 0 for none, else the zoom character.
inline std::string automap_sample_map(char direction, char zoom) {
  std::string text(1, direction);
  // Section 1: 12 rows, 11 cells; the passage below the player's room (x 11, y 12) is 'B'.
  for (int row = 0; row < 12; row++) {
    std::string line(11, '@');
    if (row == 6) line[5] = 'B';
    text += line + "\n";
  }
  // Section 2: 11 rows, 12 cells; the passage right of the player's room (x 12, y 11) is 'C'.
  for (int row = 0; row < 11; row++) {
    std::string line(12, '@');
    if (row == 5) line[6] = 'C';
    text += line + "\n";
  }
  // Sections 2a and 2b: the corner (10, 10) gets 'D' and 'E'.
  for (char corner : {'D', 'E'}) {
    for (int row = 0; row < 12; row++) {
      std::string line(12, '@');
      if (row == 5) line[5] = corner;
      text += line + "\n";
    }
  }
  // Section 3: 11 rows of 11 rooms (terrain, marks, id, symbols).
  for (int row = 0; row < 11; row++) {
    std::string line;
    for (int col = 0; col < 11; col++) {
      if (row == 5 && col == 5)
        line += "@FG@";  // terrain 0, marks 6 (road), id 7
      else if (row == 5 && col == 6)
        line += "AFH@";  // terrain 1, marks 6, id 8
      else
        line += "@@@@";
    }
    text += line + "\n";
  }
  if (zoom) text += zoom;
  return text;
}
