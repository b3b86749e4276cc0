// A growable array of pointers that holds up to 13 without touching the heap; the containers
// hand out their snapshots in one. Not locked; belongs to one thread. Not copyable (the inline
// slots would be shared).
#pragma once

class vesk_pointer_array {
 public:
  static constexpr int INLINE_SLOTS = 13;

  vesk_pointer_array() = default;
  ~vesk_pointer_array();
  vesk_pointer_array(const vesk_pointer_array &) = delete;
  vesk_pointer_array &operator=(const vesk_pointer_array &) = delete;

  void push(void *pointer) {
    if (count_ >= capacity_) grow();
    data_[count_++] = pointer;
  }
  // Doubles the capacity. When the heap cannot supply it, reports a hardfail (module 100) and
  // exits with code 1.
  void grow();
  // Out-of-range indexes do nothing; later elements move down by one.
  void remove_at(int index);
  void clear() { count_ = 0; }

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  void *get(int index) const { return data_[index]; }
  void *operator[](int index) const { return data_[index]; }
  void **data() { return data_; }

 private:
  void *inline_slots_[INLINE_SLOTS] = {};
  void **data_ = inline_slots_;
  int capacity_ = INLINE_SLOTS;
  int count_ = 0;
};
