#include "foundation/pointer_queue.h"

#include "foundation/bulk_pool.h"

namespace {

// Records of 16 bytes (pointer and link) in 4096-byte chunks. Built on first use, so that
// queues living in other static objects may be used during static initialisation.
vesk_bulk_pool &pointer_queue_pool() {
  static vesk_bulk_pool pool("vesk_pointer_queue pool", 16, 4096);
  return pool;
}

}  // namespace

vesk_pointer_queue::~vesk_pointer_queue() { clear(); }

void vesk_pointer_queue::push(void *pointer) {
  static_assert(sizeof(node) <= 16, "pointer queue nodes are 16-byte pool records");
  node *n = static_cast<node *>(pointer_queue_pool().allocate());
  n->pointer = pointer;
  n->next = nullptr;
  *tail_link_ = n;
  tail_link_ = &n->next;
  count_++;
}

void *vesk_pointer_queue::pop() {
  node *n = head_;
  if (!n) return nullptr;
  head_ = n->next;
  if (!head_) tail_link_ = &head_;
  void *pointer = n->pointer;
  pointer_queue_pool().release(n);
  count_--;
  return pointer;
}

void vesk_pointer_queue::clear() {
  while (head_) {
    node *n = head_;
    head_ = n->next;
    pointer_queue_pool().release(n);
  }
  tail_link_ = &head_;
  count_ = 0;
}
