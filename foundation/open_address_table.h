// The linear-probing steps the pointer tables share (vesk_void_pointer_container,
// vesk_void_pointer_map). A table is a calloc'd array of a power-of-two size with mask = size - 1;
// a Slot has an `int hash` member, an empty slot is a value-initialised Slot, and `used(slot)`
// tells a filled one. The caller keeps the count and reports failures in its own words.
#pragma once

#include <cstdlib>

// Puts entry into the first free slot from its home; 0 when no slot is free.
template <class Slot, class Used>
int open_address_place(Slot *table, unsigned size, unsigned mask, const Slot &entry, Used used) {
  const unsigned home = unsigned(entry.hash) & mask;
  for (unsigned n = 0; n < size; n++) {
    Slot &s = table[(home + n) & mask];
    if (!used(s)) {
      s = entry;
      return 1;
    }
  }
  return 0;
}

// Doubles the table (or gives it initial_size slots when it has none) and hands every filled
// slot of the old table to reinsert, which sees the new table. Without memory the old table
// stays as it is.
template <class Slot, class Used, class Reinsert>
void open_address_grow(Slot *&table, unsigned &size, unsigned &mask, unsigned initial_size, Used used,
                       Reinsert reinsert) {
  const unsigned new_size = size ? size * 2 : initial_size;
  Slot *fresh = static_cast<Slot *>(calloc(new_size, sizeof(Slot)));
  if (!fresh) return;
  Slot *old = table;
  const unsigned old_size = size;
  table = fresh;
  size = new_size;
  mask = new_size - 1;
  for (unsigned i = 0; i < old_size; i++)
    if (used(old[i])) reinsert(old[i]);
  free(old);
}

// After the slot at hole was emptied, shifts later entries of its run back so that a lookup,
// which stops at the first empty slot, still finds each of them. 0 when the scan came round to
// the hole again (a table with no empty slot).
template <class Slot, class Used>
int open_address_close_hole(Slot *table, unsigned mask, unsigned hole, Used used) {
  for (unsigned j = (hole + 1) & mask;; j = (j + 1) & mask) {
    if (j == hole) return 0;
    Slot &s = table[j];
    if (!used(s)) return 1;
    // An entry may move back into the hole when its home lies outside the cyclic range (hole, j].
    const unsigned h = unsigned(s.hash) & mask;
    const bool home_outside = hole < j ? (h <= hole || h > j) : (h <= hole && h > j);
    if (home_outside) {
      table[hole] = s;
      s = Slot{};
      hole = j;
    }
  }
}
