// A hash map from text keys to untyped pointers (the soundpack's loaded sounds, the updater's
// manifest entries). The map owns heap copies of its keys, not the values. Keys compare exactly
// (case matters). Open addressing with linear probing and backward-shift removal, as
// vesk_void_pointer_container.
//
// Null keys and null values cannot be stored. Not locked: a map belongs to its owner's thread.
#pragma once

class vesk_pointer_array;

class vesk_void_pointer_map {
 public:
  static constexpr unsigned INITIAL_SIZE = 32;

  vesk_void_pointer_map();
  // Frees every key copy, then the table; the values are the caller's.
  ~vesk_void_pointer_map();
  vesk_void_pointer_map(const vesk_void_pointer_map &) = delete;
  vesk_void_pointer_map &operator=(const vesk_void_pointer_map &) = delete;

  // 1 stored (the key is copied); 0 for a null key or value, a key already stored, or a full
  // table, each reported (sanity, module 100).
  int store(void *value, const char *key);
  // The value, or null when absent (or the key is null).
  void *lookup(const char *key) const;
  // The removed value, or null when absent.
  void *remove(const char *key);
  // Appends every value, in slot order.
  void copy_to_array(vesk_pointer_array &array) const;
  void clear();

  int count() const { return int(count_); }
  unsigned table_size() const { return size_; }

 private:
  struct slot {
    void *value;
    char *key;
    int hash;
  };
  static bool slot_used(const slot &s) { return s.value != nullptr; }
  void grow();
  void move_insert(const slot &entry);
  void compact_after_remove(unsigned hole);

  slot *table_;
  unsigned size_;
  unsigned mask_;
  unsigned count_;
};
