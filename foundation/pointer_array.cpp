/*
 * Pointers live in the inline slots until a push finds them full, then in a heap block that
 * doubles; data_ differing from inline_slots_ is what marks a block to be freed.
 */
#include "foundation/pointer_array.h"

#include <cstdlib>
#include <cstring>

#include "foundation/bulk_pool.h"
#include "foundation/library_notify.h"

vesk_pointer_array::~vesk_pointer_array() {
  if (data_ != inline_slots_) free(data_);
}

void vesk_pointer_array::grow() {
  int capacity = capacity_ ? capacity_ * 2 : 1;
  void **fresh = static_cast<void **>(vesk_bulk_malloc(static_cast<size_t>(capacity) * sizeof(void *)));
  if (!fresh) {
    app_hook_library_notify("Error in vesk_pointer_array::grow(), malloc failed.  Failing and exiting.",
                            NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_CORE);
    // push writes its slot as soon as grow returns, so there is no way back without room.
    exit(1);
  }
  memcpy(fresh, data_, static_cast<size_t>(count_) * sizeof(void *));
  if (data_ != inline_slots_) free(data_);
  data_ = fresh;
  capacity_ = capacity;
}

void vesk_pointer_array::remove_at(int index) {
  if (index < 0 || index >= count_) return;
  // Removing index 1 of 5 moves three pointers.
  if (index < count_ - 1)
    memmove(data_ + index, data_ + index + 1, static_cast<size_t>(count_ - index - 1) * sizeof(void *));
  count_--;
}
