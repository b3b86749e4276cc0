/*
 * Keeps a set of addresses in a linear-probing table, with the probing, growth and gap closing
 * shared through the open-address templates. Store, remove and lookup walk the same path: hash the
 * address, mask it to a home slot, then step forward until the pointer or an empty slot turns up.
 * That stop at an empty slot is valid only because each removal closes its gap before returning.
 */
#include "foundation/pointer_container.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/library_notify.h"
#include "foundation/open_address_table.h"
#include "foundation/pointer_array.h"
#include "foundation/small_hash.h"

namespace {

void container_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }

// Hashes the address itself, so what it points to is not read.
int pointer_hash(void *pointer) {
  // The pointer value's bytes as they lie in memory.
  return int(vesk_bytes_hash(&pointer, sizeof pointer));
}

}  // namespace

vesk_void_pointer_container::vesk_void_pointer_container()
    : table_(static_cast<slot *>(calloc(INITIAL_SIZE, sizeof(slot)))),
      size_(INITIAL_SIZE),
      mask_(INITIAL_SIZE - 1),
      count_(0) {
  if (!table_) {
    container_notify("Error in vesk_void_pointer_container(), initial table alloc failed.", NOTIFY_HARDFAIL);
    // With size 0 the probe loops run no rounds: lookups find nothing and store ends at its
    // table-full report.
    size_ = 0;
    mask_ = 0;
  }
}

vesk_void_pointer_container::~vesk_void_pointer_container() { free(table_); }

void vesk_void_pointer_container::grow() {
  // Without memory the old table stays; a full one refuses stores with a report.
  open_address_grow(table_, size_, mask_, INITIAL_SIZE, slot_used,
                    [this](const slot &entry) { move_insert(entry); });
}

// Takes an entry from the old table during growth. It needs no duplicate check, reuses the stored
// hash and leaves count_ alone, since the set's contents do not change.
void vesk_void_pointer_container::move_insert(const slot &entry) {
  if (!open_address_place(table_, size_, mask_, entry, slot_used))
    container_notify("Error in vesk_void_pointer_container::move_insert(), table full?", NOTIFY_SANITY);
}

int vesk_void_pointer_container::store(void *pointer) {
  if (!pointer) {
    container_notify("Error in vesk_void_pointer_container::store(), got null pointer.", NOTIFY_SANITY);
    return 0;
  }
  // Must come before home is computed, because growing changes mask_. With 32 slots it first fires
  // when 17 pointers are held, giving 64.
  if (count_ > size_ / 2) grow();
  const int hash = pointer_hash(pointer);
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    // The mask wraps the probe: in 32 slots, home 31 is followed by slot 0.
    slot &s = table_[(home + n) & mask_];
    // An empty slot also proves the pointer is not stored further on, so no duplicate can arise
    // here.
    if (!s.pointer) {
      s.pointer = pointer;
      s.hash = hash;
      count_++;
      return 1;
    }
    if (s.hash == hash && s.pointer == pointer) {
      char text[1000];
      snprintf(text, sizeof text,
               "Error in vesk_void_pointer_container::store(), attempt to store duplicate thing %p.", pointer);
      container_notify(text, NOTIFY_SANITY);
      return 0;
    }
  }
  container_notify("Error in vesk_void_pointer_container::store(), table full?", NOTIFY_SANITY);
  return 0;
}

int vesk_void_pointer_container::remove(void *pointer) {
  if (!pointer || !size_) return 0;
  const int hash = pointer_hash(pointer);
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    const unsigned at = (home + n) & mask_;
    slot &s = table_[at];
    if (!s.pointer) return 0;
    if (s.hash == hash && s.pointer == pointer) {
      s.pointer = nullptr;
      s.hash = 0;
      count_--;
      compact_after_remove(at);
      return 1;
    }
  }
  container_notify("Error in vesk_void_pointer_container::remove(), table full?", NOTIFY_SANITY);
  return 0;
}

// Example: slots 5, 6 and 7 hold entries with homes 5, 5 and 6. Emptying slot 5 moves the second
// entry to 5 and the third to 6, leaving 7 empty; otherwise lookups for both would stop at slot 5.
void vesk_void_pointer_container::compact_after_remove(unsigned hole) {
  if (!open_address_close_hole(table_, mask_, hole, slot_used))
    container_notify("Error in vesk_void_pointer_container::compact_after_remove(), table full?", NOTIFY_SANITY);
}

void *vesk_void_pointer_container::lookup(void *pointer) const {
  if (!pointer || !size_) return nullptr;
  const int hash = pointer_hash(pointer);
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    const slot &s = table_[(home + n) & mask_];
    if (!s.pointer) return nullptr;
    if (s.hash == hash && s.pointer == pointer) return s.pointer;
  }
  return nullptr;
}

void vesk_void_pointer_container::copy_to_array(vesk_pointer_array &array) const {
  for (unsigned i = 0; i < size_; i++)
    if (table_[i].pointer) array.push(table_[i].pointer);
}

void vesk_void_pointer_container::clear() {
  // The table keeps its grown size.
  for (unsigned i = 0; i < size_; i++) table_[i] = slot{nullptr, 0};
  count_ = 0;
}
