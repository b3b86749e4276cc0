/*
 * Holds the fixed colour tables and the pointer that selects the one in use. The interpreter adds
 * a group offset and a shade to index the current table on each applied colour change, while the
 * HTML export asks for the default table directly. All tables must therefore keep the same group
 * order.
 */
#include "toolkit/ansi_palette.h"

namespace {

// clang-format off
constexpr vesk_ansi_palette kDefault = {{
    0x606060, 0xa0a0a0, 0xffffff,  0x550000, 0xaa0000, 0xff5555,
    0x774000, 0xaa8800, 0xffff55,  0x005500, 0x00aa00, 0x55ff55,
    0x008060, 0x0080aa, 0x40ffff,  0x000088, 0x0000cc, 0x5050ff,
    0x550088, 0xaa00cc, 0xff40ff,  0x606060, 0xa0a0a0, 0xffffff}};
// Each row holds two groups of three, so entry 5, the last of the first row, is bright red,
// 0xff8080.
constexpr vesk_ansi_palette kBright = {{
    0x404040, 0xcccccc, 0xffffff,  0x800000, 0xcc0000, 0xff8080,
    0x808000, 0xcccc00, 0xffff80,  0x008000, 0x00cc00, 0x80ff80,
    0x008080, 0x00cccc, 0x80ffff,  0x000080, 0x0000cc, 0x8080ff,
    0x800080, 0xcc00cc, 0xff80ff,  0x404040, 0xcccccc, 0xffffff}};
constexpr vesk_ansi_palette kZmud = {{
    0x404040, 0x808080, 0xffffff,  0x400000, 0x800000, 0xff0000,
    0x404000, 0x808000, 0xffff00,  0x008000, 0x00b300, 0x00ff00,
    0x004040, 0x008080, 0x00ffff,  0x000040, 0x000080, 0x0000ff,
    0x400040, 0x800080, 0xff00ff,  0x404040, 0x808080, 0xffffff}};
// Normal white is the brightest here and "bright" white the grey, as the table is defined.
constexpr vesk_ansi_palette kGmud = {{
    0x404040, 0xffffff, 0x808080,  0x400000, 0x800000, 0xff0000,
    0x404000, 0x808000, 0xffff00,  0x008000, 0x00b300, 0x00ff00,
    0x004040, 0x008080, 0x00ffff,  0x000040, 0x000080, 0x0000ff,
    0x400040, 0x800080, 0xff00ff,  0x404040, 0xffffff, 0x808080}};
// clang-format on

}  // namespace

const vesk_ansi_palette *current_ansi_palette = &kDefault;

void set_ansi_palette(int type) {
  switch (type) {
    case 1: current_ansi_palette = &kZmud; break;
    case 2: current_ansi_palette = &kGmud; break;
    case 3: current_ansi_palette = &kBright; break;
    // Type 0, negative and unknown numbers all end here, so the pointer is never left null.
    default: current_ansi_palette = &kDefault; break;
  }
}

// Only the pointer is kept, so a caller's table must stay alive and in place for as long as it is
// current.
void set_ansi_palette_table(const vesk_ansi_palette *table) {
  current_ansi_palette = table ? table : &kDefault;
}

const vesk_ansi_palette *get_default_ansi_palette() { return &kDefault; }
