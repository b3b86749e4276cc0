/*
 * Maps text keys to pointers in a linear-probing table whose slots each hold a value, a heap copy
 * of the key and the key's hash. A non-null value marks a slot as filled, and searches stop at the
 * first empty one, so removal has to close the gap it makes. Key copies belong to the slots:
 * growing and gap closing move the key pointer along with its slot, while remove, clear and the
 * destructor free it.
 */
#include "foundation/pointer_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/open_address_table.h"
#include "foundation/pointer_array.h"
#include "foundation/small_hash.h"

namespace {

void map_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }


}  // namespace

vesk_void_pointer_map::vesk_void_pointer_map()
    : table_(static_cast<slot *>(calloc(INITIAL_SIZE, sizeof(slot)))),
      size_(INITIAL_SIZE),
      mask_(INITIAL_SIZE - 1),
      count_(0) {
  if (!table_) {
    map_notify("Error in vesk_void_pointer_map(), initial table alloc failed.", NOTIFY_HARDFAIL);
    // Size 0 keeps the loops below off the null table; lookup and remove return null at once.
    size_ = 0;
    mask_ = 0;
  }
}

vesk_void_pointer_map::~vesk_void_pointer_map() {
  // Empty slots have a null key, which free ignores, so no test for filled slots is needed.
  for (unsigned i = 0; i < size_; i++) free(table_[i].key);
  free(table_);
}

// Slots are copied whole, so the old array can be freed without touching the key copies, which the
// new table now holds.
void vesk_void_pointer_map::grow() {
  open_address_grow(table_, size_, mask_, INITIAL_SIZE, slot_used,
                    [this](const slot &entry) { move_insert(entry); });
}

void vesk_void_pointer_map::move_insert(const slot &entry) {
  if (open_address_place(table_, size_, mask_, entry, slot_used)) return;
  map_notify("Error in vesk_void_pointer_map::move_insert(), table full?", NOTIFY_SANITY);
  // The old array is about to be freed and no slot took this entry, so its key copy would
  // otherwise leak.
  free(entry.key);
}

int vesk_void_pointer_map::store(void *value, const char *key) {
  if (!key) {
    map_notify("Error in vesk_void_pointer_map::store(), got null key.", NOTIFY_SANITY);
    return 0;
  }
  if (!value) {
    map_notify("Error in vesk_void_pointer_map::store(), got null value.", NOTIFY_SANITY);
    return 0;
  }
  // Growing changes mask_, so the home slot is worked out only afterwards.
  if (count_ > size_ / 2) grow();
  const int hash = int(vesk_string_hash(key));
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    slot &s = table_[(home + n) & mask_];
    if (!s.value) {
      // Copied before the slot is touched: if strdup fails, the slot stays empty and count_ still
      // matches the table.
      char *copy = strdup(key);
      if (!copy) return 0;
      s.value = value;
      s.key = copy;
      s.hash = hash;
      count_++;
      return 1;
    }
    // Different keys can share a hash, so the text decides; comparing hashes first spares most
    // strcmp calls.
    if (s.hash == hash && strcmp(s.key, key) == 0) {
      char text[1000];
      snprintf(text, sizeof text,
               "Error in vesk_void_pointer_map::store(), attempt to store duplicate thing at key '%s'.", key);
      map_notify(text, NOTIFY_SANITY);
      return 0;
    }
  }
  map_notify("Error in vesk_void_pointer_map::store(), table full?", NOTIFY_SANITY);
  return 0;
}

void *vesk_void_pointer_map::lookup(const char *key) const {
  if (!key || !size_) return nullptr;
  const int hash = int(vesk_string_hash(key));
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    const slot &s = table_[(home + n) & mask_];
    if (!s.value) return nullptr;
    if (s.hash == hash && strcmp(s.key, key) == 0) return s.value;
  }
  return nullptr;
}

void *vesk_void_pointer_map::remove(const char *key) {
  if (!key || !size_) return nullptr;
  const int hash = int(vesk_string_hash(key));
  const unsigned home = unsigned(hash) & mask_;
  for (unsigned n = 0; n < size_; n++) {
    const unsigned at = (home + n) & mask_;
    slot &s = table_[at];
    if (!s.value) return nullptr;
    if (s.hash == hash && strcmp(s.key, key) == 0) {
      // Saved first, as the slot is wiped before the value is returned.
      void *value = s.value;
      free(s.key);
      // The slot has to be empty before the gap is closed, since later entries may be moved into
      // it and a key pointer left here would dangle.
      s = slot{nullptr, nullptr, 0};
      count_--;
      compact_after_remove(at);
      return value;
    }
  }
  map_notify("Error in vesk_void_pointer_map::remove(), table full?", NOTIFY_SANITY);
  return nullptr;
}

void vesk_void_pointer_map::compact_after_remove(unsigned hole) {
  if (!open_address_close_hole(table_, mask_, hole, slot_used))
    map_notify("Error in vesk_void_pointer_map::compact_after_remove(), table full?", NOTIFY_SANITY);
}

void vesk_void_pointer_map::copy_to_array(vesk_pointer_array &array) const {
  for (unsigned i = 0; i < size_; i++)
    if (table_[i].value) array.push(table_[i].value);
}

void vesk_void_pointer_map::clear() {
  for (unsigned i = 0; i < size_; i++) {
    // Only the key copies are freed; the values stay with the caller, and the table keeps its
    // size.
    free(table_[i].key);
    table_[i] = slot{nullptr, nullptr, 0};
  }
  count_ = 0;
}
