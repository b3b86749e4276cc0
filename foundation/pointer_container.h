// A hash set of untyped pointers (the toolkit keeps its live windows, fonts and timers in such
// sets). It does not own what it points to. Open addressing with linear probing; the table
// doubles when more than half full and never shrinks; removal closes the gap by backward shift,
// so lookups never meet tombstones.
//
// Null cannot be stored (a null slot means empty). Not locked: a set belongs to its owner's
// thread. Duplicates, null and a broken (full) table are reported (sanity, module 100) and
// refused.
#pragma once

#include <cstdint>

class vesk_pointer_array;

class vesk_void_pointer_container {
 public:
  static constexpr unsigned INITIAL_SIZE = 32;

  vesk_void_pointer_container();
  ~vesk_void_pointer_container();
  vesk_void_pointer_container(const vesk_void_pointer_container &) = delete;
  vesk_void_pointer_container &operator=(const vesk_void_pointer_container &) = delete;

  // 1 stored; 0 for null, a pointer already stored, or a full table.
  int store(void *pointer);
  // 1 removed; 0 when not present (or null).
  int remove(void *pointer);
  // The pointer when stored, else null.
  void *lookup(void *pointer) const;
  int contains(void *pointer) const { return lookup(pointer) != nullptr; }
  // Appends every stored pointer, in slot order, to a snapshot array the caller can walk while
  // the set changes.
  void copy_to_array(vesk_pointer_array &array) const;
  void clear();

  int count() const { return int(count_); }
  unsigned table_size() const { return size_; }

 private:
  struct slot {
    void *pointer;
    int hash;
  };
  static bool slot_used(const slot &s) { return s.pointer != nullptr; }
  void grow();
  void move_insert(const slot &entry);
  void compact_after_remove(unsigned hole);

  slot *table_;
  unsigned size_;
  unsigned mask_;
  unsigned count_;
};
