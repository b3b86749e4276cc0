/*
 * Turns map text into lattice cells by walking kSections, a table that says where each section's
 * rows lie and how their characters decode. One row_reader passes through the whole text;
 * parse_row() checks a row's length while store() or store_room() writes its cells. The table
 * order matters, because section 2a assigns link_code and 2b then ORs into it. A malformed row
 * costs only its own remainder.
 */
#include "panels/automap/automap_map_text.h"

#include <cstring>

#include "foundation/library_notify.h"

namespace {

enum class section_kind { offset_code, low_bits, high_bits, rooms };

struct section_layout {
  const char *name;
  int rows;
  int first_y;
  int first_x;
  int width;  // cells per row
  section_kind kind;
};

// Row r lies at first_y + 2r and character i at first_x + 2i: in section 2, row 3, character 4 is
// cell (8, 7).
constexpr section_layout kSections[] = {
    {"1", 12, 0, 1, 11, section_kind::offset_code},
    {"2", 11, 1, 0, 12, section_kind::offset_code},
    {"2a", 12, 0, 0, 12, section_kind::low_bits},
    {"2b", 12, 0, 0, 12, section_kind::high_bits},
    {"3", 11, 1, 1, 11, section_kind::rooms},
};

constexpr int kCodeBias = 64;
constexpr int kRoomFields = 4;
constexpr int kSixBits = 0x3F;
constexpr int kHighCodeShift = 16;

void report(const section_layout &section, int code) {
  if (debug_level > 1)
    debug_printf(
        "Error in vesk_automap_renderer::display_socket_data() - bogus char '%d' found in section "
        "%s.\n",
        code, section.name);
}

class row_reader {
 public:
  row_reader(const char *text, size_t length) : text(text), length(length) {}

  bool at_end() const { return pos >= length; }
  bool at_line_end() const { return pos >= length || text[pos] == '\n'; }
  // Does not check the end, so callers test at_end() or at_line_end() first. The cast makes byte
  // 0xC8 read as -56 whether or not plain char is signed.
  int take() { return static_cast<signed char>(text[pos++]); }
  void skip_line_feeds() {
    while (pos < length && text[pos] == '\n') pos++;
  }

 private:
  const char *text;
  size_t length;
  size_t pos = 0;
};

void store(automap_lattice &lattice, const section_layout &section, int x, int y, int code) {
  automap_cell &cell = lattice(x, y);
  switch (section.kind) {
    case section_kind::offset_code: cell.link_code = code - kCodeBias; break;
    case section_kind::low_bits: cell.link_code = code & kSixBits; break;
    // A 2a code of 68 leaves 4, and a 2b code of 66 then adds 2 << 16, giving 0x20004.
    case section_kind::high_bits: cell.link_code |= (code & kSixBits) << kHighCodeShift; break;
    case section_kind::rooms: break;
  }
}

void store_room(automap_lattice &lattice, int x, int y, const int (&group)[kRoomFields]) {
  automap_cell &cell = lattice(x, y);
  cell.terrain = group[0] - kCodeBias;
  cell.room_marks = group[1] - kCodeBias;
  cell.room_id = group[2] - kCodeBias;
  cell.room_symbols = group[3] - kCodeBias;
}

// Reads one row up to its line feed (or the end); returns 1 when it was reported.
int parse_row(row_reader &in, automap_lattice &lattice, const section_layout &section, int y) {
  const bool rooms = section.kind == section_kind::rooms;
  const int capacity = rooms ? section.width * kRoomFields : section.width;
  int group[kRoomFields] = {};
  int count = 0;
  bool faulty = false;
  while (!in.at_line_end()) {
    int code = in.take();
    // The rest of a faulty row is still consumed, so that the next row starts in the right place
    // and the fault is reported once.
    if (faulty) continue;
    if (count >= capacity) {
      report(section, code);
      faulty = true;
      continue;
    }
    if (rooms) {
      group[count % kRoomFields] = code;
      // A room is written only when its fourth character arrives: count 7 completes the second
      // group, at x = 1 + 2 * 1 = 3.
      if (count % kRoomFields == kRoomFields - 1)
        store_room(lattice, section.first_x + 2 * (count / kRoomFields), y, group);
    } else {
      store(lattice, section, section.first_x + 2 * count, y, code);
    }
    count++;
  }
  if (faulty) return 1;
  // A row with characters needs its line feed. Cells stored before the cut keep their new values.
  if (in.at_end() && count > 0) {
    report(section, 0);
    return 1;
  }
  if (rooms && count % kRoomFields != 0) {
    report(section, '\n');
    return 1;
  }
  return 0;
}

}  // namespace

void automap_lattice::clear() { std::memset(cells, 0, sizeof cells); }

const automap_cell *automap_lattice::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= AUTOMAP_SIDE || y >= AUTOMAP_SIDE) return nullptr;
  return &cells[x][y];
}

automap_parsed_header automap_parse_map_text(const char *text, size_t length,
                                             automap_lattice &lattice) {
  automap_parsed_header header = {0, 0, 0};
  if (!text) return header;
  length = strnlen(text, length);
  if (length == 0) return header;
  header.direction_letter = static_cast<signed char>(text[0]);
  row_reader in(text + 1, length - 1);
  for (const section_layout &section : kSections) {
    for (int row = 0; row < section.rows; row++) {
      // Text that ends between rows is not a fault.
      if (in.at_end()) return header;
      header.faults += parse_row(in, lattice, section, section.first_y + 2 * row);
      in.skip_line_feeds();
    }
  }
  if (!in.at_end()) header.zoom_mode = in.take() - kCodeBias;
  return header;
}
