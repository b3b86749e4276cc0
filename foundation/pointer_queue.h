// A first-in first-out queue of untyped pointers (the RPC channel's packet queues). It does not
// own what it points to. Nodes come from the shared bulk pool "vesk_pointer_queue pool", so
// pushing and popping never touch the heap once the pool has grown.
//
// Not locked, and neither is the shared node pool: every pointer queue must be used on the
// main-loop thread.
#pragma once

class vesk_pointer_queue {
 public:
  vesk_pointer_queue() = default;
  // Gives every node back to the pool.
  ~vesk_pointer_queue();
  vesk_pointer_queue(const vesk_pointer_queue &) = delete;
  vesk_pointer_queue &operator=(const vesk_pointer_queue &) = delete;

  // Appends the pointer (null too: a popped null then reads like an empty queue).
  void push(void *pointer);
  // The oldest pointer, or null when the queue is empty.
  void *pop();
  void clear();
  int count() const { return count_; }

 private:
  struct node {
    void *pointer;
    node *next;
  };
  node *head_ = nullptr;
  node **tail_link_ = &head_;  // where the next node is linked
  int count_ = 0;
};
